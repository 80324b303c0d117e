import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import * as core from "./index.js";

// `export *` silently drops a name two modules both export, so a second export of the same
// name would vanish from TambryCore without an error anywhere.
test("TambryCore re-exports every export of every core module", async () => {
  const source = readFileSync(new URL("./index.js", import.meta.url), "utf8");
  const modules = [...source.matchAll(/export \* from "(\.\/[\w-]+\.js)"/g)].map((match) => match[1]);
  assert.ok(modules.length > 5);
  for (const path of modules) {
    const module = await import(path);
    for (const name of Object.keys(module)) assert.equal(core[name], module[name], `${name} of ${path}`);
  }
});
