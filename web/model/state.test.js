import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { session } from "./state.js";

const WEB = join(import.meta.dirname, "..");

function sourceFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return entry.name.endsWith(".js") && !entry.name.endsWith(".test.js") ? [path] : [];
  });
}

test("every session field the page uses is declared, and nothing else can be added", () => {
  const undeclared = [];
  for (const file of sourceFiles(WEB)) {
    for (const match of readFileSync(file, "utf8").matchAll(/\bsession\.([A-Za-z_$][\w$]*)/g)) {
      if (!Object.hasOwn(session, match[1])) undeclared.push(`${relative(WEB, file)}: session.${match[1]}`);
    }
  }
  assert.deepEqual(undeclared, []);
  assert.throws(() => {
    session.notDeclared = true;
  }, TypeError);
});

test("the model and the layers below the interface never write view state", () => {
  const writes = [];
  for (const folder of ["core", "model", "storage", "cloud"]) {
    for (const file of sourceFiles(join(WEB, folder))) {
      for (const match of readFileSync(file, "utf8").matchAll(/\bsession\.(\w+)(?:\.\w+)*\s*=[^=]/g)) {
        writes.push(`${relative(WEB, file)}: session.${match[1]}`);
      }
    }
  }
  assert.deepEqual(writes, []);
});
