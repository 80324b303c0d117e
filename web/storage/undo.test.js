import { beforeEach, test } from "node:test";
import assert from "node:assert/strict";
import { workspaceChanged } from "../model/lookups.js";
import { state } from "../model/state.js";
import {
  captureUndo,
  dropUndoPoint,
  restoreRedoPoint,
  restoreUndoPoint,
  UNDO_SIZE_BUDGET,
  UNDO_STEP_LIMIT,
  undoStackSummary,
} from "./undo.js";

const board = () => state.boards.find((candidate) => candidate.id === "board_a");

// An action as the commit path runs it: the undo point, the change, the save, and the end of
// the task (the stack takes the step up once the action's task is over).
async function edit(label, change) {
  captureUndo(board(), label);
  change(board());
  workspaceChanged();
  await Promise.resolve();
}

const rename = (name) => edit(`Rename to ${name}`, (target) => (target.name = name));

// A step as the interface takes it: the restore, then its save, in a task of its own.
async function step(restore, options) {
  const result = restore(options);
  if (result) workspaceChanged();
  await Promise.resolve();
  return result;
}

beforeEach(() => {
  state.boards = [{ id: "board_a", name: "Start", lists: [], triage: [], suggestions: [], revisions: [] }];
  state.activeBoardId = "board_a";
  dropUndoPoint();
});

test("undo walks back step by step, redo forward, and a new edit ends what could be redone", async () => {
  await rename("One");
  await rename("Two");
  assert.equal((await step(restoreUndoPoint)).label, "Rename to Two");
  assert.equal(board().name, "One");
  assert.equal((await step(restoreUndoPoint)).label, "Rename to One");
  assert.equal(board().name, "Start");
  assert.equal(await step(restoreUndoPoint), null);
  assert.equal((await step(restoreRedoPoint)).label, "Rename to One");
  assert.equal(board().name, "One");
  await rename("Three");
  assert.equal(await step(restoreRedoPoint), null, "the new edit cleared redo");
  assert.deepEqual(undoStackSummary().undo, ["Rename to One", "Rename to Three"]);
});

test("an action that changed nothing leaves no step, and a counted label is read once it is done", async () => {
  captureUndo(board(), "Nothing");
  let moved = 0;
  await edit(
    () => `Triage of ${moved} reports`,
    () => (moved = 40),
  );
  assert.deepEqual(undoStackSummary().undo, ["Triage of 40 reports"]);
});

test("a change made without a step (another tab, the cloud, an edit with no undo point) drops the stack", async () => {
  await rename("One");
  board().name = "Changed elsewhere";
  workspaceChanged();
  assert.equal(await step(restoreUndoPoint), null);
  assert.equal(board().name, "Changed elsewhere", "undo never takes back work that is not on the stack");
  await rename("Two");
  await step(restoreUndoPoint);
  assert.equal((await step(restoreRedoPoint)).label, "Rename to Two");
  board().name = "Again elsewhere";
  workspaceChanged();
  assert.equal(await step(restoreUndoPoint), null);
  assert.deepEqual(undoStackSummary(), { undo: [], redo: [], size: 0 });
});

test("the stack keeps the newest 20 steps and stays within its size budget", async () => {
  for (let at = 1; at <= UNDO_STEP_LIMIT + 5; at += 1) await rename(`Name ${at}`);
  const { undo } = undoStackSummary();
  assert.equal(undo.length, UNDO_STEP_LIMIT);
  assert.equal(undo[0], "Rename to Name 6");

  // A board whose copy takes more than half the budget: only the newest of its steps stays.
  dropUndoPoint();
  board().lists = [
    { id: "list_big", name: "Big", cards: [{ id: "card_big", title: "x".repeat(UNDO_SIZE_BUDGET / 2) }] },
  ];
  await rename("Large one");
  await rename("Large two");
  await rename("Large three");
  const summary = undoStackSummary();
  assert.deepEqual(summary.undo, ["Rename to Large three"]);
  assert.ok(summary.size <= UNDO_SIZE_BUDGET, String(summary.size));
  assert.equal((await step(restoreUndoPoint)).label, "Rename to Large three");
  assert.equal(board().name, "Large two");
});

test("the toast's window: a step older than it stays for the keyboard", async (t) => {
  t.mock.timers.enable({ apis: ["Date"], now: 1_000_000 });
  await rename("One");
  t.mock.timers.tick(15_001);
  assert.equal(await step(restoreUndoPoint, { within: 15_000 }), null);
  assert.equal((await step(restoreUndoPoint)).label, "Rename to One");
});

test("undoing an import removes the board and shows the one before; redo brings it back with its history", async () => {
  const imported = { id: "board_new", name: "Imported", lists: [], triage: [], suggestions: [] };
  captureUndo(imported, "Import Imported");
  imported.revisions = [{ id: "revision_import" }];
  state.boards.push(imported);
  state.activeBoardId = "board_new";
  workspaceChanged();
  assert.deepEqual(await step(restoreUndoPoint), { label: "Import Imported", boardChanged: true });
  assert.deepEqual(
    state.boards.map((candidate) => candidate.id),
    ["board_a"],
  );
  assert.equal(state.activeBoardId, "board_a");
  await step(restoreRedoPoint);
  assert.deepEqual(
    state.boards.map((candidate) => candidate.id),
    ["board_a", "board_new"],
  );
  assert.deepEqual(state.boards[1].revisions, [{ id: "revision_import" }]);
  assert.equal(state.activeBoardId, "board_new");
});

test("undo after the board was deleted restores nothing and uses the step up", async () => {
  await rename("One");
  captureUndo(board(), "Delete board");
  state.boards = [];
  workspaceChanged();
  assert.equal(await step(restoreUndoPoint), null);
  assert.deepEqual(state.boards, []);
});
