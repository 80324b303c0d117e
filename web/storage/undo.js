// The single undo point: a copy of one board taken just before a risky action, offered for
// 15 seconds through the toast's Undo button. A new capture replaces the old one, and an undo
// happens at most once.
import { cloneJson } from "../core/json.js";
import { ensureBoardTriage } from "../model/normalize.js";
import { session, state } from "../model/state.js";
import { toast } from "../ui/messages.js";
import { render } from "../ui/render.js";
import { saveState } from "./local-store.js";

export const UNDO_WINDOW_MS = 15000;

// `entry`: { boardId, label, snapshot (the whole board, revisions included), createdAt }.
export const undoState = { entry: null };

export function captureUndo(board, label) {
  if (!board) return;
  undoState.entry = {
    boardId: board.id,
    label: String(label ?? ""),
    snapshot: cloneJson(board),
    createdAt: Date.now(),
  };
}

export function hasUndoPoint() {
  return Boolean(undoState.entry);
}

export function performUndo() {
  const entry = undoState.entry;
  if (!entry || Date.now() - entry.createdAt > UNDO_WINDOW_MS) return false;
  undoState.entry = null;
  const index = state.boards.findIndex((board) => board && board.id === entry.boardId);
  if (index < 0) return false;
  const board = entry.snapshot;
  state.boards[index] = board;
  if (state.activeBoardId !== board.id) session.releaseViewId = null;
  state.activeBoardId = board.id;
  ensureBoardTriage(board);
  saveState({ forceRevision: true, revisionChanges: [`Undid ${entry.label}`] });
  render();
  toast(`Undid ${entry.label}`);
  return true;
}
