import assert from "node:assert/strict";
import test from "node:test";
import { forgetOwnWrites, isOwnOrHeldVersion, rememberOwnWrite } from "./own-writes.js";

const notice = (updatedAt) => ({ new: { user_id: "u1", updated_at: updatedAt } });

test("a notice is skipped only when it names a version this page wrote or holds", () => {
  forgetOwnWrites();
  rememberOwnWrite("2026-01-01T10:00:00.100+00:00");
  rememberOwnWrite("2026-01-01T10:00:02.500Z");
  const held = "2026-01-01T10:00:02.500+00:00";
  const cases = [
    ["an earlier own write, arriving late", notice("2026-01-01T10:00:00.100Z"), true],
    ["the version held, written in another notation", notice("2026-01-01T10:00:02.500+00:00"), true],
    ["another device's write a moment after this page's", notice("2026-01-01T10:00:02.900+00:00"), false],
    ["a deletion (no new row)", { new: {}, old: { id: 1 } }, false],
    ["no payload", undefined, false],
  ];
  for (const [name, payload, own] of cases) assert.equal(isOwnOrHeldVersion(payload, held), own, name);
});

test("only the newest writes are remembered", () => {
  forgetOwnWrites();
  for (let second = 10; second < 30; second += 1) rememberOwnWrite(`2026-01-01T10:00:${second}Z`);
  assert.equal(isOwnOrHeldVersion(notice("2026-01-01T10:00:10Z"), ""), false);
  assert.equal(isOwnOrHeldVersion(notice("2026-01-01T10:00:29Z"), ""), true);
});
