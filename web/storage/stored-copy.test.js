import { test } from "node:test";
import assert from "node:assert/strict";
import { exportText, judgeStoredCopy, KEPT } from "./stored-copy.js";

const board = (id, name = id) => ({ id, name, lists: [{ id: "list_1", name: "Backlog", cards: [] }] });
const workspace = (...boards) => ({ schemaVersion: 11, boards, activeBoardId: boards[0]?.id ?? null });

function nested(levels) {
  return `${'{"a":'.repeat(levels)}1${"}".repeat(levels)}`;
}

test("a stored copy is used, repaired or kept aside by what it holds", () => {
  const good = workspace(board("b1", "Plan"));
  const cases = [
    // [name, value, options, expected kept, expected board names or null when unusable]
    ["a workspace record", good, {}, null, ["Plan"]],
    ["an empty workspace", workspace(), {}, null, []],
    ["key-value text of a workspace", JSON.stringify(good), { storedAsText: true }, null, ["Plan"]],
    ["a row holding the workspace as JSON text", JSON.stringify(good), {}, KEPT.repaired, ["Plan"]],
    ["truncated text", JSON.stringify(good).slice(0, 30), {}, KEPT.unreadable, null],
    ["boards that are not a list", { schemaVersion: 11, boards: { b1: board("b1") } }, {}, KEPT.unreadable, null],
    ["no data at all", undefined, {}, KEPT.unreadable, null],
    ["a list instead of a workspace", "[]", { storedAsText: true }, KEPT.unreadable, null],
    ["boards mixed with other values", workspace(board("b1", "Kept"), "junk", null), {}, KEPT.repaired, ["Kept"]],
    // Every level is judged: a list, stage or card normalisation would leave out is a repair.
    ["lists stored as an object", workspace({ ...board("b1", "L"), lists: { l1: {} } }), {}, KEPT.repaired, ["L"]],
    [
      "cards stored as an object",
      workspace({ ...board("b1", "C"), lists: [{ id: "l1", name: "N", cards: { c1: {} } }] }),
      {},
      KEPT.repaired,
      ["C"],
    ],
    [
      "null, text and numbers among lists and cards",
      workspace({ ...board("b1", "M"), lists: [null, "x", { id: "l1", name: "N", cards: [{ id: "c1" }, 7, null] }] }),
      {},
      KEPT.repaired,
      ["M"],
    ],
    ["a stage that is not a record", workspace({ ...board("b1", "S"), triage: ["raw"] }), {}, KEPT.repaired, ["S"]],
    ["lists missing altogether", workspace({ id: "b1", name: "Bare" }), {}, null, ["Bare"]],
    ["a newer schema", { ...workspace(board("b1", "Future")), schemaVersion: 99 }, {}, KEPT.newer, ["Future"]],
    [
      "text with a lone surrogate",
      JSON.stringify(workspace(board("b1", "Plan"))).replace("Plan", "Pl\ud800n"),
      { storedAsText: true },
      KEPT.repaired,
      ["Pl\ud800n"],
    ],
    [
      "nesting deeper than the page can copy",
      `{"schemaVersion":11,"boards":[{"id":"b1","name":"Deep","lists":[],"deep":${nested(100000)}}]}`,
      { storedAsText: true },
      KEPT.unreadable,
      null,
    ],
  ];
  for (const [name, value, options, kept, names] of cases) {
    const verdict = judgeStoredCopy(value, options);
    assert.equal(verdict.kept, kept, name);
    assert.deepEqual(verdict.workspace?.boards.map((entry) => entry.name) ?? null, names, name);
    if (kept) assert.ok(verdict.detail.length > 0, `${name}: says why`);
    if (names) assert.equal(verdict.empty, names.length === 0, name);
  }
});

test("judging a copy never changes the value it was given", () => {
  const stored = workspace(board("b1"), 42);
  const before = JSON.stringify(stored);
  const verdict = judgeStoredCopy(stored);
  verdict.workspace.boards[0].name = "Changed";
  assert.equal(JSON.stringify(stored), before);
  assert.equal(verdict.workspace.activeBoardId, "b1");
});

test("an exported copy keeps its text, with lone surrogates written as JSON escapes", () => {
  assert.equal(exportText('{"boards":'), '{"boards":');
  assert.equal(exportText('{"name":"a\ud800b\udfffc😀"}'), '{"name":"a\\ud800b\\udfffc😀"}');
  assert.equal(JSON.parse(exportText('"x\udc00"')), "x\udc00", "the escape means the same text");
  assert.equal(exportText({ key: "current", data: null }), '{\n  "key": "current",\n  "data": null\n}');
});

test("fields of the workspace this version does not know come through preparing and storing", () => {
  const stored = { ...workspace(board("b1")), syncedDevices: ["laptop"], __proto__field: 1 };
  const verdict = judgeStoredCopy(stored);
  assert.equal(verdict.kept, null);
  assert.deepEqual(verdict.workspace.syncedDevices, ["laptop"]);
  assert.equal(verdict.workspace.__proto__field, 1);
});
