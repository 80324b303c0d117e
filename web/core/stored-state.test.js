import { test } from "node:test";
import assert from "node:assert/strict";
import { compactStoredState, isStorageQuotaError, revisionFingerprint, safeStorageSet } from "./stored-state.js";

test("isStorageQuotaError recognises every way a full store is reported", () => {
  const cases = [
    [{ code: 22 }, true],
    [{ code: 1014 }, true],
    [{ name: "QuotaExceededError" }, true],
    [{ name: "NS_ERROR_DOM_QUOTA_REACHED" }, true],
    [new Error("Write refused: Quota reached"), true],
    [new Error("The storage limit was hit"), true],
    [new Error("INSUFFICIENT STORAGE on device"), true],
    [{ code: 21, name: "InvalidStateError", message: "closing" }, false],
    [new Error("disk I/O error"), false],
    [null, false],
    [undefined, false],
    ["quota", false],
  ];
  for (const [error, expected] of cases) assert.equal(isStorageQuotaError(error), expected, JSON.stringify(error));
});

test("safeStorageSet reports success, quota refusals and other refusals", () => {
  const stored = new Map();
  const good = { setItem: (key, value) => stored.set(key, value) };
  assert.deepEqual(safeStorageSet(good, "k", "v"), { ok: true, quota: false, error: null });
  assert.equal(stored.get("k"), "v");
  const full = new Error("exceeded the quota");
  const quota = safeStorageSet(
    {
      setItem: () => {
        throw full;
      },
    },
    "k",
    "v",
  );
  assert.deepEqual(quota, { ok: false, quota: true, error: full });
  const broken = new TypeError("denied");
  assert.deepEqual(
    safeStorageSet(
      {
        setItem: () => {
          throw broken;
        },
      },
      "k",
      "v",
    ),
    { ok: false, quota: false, error: broken },
  );
});

test("revisionFingerprint is 32-bit FNV-1a in base 36", () => {
  assert.equal(revisionFingerprint("abc"), "7aigaz");
  assert.equal(revisionFingerprint({}), "nf0rvp");
  assert.equal(revisionFingerprint("{}"), "nf0rvp");
  assert.notEqual(revisionFingerprint({ a: 1 }), revisionFingerprint({ a: 2 }));
});

test("compactStoredState drops histories and card defaults, keeps unknown fields, and leaves the workspace alone", () => {
  const card = { id: "card_1", title: "Fix crash", description: "", label: "", checklist: [], priority: "" };
  const workspace = {
    schemaVersion: 11,
    activeBoardId: "board_1",
    boards: [
      {
        id: "board_1",
        name: "A",
        revisions: [{ id: "revision_1" }],
        lists: [{ id: "list_1", name: "L", cards: [card] }],
        triage: [],
        suggestions: [],
      },
    ],
    somethingElse: true,
  };
  const before = JSON.stringify(workspace);
  const stored = compactStoredState(workspace);
  assert.equal(JSON.stringify(workspace), before, "the workspace itself is unchanged");
  // A field this version does not know (written by a newer one) is kept as it came.
  assert.deepEqual(Object.keys(stored).sort(), ["activeBoardId", "boards", "schemaVersion", "somethingElse"]);
  assert.equal(stored.somethingElse, true);
  assert.equal(stored.schemaVersion, 11);
  assert.equal("revisions" in stored.boards[0], false);
  assert.deepEqual(stored.boards[0].lists[0].cards[0], { id: "card_1", title: "Fix crash" });
  stored.boards[0].lists[0].name = "changed";
  assert.equal(workspace.boards[0].lists[0].name, "L", "the stored form is a deep copy");
  assert.deepEqual(compactStoredState({ boards: "nope" }), { schemaVersion: 11, boards: [], activeBoardId: null });
});

test("compactStoredState fails on a workspace that cannot be copied", () => {
  const board = { id: "board_1", lists: [] };
  board.lists.push({ id: "list_1", cards: [], loop: board });
  assert.throws(() => compactStoredState({ boards: [board], activeBoardId: null }));
});

test("compactStoredState keeps a board field named __proto__ as data", () => {
  const board = JSON.parse('{"id":"board_1","__proto__":{"kept":true},"revisions":[],"lists":[]}');
  const stored = compactStoredState({ boards: [board], activeBoardId: "board_1" });
  assert.equal(JSON.stringify(stored.boards[0]), '{"id":"board_1","__proto__":{"kept":true},"lists":[]}');
  assert.equal(Object.getPrototypeOf(stored.boards[0]), Object.prototype);
});
