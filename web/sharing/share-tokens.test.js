import assert from "node:assert/strict";
import { test } from "node:test";
import {
  parseReporterShareId,
  randomShareToken,
  reporterShareId,
  sha256Hex,
  shareTokenFromFragment,
} from "./share-tokens.js";

test("a start address opens the viewer only for a well-formed token", () => {
  const token43 = "A".repeat(42) + "_";
  const cases = [
    [`#share=${token43}`, token43],
    [`#share=${"a".repeat(32)}`, "a".repeat(32)],
    [`#share=${"b".repeat(128)}`, "b".repeat(128)],
    [`#share=${"a".repeat(31)}`, ""],
    [`#share=${"b".repeat(129)}`, ""],
    [`#share=${"a".repeat(40)}+`, ""],
    [`#share=${"a".repeat(40)}%3D`, ""],
    [`#share=${"a".repeat(40)}&x=1`, ""],
    [`#other=${token43}`, ""],
    ["", ""],
  ];
  for (const [fragment, expected] of cases) assert.equal(shareTokenFromFragment(fragment), expected, fragment);
});

test("tokens are 43 base64url characters, fresh each time, and hash to lower-case hex", async () => {
  const tokens = new Set(Array.from({ length: 50 }, randomShareToken));
  assert.equal(tokens.size, 50);
  for (const token of tokens) assert.match(token, /^[A-Za-z0-9_-]{43}$/);
  assert.equal(await sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // UTF-8 bytes, not UTF-16 code units
  assert.equal(await sha256Hex("é"), "4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c");
});

test("a reporter share id names its board and card; a board share id is not one", () => {
  assert.deepEqual(parseReporterShareId(reporterShareId("board_1", "card_2")), {
    boardId: "board_1",
    cardId: "card_2",
  });
  assert.deepEqual(parseReporterShareId("a:reporter:b:reporter:c"), { boardId: "a:reporter:b", cardId: "c" });
  for (const id of ["board_1", ":reporter:card", "board:reporter:", "board:reporter:a:b"]) {
    assert.equal(parseReporterShareId(id), null, id);
  }
});
