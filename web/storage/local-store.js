// The device copy of the workspace. The live copy lives in the object database (one row);
// when the database refuses a write, the same stored form goes to the key-value store under
// the key older versions used, and start-up picks whichever copy is newer. Writes go through
// one queue: each carries the snapshot of its own call and they land one at a time in call
// order, so the last requested write always leaves the last state in the store.
import { CURRENT_SCHEMA_VERSION } from "../core/constants.js";
import { cloneJson, isRecord } from "../core/json.js";
import { compactStoredState, revisionFingerprint, safeStorageSet } from "../core/stored-state.js";
import { activeBoard, workspaceChanged } from "../model/lookups.js";
import { ensureBoardTriage, migrateState } from "../model/normalize.js";
import { emptyWorkspace, state } from "../model/state.js";
import { recordDiagnostic } from "./diagnostics.js";
import { keyValueStore, noteWrite } from "./fault-injection.js";
import { readLiveRow, writeLiveRow } from "./live-database.js";
import { NOTICE, notify } from "./notices.js";
import { requestBoardRevision } from "./revision-options.js";

export const STORAGE_KEY = "progress-board-v1";
export const STORAGE_UPDATED_KEY = "progress-board-storage-updated";
export const THEME_KEY = "progress-board-theme";
export const LOCAL_SAVE_WARNING_THROTTLE_MS = 30000;

const AREA = "Local persistence";

export const localStore = {
  degraded: false,
  fallbackActive: false,
  lastWarningAt: 0,
  initialState: { found: false },
  // When the database row was last written or read, so a fallback copy written after it is
  // always stamped later even within the same millisecond.
  rowWrittenAt: 0,
  // Set by a device reset: nothing may write into the stores it is deleting.
  writesSuspended: false,
};

let writeQueue = Promise.resolve();
let writeSequence = 0;

function removeLegacyCopy() {
  const store = keyValueStore();
  for (const key of [STORAGE_KEY, STORAGE_UPDATED_KEY]) {
    try {
      store.removeItem(key);
    } catch {
      // A copy that cannot be removed is older than the row and loses at start-up.
    }
  }
}

function readKeyValue(key) {
  try {
    return keyValueStore().getItem(key);
  } catch {
    return null;
  }
}

export function loadLegacyState() {
  let loaded = null;
  try {
    const saved = JSON.parse(readKeyValue(STORAGE_KEY));
    if (isRecord(saved) && Array.isArray(saved.boards)) {
      migrateState(saved);
      saved.boards = saved.boards.filter(isRecord);
      saved.boards.forEach(ensureBoardTriage);
      if (!saved.boards.some((board) => board.id === saved.activeBoardId))
        saved.activeBoardId = saved.boards[0]?.id ?? null;
      loaded = { schemaVersion: saved.schemaVersion, boards: saved.boards, activeBoardId: saved.activeBoardId };
    }
  } catch {
    loaded = null;
  }
  localStore.initialState = { found: Boolean(loaded) };
  return loaded ? { state: loaded, found: true } : { state: emptyWorkspace(), found: false };
}

export function applyStateInMemory(nextState) {
  const copy = isRecord(nextState) ? cloneJson(nextState) : {};
  copy.boards = Array.isArray(copy.boards) ? copy.boards.filter(isRecord) : [];
  migrateState(copy);
  state.schemaVersion = copy.schemaVersion;
  state.boards = copy.boards;
  state.activeBoardId = copy.activeBoardId ?? state.boards[0]?.id ?? null;
  state.boards.forEach(ensureBoardTriage);
  if (!state.boards.some((board) => board.id === state.activeBoardId))
    state.activeBoardId = state.boards[0]?.id ?? null;
}

function failureCause(failure, withName) {
  if (failure.quota) return "browser storage quota exceeded";
  return withName ? `browser storage error (${failure.error?.name || "unknown"})` : "browser storage error";
}

export function reportLocalPersistenceFailure(failure) {
  localStore.degraded = true;
  recordDiagnostic(AREA, "error", `Offline board cache write failed: ${failureCause(failure, true)}.`);
  const now = Date.now();
  if (now - localStore.lastWarningAt < LOCAL_SAVE_WARNING_THROTTLE_MS) return;
  localStore.lastWarningAt = now;
  notify(NOTICE.localSaveFailed, { quota: Boolean(failure.quota) });
}

function writeFallback(snapshot) {
  const store = keyValueStore();
  let text;
  try {
    text = JSON.stringify(snapshot);
  } catch (error) {
    return { ok: false, quota: false, error };
  }
  const written = safeStorageSet(store, STORAGE_KEY, text);
  if (!written.ok) return written;
  const stamp = Math.max(Date.now(), localStore.rowWrittenAt + 1);
  // Without its time the copy would lose to an older database row at the next start, so a
  // copy whose time cannot be kept does not count as kept.
  return safeStorageSet(store, STORAGE_UPDATED_KEY, String(stamp));
}

