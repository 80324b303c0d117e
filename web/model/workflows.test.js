import { describe, test } from "node:test";
import assert from "node:assert/strict";
import {
  appendWorkflowList,
  applyBulkUpdate,
  bulkTargets,
  emptyStage,
  KEEP,
  removeWorkflowList,
  stageActions,
  workflowStage,
} from "./workflows.js";
import { ensureBoardTriage } from "./normalize.js";

function makeBoard() {
  const board = {
    id: "b",
    name: "B",
    lists: [],
    triage: [
      {
        id: "raw",
        cards: [
          { id: "t1", title: "One", priority: "p2" },
          { id: "t2", title: "Two" },
        ],
      },
      { id: "review", cards: [{ id: "t3", title: "Three", attachments: [{ id: "x", storagePath: "u/img.png" }] }] },
    ],
    suggestions: [{ id: "submissions", cards: [{ id: "s1", title: "Idea" }] }],
  };
  ensureBoardTriage(board);
  return board;
}

const KEEP_ALL = { move: "", priority: KEEP, changeType: KEEP, release: KEEP };

describe("stage actions", () => {
  const cases = [
    ["triage", "noise", 1, { rename: false, delete: false, archive: true, purge: true }],
    ["triage", "resolved", 0, { rename: false, delete: false, archive: false, purge: false }],
    ["triage", "raw", 2, { rename: false, delete: false, archive: false, purge: true }],
    ["triage", "custom_triage_1", 1, { rename: true, delete: true, archive: false, purge: true }],
    ["suggestion", "implemented", 3, { rename: false, delete: false, archive: false, purge: true }],
    ["suggestion", "custom_suggestion_1", 0, { rename: true, delete: true, archive: false, purge: false }],
  ];
  for (const [type, id, count, expected] of cases) {
    test(`${type} ${id} with ${count} cards`, () => {
      assert.deepEqual(stageActions(type, { id, cards: Array(count).fill({}) }), expected);
    });
  }
});

describe("custom lists", () => {
  test("a new list goes after every stage with its type's accent, and only custom lists can go", () => {
    const board = makeBoard();
    const list = appendWorkflowList(board, "suggestion", "Later");
    assert.match(list.id, /^custom_suggestion_/);
    assert.deepEqual(
      [list.name, list.accent, list.custom, list.showOnMainBoard, list.cards],
      ["Later", "purple", true, false, []],
    );
    assert.equal(board.suggestions.at(-1), list);
    assert.equal(removeWorkflowList(board, "suggestion", "accepted"), null);
    assert.equal(removeWorkflowList(board, "suggestion", list.id).list, list);
    assert.equal(workflowStage(board, "suggestion", list.id), null);
  });

  test("emptying a stage gives its count and image paths", () => {
    const board = makeBoard();
    assert.deepEqual(emptyStage(workflowStage(board, "triage", "review")), { count: 1, storagePaths: ["u/img.png"] });
    assert.deepEqual(workflowStage(board, "triage", "review").cards, []);
  });
});

describe("bulk update", () => {
  test("ids of the other workflow and of gone cards are left out, selection order kept", () => {
    const board = makeBoard();
    assert.deepEqual(
      bulkTargets(board, "triage", new Set(["t3", "s1", "gone", "t1"])).map((target) => target.card.id),
      ["t3", "t1"],
    );
    assert.deepEqual(bulkTargets(board, "suggestion", new Set(["t1"])), []);
  });

  test("a move appends in selection order; the current stage keeps its place", () => {
    const board = makeBoard();
    const targets = bulkTargets(board, "triage", new Set(["t2", "t3"]));
    const { moved } = applyBulkUpdate(board, "triage", targets, { ...KEEP_ALL, move: "review" });
    assert.deepEqual(
      moved.map((card) => card.id),
      ["t2"],
    );
    assert.deepEqual(
      workflowStage(board, "triage", "review").cards.map((card) => card.id),
      ["t3", "t2"],
    );
    const [t3, t2] = workflowStage(board, "triage", "review").cards;
    assert.equal(t3.activity.at(-1).text, "Updated in a bulk action");
    assert.equal(t2.activity.at(-1).text, "Moved from Raw Intake to Needs Review in a bulk update");
  });

  const fieldCases = [
    ["keep leaves every field", KEEP_ALL, ["p2", "ignore", "rel_1"]],
    ["empty priority clears it", { ...KEEP_ALL, priority: "" }, ["", "ignore", "rel_1"]],
    ["unscheduled stores null", { ...KEEP_ALL, release: "" }, ["p2", "ignore", null]],
    [
      "values are set",
      { ...KEEP_ALL, priority: "p0", changeType: "fixed", release: "rel_2" },
      ["p0", "fixed", "rel_2"],
    ],
  ];
  for (const [name, choices, expected] of fieldCases) {
    test(name, () => {
      const board = makeBoard();
      const card = workflowStage(board, "triage", "raw").cards[0];
      card.targetReleaseId = "rel_1";
      applyBulkUpdate(board, "triage", bulkTargets(board, "triage", ["t1"]), choices);
      assert.deepEqual([card.priority, card.changeType, card.targetReleaseId], expected);
    });
  }
});
