import { test } from "node:test";
import assert from "node:assert/strict";
import { rebuildRevision } from "../core/revision-history.js";
import { state } from "../model/state.js";
import { currentDiagnosticEvents } from "./diagnostics.js";
import { NOTICE, onNotice } from "./notices.js";
import {
  ensureBoardRevisionReady,
  installRevisionRecorder,
  isHistoryLoaded,
  pendingRevisionSnapshots,
  persistBoardRevision,
  revisionRecordingSettled,
} from "./revision-history.js";
import { queueRevisionOptions, releaseRevisionRecording, requestBoardRevision } from "./revision-options.js";

// Without an object database (as under Node) the revision store counts as empty and writes do
// nothing, so these tests see the queues and the in-memory history alone.
function board(id) {
  return {
    id,
    name: id,
    lists: [{ id: `list_${id}`, name: "L", cards: [] }],
    triage: [],
    suggestions: [],
    revisions: [],
  };
}

// These run in order: the first one releases recording for the rest of the file.
test("start-up's release makes queued boards ready in first-queued order, the active board first", async () => {
  const [active, second, first] = [board("board_active"), board("board_second"), board("board_first")];
  state.boards = [active, second, first];
  state.activeBoardId = active.id;
  installRevisionRecorder();
  requestBoardRevision(second, { revisionChanges: ["Queued second"] });
  requestBoardRevision(first, { forceRevision: true });
  requestBoardRevision(second, { revisionChanges: ["Queued again"] });
  queueRevisionOptions("board_deleted", { forceRevision: true });
  assert.equal(await ensureBoardRevisionReady(second), false, "nothing is ready before the release");
  assert.equal(second.revisions.length, 0);

  const loaded = [];
  const stop = onNotice(NOTICE.revisionHistoryChanged, ({ boardId }) => {
    if (!loaded.includes(boardId)) loaded.push(boardId);
  });
  await releaseRevisionRecording();
  stop();
  assert.deepEqual(loaded, ["board_active", "board_second", "board_first"]);
  assert.ok(isHistoryLoaded(active));
  assert.deepEqual(active.revisions, [], "no queued options, no entry");
  assert.deepEqual(second.revisions[0].changes, ["Initial board state", "Queued second", "Queued again"]);
  assert.equal(first.revisions.length, 1);
});

test("saves of one board are recorded in call order, each with the snapshot of its call", async () => {
  const target = board("board_queue");
  state.boards = [target];
  const calls = ["First", "Second", "Third"].map((title) => {
    target.lists[0].cards.push({ id: `card_${title}`, title });
    return persistBoardRevision(target, { forceRevision: true, revisionChanges: [`Saved ${title}`] });
  });
  assert.equal(pendingRevisionSnapshots.get("board_queue").size, 3, "snapshots wait until recorded");
  const ids = await Promise.all(calls);
  assert.equal(pendingRevisionSnapshots.has("board_queue"), false);
  assert.deepEqual(
    target.revisions.map((entry) => entry.changes.at(-1)),
    ["Saved Third", "Saved Second", "Saved First"],
  );
  assert.deepEqual(ids, target.revisions.map((entry) => entry.id).reverse());
  assert.deepEqual(
    target.revisions.map((entry) => rebuildRevision(target.revisions, entry.id).state.lists[0].cards.length),
    [3, 2, 1],
  );
  await revisionRecordingSettled();
});

test("a recording that fails is a diagnostic; the board and its history are left as they were", async () => {
  const target = board("board_failing");
  state.boards = [target];
  const descriptor = Object.getOwnPropertyDescriptor(globalThis, "crypto");
  Object.defineProperty(globalThis, "crypto", { value: undefined, configurable: true });
  try {
    assert.equal(await persistBoardRevision(target, { forceRevision: true }), false);
  } finally {
    Object.defineProperty(globalThis, "crypto", descriptor);
  }
  assert.deepEqual(target.revisions, []);
  assert.equal(currentDiagnosticEvents()[0].message, "Could not prepare local revision: NotSupportedError.");
  assert.equal(currentDiagnosticEvents()[0].area, "Revision history");

  state.boards = [];
  assert.equal(await persistBoardRevision(target, {}), false, "a board deleted before its turn gets no entry");
  assert.deepEqual(target.revisions, []);
});