async function performWrite(snapshot, notify, removeLegacy, sequence) {
  const database = await writeLiveRow(snapshot);
  if (database.ok) {
    localStore.rowWrittenAt = Date.parse(database.updatedAt) || Date.now();
    if (removeLegacy) removeLegacyCopy();
    if (localStore.fallbackActive)
      recordDiagnostic(
        AREA,
        "info",
        "The object database accepts writes again; the offline board cache is kept there.",
      );
    if (localStore.degraded) recordDiagnostic(AREA, "info", "Offline board cache recovered.");
    localStore.fallbackActive = false;
    localStore.degraded = false;
    noteWrite({ sequence, store: "database", ok: true, snapshot });
    return true;
  }
  const fallback = writeFallback(snapshot);
  if (fallback.ok) {
    if (!localStore.fallbackActive)
      recordDiagnostic(
        AREA,
        "error",
        "The object database is unavailable; the offline board cache is kept in the smaller key-value fallback.",
      );
    localStore.fallbackActive = true;
    localStore.degraded = false;
    noteWrite({ sequence, store: "fallback", ok: true, snapshot });
    return true;
  }
  const failure = fallback.error ? fallback : database;
  localStore.degraded = true;
  if (notify) reportLocalPersistenceFailure(failure);
  else recordDiagnostic(AREA, "error", `Offline board cache write failed: ${failureCause(failure, false)}.`);
  noteWrite({ sequence, store: "none", ok: false, snapshot });
  return false;
}

// Queues a write of `source` (by default the workspace). Resolves to true when this write was
// kept by either store.
export function writeLocalState(source = state, options = {}) {
  const notify = options.notify !== false;
  const removeLegacy = options.removeLegacy !== false;
  if (localStore.writesSuspended) return Promise.resolve(false);
  let snapshot;
  try {
    snapshot = compactStoredState(source, CURRENT_SCHEMA_VERSION);
  } catch (error) {
    if (notify) reportLocalPersistenceFailure({ quota: false, error });
    else recordDiagnostic(AREA, "error", "Offline board cache serialization failed.");
    return Promise.resolve(false);
  }
  writeSequence += 1;
  const sequence = writeSequence;
  const write = writeQueue.then(() => performWrite(snapshot, notify, removeLegacy, sequence));
  writeQueue = write.catch(() => false);
  return write.catch((error) => {
    recordDiagnostic(
      AREA,
      "error",
      `Offline board cache write failed: browser storage error (${error?.name || "unknown"}).`,
    );
    return false;
  });
}

// Stops new writes and waits for the queued ones to land.
export function suspendLocalWrites() {
  localStore.writesSuspended = true;
  return writeQueue;
}

export function replaceState(nextState) {
  applyStateInMemory(nextState);
  return writeLocalState(state, { notify: true });
}

export function saveState(options = {}) {
  workspaceChanged();
  const board = activeBoard();
  if (board) requestBoardRevision(board, options);
  state.schemaVersion = CURRENT_SCHEMA_VERSION;
  const written = writeLocalState(state, { notify: true, removeLegacy: true });
  // The cloud sync counts the edit and schedules its own save.
  notify(NOTICE.workspaceSaved);
  return written;
}

function storedFallbackTime() {
  const value = Number(readKeyValue(STORAGE_UPDATED_KEY));
  return Number.isFinite(value) && value > 0 ? value : 0;
}

function holdsWorkspace(data) {
  return isRecord(data) && Array.isArray(data.boards);
}

// Chooses the live copy at start-up: "row" (the database row), "empty" (nothing stored yet),
// "unavailable" (the database could not be read and no other copy exists), "migrated" (the
// key-value copy was moved into the database and verified) or "fallback" (it was kept).
export async function hydrateLiveStateCache() {
  const read = await readLiveRow();
  const rowTime = Date.parse(read.updatedAt) || 0;
  if (rowTime) localStore.rowWrittenAt = rowTime;
  const fallbackNewer = localStore.initialState.found && storedFallbackTime() > rowTime;
  if (read.ok && holdsWorkspace(read.data) && !fallbackNewer) {
    applyStateInMemory(read.data);
    removeLegacyCopy();
    return "row";
  }
  if (!localStore.initialState.found) {
    if (read.ok) return "empty";
    recordDiagnostic(
      AREA,
      "error",
      "The object database is temporarily unavailable; this device has no other offline board cache to load.",
    );
    return "unavailable";
  }
  const written = await writeLocalState(state, { notify: false, removeLegacy: false });
  if (!written) return "fallback";
  const back = await readLiveRow();
  if (back.ok && back.data && revisionFingerprint(back.data) === revisionFingerprint(compactStoredState(state))) {
    removeLegacyCopy();
    recordDiagnostic(
      AREA,
      "info",
      "The offline board cache was moved from the key-value store to the object database.",
    );
    return "migrated";
  }
  recordDiagnostic(
    AREA,
    "error",
    "The move of the offline board cache to the object database could not be verified; the key-value fallback copy was retained.",
  );
  return "fallback";
}
