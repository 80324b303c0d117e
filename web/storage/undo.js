// Undo and redo of board edits: a copy of one board taken just before the edit. Risky and bulk
// actions always take one (their toast offers Undo); every other edit takes one too while its
// board is small enough for the copy to cost nothing the user would notice (EDIT_UNDO_CARD_LIMIT),
// so Ctrl+Z takes back ordinary edits as well. The steps form a short stack (20): the toast's
// Undo takes back the newest one within 15 seconds, the keyboard walks the stack back and forth.
// Saving, redrawing and telling the user belong to the caller.
//
// The stack is only ever a true account of the workspace: each step's copy is the state the
// next newer step started from. Anything that changes the workspace without a step (an edit that
// takes no undo point, a copy taken up from another tab or from the cloud) would be taken back
// by undoing past it, so it drops every step. The workspace's change count tells: the stack
// holds while it stands where the last step left it.
import { CONTAINER_COLLECTIONS } from "../core/containers.js";
import { withoutRevisions } from "../core/stored-state.js";
import { workspaceChangeCount } from "../model/lookups.js";
import { ensureBoardTriage } from "../model/normalize.js";
import { state } from "../model/state.js";

export const UNDO_WINDOW_MS = 15000;
export const UNDO_STEP_LIMIT = 20;
// Every step holds a whole board, so the stack is bounded by the size of those copies as well
// as by their number: beyond this many characters of JSON text (undo and redo together) the
// oldest steps go, so a 50,000-card board keeps a step or two rather than twenty copies. The
// newest step always stays, however large.
export const UNDO_SIZE_BUDGET = 24_000_000;
// Up to this many cards a board's copy takes a few milliseconds, so every edit of it can be
// undone; beyond it only risky and bulk actions take a step, as copying a large board on every
// edit would hold the page.
export const EDIT_UNDO_CARD_LIMIT = 2000;

// A step: { boardId, label, text, index, activeBoardId, revisions, createdAt }. `text` is the
// board's JSON text without its history (text is far smaller in memory than the copied
// records); null when the board did not exist before the action (an import), so going back
// removes it. `index` is the board's place in the workspace; `activeBoardId` the board shown
// before; `revisions` the history of a board that going back removed, for going forward again.
const stacks = { undo: [], redo: [] };
// The change count at which the stacks match the workspace.
let settledAt = 0;
// A capture or a step whose save has not happened yet: { step, changeCount } | null.
let pending = null;

function totalSize() {
  let size = 0;
  for (const step of [...stacks.undo, ...stacks.redo]) size += step.text?.length ?? 0;
  return size;
}

function trim() {
  while (stacks.undo.length > UNDO_STEP_LIMIT) stacks.undo.shift();
  while (totalSize() > UNDO_SIZE_BUDGET && stacks.undo.length + stacks.redo.length > 1) {
    if (stacks.undo.length > 1 || !stacks.redo.length) stacks.undo.shift();
    else stacks.redo.shift();
  }
}

function clearStacks() {
  stacks.undo.length = 0;
  stacks.redo.length = 0;
}

// The action's save has happened (the capture's own microtask, or the next use of the stack):
// a capture whose action changed nothing leaves no step; otherwise the stacks now match here.
function settle() {
  const current = pending;
  if (!current) return;
  pending = null;
  const changed = workspaceChangeCount() !== current.changeCount;
  if (current.step) {
    if (!changed) {
      stacks.undo.splice(stacks.undo.lastIndexOf(current.step), 1);
      return;
    }
    labelOf(current.step);
    // A new edit ends what could be done again.
    stacks.redo.length = 0;
  }
  settledAt = workspaceChangeCount();
  trim();
}

// Before any use: a workspace that changed since the stacks last matched it drops them.
function checkedStacks() {
  settle();
  if (workspaceChangeCount() !== settledAt) {
    clearStacks();
    settledAt = workspaceChangeCount();
  }
  return stacks;
}

function awaitSave(step) {
  pending = { step, changeCount: workspaceChangeCount() };
  queueMicrotask(settle);
}

function boardIndex(boardId) {
  return state.boards.findIndex((board) => board && board.id === boardId);
}

