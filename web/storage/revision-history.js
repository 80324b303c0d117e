// Revision history of the page: loading a board's history from the revision store, one
// recording queue per board, and the recorder that saves hand their revision options to
// (revision-options.js). The rules themselves (snapshot, grouping, checkpoints, trimming) are
// in web/core/revision-history.js.
//
// Each save takes its board snapshot at once and appends a task to the board's queue; tasks of
// one board run strictly in call order, each comparing its snapshot with the history as the
// previous task left it. Tasks look their board up again when they run, because an undo or a
// restore may have put another board object in its place meanwhile.
import { REVISION_LIMIT } from "../core/constants.js";
import { id } from "../core/ids.js";
import { isRecord } from "../core/json.js";
import { breather } from "../core/steps.js";
import { rebuildRevision, recordRevisionEntry, revisionSnapshot } from "../core/revision-history.js";
import { revisionFingerprint } from "../core/stored-state.js";
import { boardById } from "../model/lookups.js";
import { migrateLegacyRevisions } from "../model/normalize.js";
import { state } from "../model/state.js";
import { recordDiagnostic } from "./diagnostics.js";
import { isLargeWorkspace, revisionRowsWriter, revisionTextFingerprint } from "./large-writes.js";
import { NOTICE, notify } from "./notices.js";
import {
  isRecordingReleased,
  pendingRevisionOptions,
  setRevisionRecorder,
  takePendingRevisionOptions,
} from "./revision-options.js";
import { readRevisionRows, revisionWritesSettled, writeRevisionRows } from "./revision-store.js";

const AREA = "Revision history";
// Rebuilt states kept per board: the newest entry's and the one below it are what the next
// recording needs; a third covers the entry trimming turns into a checkpoint.
const KNOWN_STATES_PER_BOARD = 3;

// Per board id: "loading" or "loaded"; a board not listed has not been loaded.
const historyStatus = new Map();
const loadingTasks = new Map();
// Per board id: rows of the store that could not be read at the last load.
const unreadableRows = new Map();
const recordQueues = new Map();
// Per board id: snapshots taken but not yet recorded (images referenced there are in use).
export const pendingRevisionSnapshots = new Map();
const knownStates = new Map();
// JSON text lengths of snapshots and deltas, which are never changed once recorded.
const textLengths = new WeakMap();

function measure(value) {
  let length = textLengths.get(value);
  if (length === undefined) {
    length = JSON.stringify(value).length;
    textLengths.set(value, length);
  }
  return length;
}

function statesOf(boardId) {
  let known = knownStates.get(boardId);
  if (!known) {
    const entries = new Map();
    known = {
      get: (entry) => entries.get(entry),
      set(entry, value) {
        entries.delete(entry);
        entries.set(entry, value);
        if (entries.size > KNOWN_STATES_PER_BOARD) entries.delete(entries.keys().next().value);
      },
    };
    knownStates.set(boardId, known);
  }
  return known;
}

function currentBoard(board) {
  return boardById(board.id) || board;
}

function changed(boardId, detail = {}) {
  notify(NOTICE.revisionHistoryChanged, { boardId, changedIds: [], removedIds: [], ...detail });
}

export function isHistoryLoaded(board) {
  return Boolean(board) && historyStatus.get(board.id) === "loaded";
}

export function isHistoryLoading(board) {
  return Boolean(board) && historyStatus.get(board.id) === "loading";
}

export function unreadableRevisionCount(boardId) {
  return unreadableRows.get(boardId) || 0;
}

/* ---------- loading ---------- */

// A row's entry, or null when the row is not one of this board's entries (text that is not
// JSON, a record without an id).
function entryOfRow(row, boardId) {
  if (!isRecord(row) || row.boardId !== boardId) return null;
  let data = row.data;
  if (typeof data === "string") {
    try {
      data = JSON.parse(data);
    } catch {
      return null;
    }
  }
  return isRecord(data) && typeof data.id === "string" && data.id ? data : null;
}

