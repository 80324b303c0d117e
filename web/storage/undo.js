// The single undo point: a copy of one board taken just before a risky action, offered for
// 15 seconds through the toast's Undo button. A new capture replaces the old one, and an undo
// happens at most once. Saving, redrawing and telling the user belong to the caller.
import { cloneJson } from "../core/json.js";
import { withoutRevisions } from "../core/stored-state.js";
import { ensureBoardTriage } from "../model/normalize.js";
import { state } from "../model/state.js";

export const UNDO_WINDOW_MS = 15000;

// `entry`: { boardId, label, snapshot (the whole board), createdAt }.
export const undoState = { entry: null };

export function captureUndo(board, label) {
  if (!board) return;
  undoState.entry = {
    boardId: board.id,
    label: String(label ?? ""),
    snapshot: cloneJson(withoutRevisions(board)),
    createdAt: Date.now(),
  };
}

export function dropUndoPoint() {
  undoState.entry = null;
}

export function hasUndoPoint() {
  return Boolean(undoState.entry);
}

// Puts the captured board back in place and makes it the active board. Returns the restored
// entry's { label, boardChanged } or null when there is no undo point within the window, or
// its board no longer exists; either way the undo point is used up.
export function restoreUndoPoint() {
  const entry = undoState.entry;
  if (!entry || Date.now() - entry.createdAt > UNDO_WINDOW_MS) return null;
  undoState.entry = null;
  const index = state.boards.findIndex((board) => board && board.id === entry.boardId);
  if (index < 0) return null;
  const board = entry.snapshot;
  // The history is a record of its own, not part of what is undone: it keeps the entries
  // recorded since the capture (the store holds them too) and records the undo as a new one.
  board.revisions = state.boards[index].revisions;
  state.boards[index] = board;
  const boardChanged = state.activeBoardId !== board.id;
  state.activeBoardId = board.id;
  ensureBoardTriage(board);
  return { label: entry.label, boardChanged };
}