function stepOf(boardId, label) {
  const index = boardIndex(boardId);
  const board = state.boards[index];
  return {
    boardId,
    label,
    text: board ? JSON.stringify(withoutRevisions(board)) : null,
    index: index < 0 ? state.boards.length : index,
    activeBoardId: state.activeBoardId,
    revisions: null,
    createdAt: Date.now(),
  };
}

// Called just before an action changes `board`. A board not yet in the workspace (an import)
// is taken back by removing it. `label` names the action; a function is asked once the action
// is done, for labels that count what it changed.
export function captureUndo(board, label) {
  if (!board) return;
  checkedStacks();
  const step = stepOf(board.id, "");
  step.label = label;
  stacks.undo.push(step);
  awaitSave(step);
}

function cardCount(board) {
  let count = 0;
  for (const { field } of CONTAINER_COLLECTIONS)
    for (const container of Array.isArray(board[field]) ? board[field] : []) count += container?.cards?.length ?? 0;
  return count;
}

// Called just before an ordinary edit of `board`: a step when the board is small enough.
export function captureEditUndo(board, label) {
  if (board && cardCount(board) <= EDIT_UNDO_CARD_LIMIT) captureUndo(board, label);
}

function labelOf(step) {
  if (typeof step.label === "function") step.label = String(step.label() ?? "");
  return String(step.label ?? "");
}

// Puts a step's board back. Returns { boardChanged } or null when its board is gone.
function applyStep(step, opposite) {
  const index = boardIndex(step.boardId);
  if (step.text === null) {
    if (index < 0) return null;
    opposite.revisions = state.boards[index].revisions ?? [];
    state.boards.splice(index, 1);
    const shown = state.activeBoardId;
    if (shown === step.boardId)
      state.activeBoardId = boardIndex(step.activeBoardId) >= 0 ? step.activeBoardId : (state.boards[0]?.id ?? null);
    return { boardChanged: state.activeBoardId !== shown };
  }
  const board = JSON.parse(step.text);
  if (index >= 0) {
    // The history is a record of its own, not part of what is undone: it keeps the entries
    // recorded since the capture (the store holds them too) and records the step as a new one.
    board.revisions = state.boards[index].revisions;
    state.boards[index] = board;
  } else if (step.revisions) {
    // Going forward again to a board that going back removed.
    board.revisions = step.revisions;
    state.boards.splice(Math.min(step.index, state.boards.length), 0, board);
  } else return null;
  const boardChanged = state.activeBoardId !== board.id;
  state.activeBoardId = board.id;
  ensureBoardTriage(board);
  return { boardChanged };
}

// Takes the newest step off one stack and onto the other, with the board as it is now.
function move(from, to, options = {}) {
  const checked = checkedStacks();
  const step = checked[from].at(-1);
  if (!step) return null;
  if (options.within !== undefined && Date.now() - step.createdAt > options.within) return null;
  checked[from].pop();
  const label = labelOf(step);
  const opposite = stepOf(step.boardId, label);
  const applied = applyStep(step, opposite);
  if (!applied) return null;
  checked[to].push(opposite);
  awaitSave(null);
  return { label, boardChanged: applied.boardChanged };
}

// Goes back one step. `within` (milliseconds) limits it to a step at most that old; the
// toast's Undo passes its window. Returns { label, boardChanged } or null when there is no
// step (within the window) or its board no longer exists; a step whose board is gone is used up.
export function restoreUndoPoint(options = {}) {
  return move("undo", "redo", options);
}

// Goes forward again over the step undone last, unless an edit came since.
export function restoreRedoPoint() {
  return move("redo", "undo");
}

export function dropUndoPoint() {
  pending = null;
  clearStacks();
  settledAt = workspaceChangeCount();
}

export function hasUndoPoint() {
  return checkedStacks().undo.length > 0;
}

// The boards the steps would bring back, as stored text: images they name are still in use,
// since an undo would show them again.
export function undoStepBoardTexts() {
  const checked = checkedStacks();
  // A step whose board is gone cannot bring anything back (applyStep), so it names nothing.
  const usable = (step) => step.text && (boardIndex(step.boardId) >= 0 || step.revisions);
  return [...checked.undo, ...checked.redo].filter(usable).map((step) => step.text);
}

// What the stacks hold, newest last: for the interface's wording and for tests.
export function undoStackSummary() {
  const checked = checkedStacks();
  return {
    undo: checked.undo.map(labelOf),
    redo: checked.redo.map(labelOf),
    size: totalSize(),
  };
}