function entryTime(entry) {
  return Date.parse(entry.updatedAt || entry.createdAt) || 0;
}

function mergeLoadedRows(board, rows) {
  const boardId = board.id;
  const loaded = [];
  let unreadable = 0;
  for (const row of rows) {
    const entry = entryOfRow(row, boardId);
    if (entry) loaded.push(entry);
    else unreadable += 1;
  }
  const byId = new Map();
  for (const entry of Array.isArray(board.revisions) ? board.revisions : [])
    if (isRecord(entry)) byId.set(entry.id, entry);
  for (const entry of loaded) byId.set(entry.id, entry);
  board.revisions = [...byId.values()].sort((a, b) => entryTime(b) - entryTime(a)).slice(0, REVISION_LIMIT);
  migrateLegacyRevisions(board);
  unreadableRows.set(boardId, unreadable);
  if (unreadable) {
    recordDiagnostic(
      AREA,
      "error",
      `${unreadable} saved revision${unreadable === 1 ? "" : "s"} of a board could not be read.`,
    );
  }
  // Entries held only in memory (a copy written by an older version) join the store.
  const storedIds = new Set(loaded.map((entry) => entry.id));
  const missing = board.revisions.filter((entry) => !storedIds.has(entry.id));
  if (missing.length) {
    writeRevisionRows(
      boardId,
      missing,
      board.revisions.map((entry) => entry.id),
    );
  }
}

// Reads the board's rows from the revision store and merges them into its history: union by
// id, a stored entry replacing one held in memory, newest first, the first 25 kept. A store
// that cannot be read counts as empty. Resolves once the board is marked loaded.
export function loadBoardRevisions(board) {
  const boardId = board.id;
  if (historyStatus.get(boardId) === "loaded") return Promise.resolve();
  if (loadingTasks.has(boardId)) return loadingTasks.get(boardId);
  historyStatus.set(boardId, "loading");
  changed(boardId);
  const task = readRevisionRows(boardId)
    .then(({ rows }) => mergeLoadedRows(currentBoard(board), rows))
    .catch((error) => {
      recordDiagnostic(AREA, "error", `Saved revisions could not be loaded: ${error?.name || "unknown error"}.`);
    })
    .finally(() => {
      loadingTasks.delete(boardId);
      historyStatus.set(boardId, "loaded");
      changed(boardId);
    });
  loadingTasks.set(boardId, task);
  return task;
}

/* ---------- recording ---------- */

function addPendingSnapshot(boardId, snapshot) {
  if (!pendingRevisionSnapshots.has(boardId)) pendingRevisionSnapshots.set(boardId, new Set());
  pendingRevisionSnapshots.get(boardId).add(snapshot);
}

function dropPendingSnapshot(boardId, snapshot) {
  const snapshots = pendingRevisionSnapshots.get(boardId);
  snapshots?.delete(snapshot);
  if (snapshots?.size === 0) pendingRevisionSnapshots.delete(boardId);
}

function reportRecordingFailure(error) {
  recordDiagnostic(AREA, "error", `Could not prepare local revision: ${error?.name || "unknown error"}.`);
}

// The recording rule on the board's history, with the snapshot and its JSON text given (else
// made here). Yields the core's result ({ entryId, changedIds, removedIds, newestRebuilt }) or
// null when the board equals the newest entry.
export async function recordBoardRevision(
  board,
  options = {},
  snapshot = revisionSnapshot(board),
  text = JSON.stringify(snapshot),
) {
  const fingerprint = await revisionTextFingerprint(text);
  textLengths.set(snapshot, text.length);
  if (!Array.isArray(board.revisions)) board.revisions = [];
  return recordRevisionEntry(board.revisions, {
    snapshot,
    fingerprint,
    shortFingerprint: () => revisionFingerprint(text),
    now: Date.now(),
    forceRevision: Boolean(options.forceRevision),
    revisionChanges: options.revisionChanges,
    makeId: () => id("revision"),
    states: statesOf(board.id),
    measure,
  });
}

