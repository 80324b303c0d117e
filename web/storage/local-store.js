// The device copy of the workspace. Every change goes through saveState.
import { CURRENT_SCHEMA_VERSION } from "../core/constants.js";
import { cloud } from "../cloud/cloud-state.js";
import { migrateState, ensureBoardTriage } from "../model/normalize.js";
import { emptyWorkspace, state } from "../model/state.js";

export const STORAGE_KEY = "progress-board-v1";
export const THEME_KEY = "progress-board-theme";

let writeQueue = Promise.resolve(true);

function storedForm(source) {
  return {
    schemaVersion: CURRENT_SCHEMA_VERSION,
    boards: source.boards.map((board) => {
      const copy = structuredClone(board);
      delete copy.revisions;
      return copy;
    }),
    activeBoardId: source.activeBoardId,
  };
}

export function loadLegacyState() {
  try {
    const saved = JSON.parse(localStorage.getItem(STORAGE_KEY));
    if (!saved || typeof saved !== "object" || !Array.isArray(saved.boards)) throw new Error("no workspace");
    migrateState(saved);
    saved.boards = saved.boards.filter((board) => board && typeof board === "object");
    saved.boards.forEach(ensureBoardTriage);
    return { state: saved, found: true };
  } catch {
    return { state: emptyWorkspace(), found: false };
  }
}

export function applyStateInMemory(nextState) {
  const copy = structuredClone(nextState);
  copy.boards = Array.isArray(copy.boards) ? copy.boards.filter((board) => board && typeof board === "object") : [];
  migrateState(copy);
  state.schemaVersion = copy.schemaVersion;
  state.boards = copy.boards;
  state.activeBoardId = copy.activeBoardId ?? state.boards[0]?.id ?? null;
  state.boards.forEach(ensureBoardTriage);
  if (!state.boards.some((board) => board.id === state.activeBoardId))
    state.activeBoardId = state.boards[0]?.id ?? null;
}

export function writeLocalState(source = state) {
  const text = JSON.stringify(storedForm(source));
  writeQueue = writeQueue.then(() => {
    try {
      localStorage.setItem(STORAGE_KEY, text);
      localStorage.setItem("progress-board-storage-updated", String(Date.now()));
      return true;
    } catch {
      return false;
    }
  });
  return writeQueue;
}

export async function hydrateLiveStateCache() {
  return "fallback";
}

export function saveState(_options = {}) {
  state.schemaVersion = CURRENT_SCHEMA_VERSION;
  const written = writeLocalState(state);
  cloud.revision += 1;
  cloud.pendingEdits += 1;
  return written;
}