// Writes the entries a recording changed to the revision store and tells the cloud's revision
// sync; an import calls it once its board is in the workspace, with the writer of its worker
// when the entry was recorded there.
export function storeRecordedRevision(board, result, writeRows = writeRevisionRows) {
  return storeRecorded(board, result, writeRows);
}

function storeRecorded(board, result, writeRows = writeRevisionRows) {
  if (!result.newestRebuilt) {
    recordDiagnostic(AREA, "error", "The newest saved revision could not be rebuilt; a new checkpoint was started.");
  }
  const entries = board.revisions.filter((entry) => result.changedIds.includes(entry.id));
  writeRows(
    board.id,
    entries,
    board.revisions.map((entry) => entry?.id),
  );
  changed(board.id, { changedIds: result.changedIds, removedIds: result.removedIds });
  return result.entryId;
}

// The entry point of saves, restore, undo and start-up. The snapshot is taken now; recording
// waits for the board's earlier tasks. Yields the newest entry's id when the history changed,
// else false; a failure is recorded as a diagnostic and the save that asked goes on.
export function persistBoardRevision(board, options = {}) {
  let snapshot;
  try {
    snapshot = revisionSnapshot(board);
  } catch (error) {
    reportRecordingFailure(error);
    return Promise.resolve(false);
  }
  const boardId = board.id;
  addPendingSnapshot(boardId, snapshot);
  const previous = recordQueues.get(boardId) || Promise.resolve();
  const task = previous
    .then(async () => {
      // A board deleted meanwhile gets no entry, so no row of it is written again.
      const target = boardById(boardId);
      if (!target) return false;
      // On a large board the text takes a moment of its own, after the edit's task.
      if (isLargeWorkspace({ boards: [target] })) await breather();
      const text = JSON.stringify(snapshot);
      const result = await recordBoardRevision(target, options, snapshot, text);
      return result ? storeRecorded(currentBoard(target), result, revisionRowsWriter(snapshot, text)) : false;
    })
    .catch((error) => {
      reportRecordingFailure(error);
      return false;
    })
    .finally(() => {
      dropPendingSnapshot(boardId, snapshot);
      if (recordQueues.get(boardId) === task) recordQueues.delete(boardId);
    });
  recordQueues.set(boardId, task);
  return task;
}

// Resolves once every recording asked for so far, and its store write, has finished.
export async function revisionRecordingSettled() {
  while (recordQueues.size || loadingTasks.size) {
    await Promise.all([...recordQueues.values(), ...loadingTasks.values()]);
  }
  await revisionWritesSettled();
}

// Loads the board's history if needed and records the options saves queued for it meanwhile.
// Yields true once the board records on every save.
export async function ensureBoardRevisionReady(board) {
  if (!board || !isRecordingReleased()) return false;
  await loadBoardRevisions(board);
  if (!isHistoryLoaded(board)) return false;
  const pending = takePendingRevisionOptions(board.id);
  if (pending) await persistBoardRevision(currentBoard(board), pending);
  return true;
}

// Start-up's release: the boards whose options were queued, in the order first queued (the
// active board first when it has none), each made ready in turn.
async function recordQueuedBoards() {
  const queued = [...pendingRevisionOptions.keys()];
  for (const boardId of queued) if (!boardById(boardId)) takePendingRevisionOptions(boardId);
  const order = queued.filter((boardId) => boardById(boardId));
  if (state.activeBoardId && !order.includes(state.activeBoardId)) order.unshift(state.activeBoardId);
  for (const boardId of order) {
    const board = boardById(boardId);
    if (board) await ensureBoardRevisionReady(board);
  }
}

// The full state of one entry of the board's history (a copy the caller owns), or null.
export function materializeRevision(board, revisionId) {
  return rebuildRevision(board?.revisions, revisionId).state;
}

export function installRevisionRecorder() {
  setRevisionRecorder({ isHistoryLoaded, persistBoardRevision, ensureBoardRevisionReady, recordQueuedBoards });
}
