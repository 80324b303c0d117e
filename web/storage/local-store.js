// The device copy of the workspace. The live copy lives in the object database (one row);
// when the database refuses a write, the same stored form goes to the key-value store under
// the key older versions used, and start-up picks whichever copy is newer (hydration.js).
// Writes go through one queue: each carries the snapshot of its own call and they land one at
// a time in call order, so the last requested write always leaves the last state in the store.
//
// Only a write the database committed counts as saved. The key-value copy is still written when
// the database refuses, because it is better than nothing, but the browser puts it on disk
// lazily: the user is warned until a database write lands again, and the retry below keeps
// trying (opening the database again after a disk error) so that saving resumes by itself
// within seconds of space being freed.
//
// Several pages (tabs) of one browser share these stores. Each page remembers the version of
// the stored copy its workspace builds on; a write whose base is older than the stored copy is
// refused instead of undoing the other page's work. A refused edit leaves a conflict that the
// user settles (tab-sync.js), a refused housekeeping write just takes up the newer copy.
import { CURRENT_SCHEMA_VERSION } from "../core/constants.js";
import { setOwnField } from "../core/json.js";
import { compactStoredState, safeStorageSet, WORKSPACE_FIELDS } from "../core/stored-state.js";
import { activeBoard, workspaceChangeCount, workspaceChanged } from "../model/lookups.js";
import { emptyWorkspace, state } from "../model/state.js";
import { recordDiagnostic } from "./diagnostics.js";
import { keyValueStore, noteWrite } from "./fault-injection.js";
import { isLargeWorkspace, putLargeRow } from "./large-writes.js";
import { writeLiveRow } from "./live-database.js";
import { NOTICE, notify } from "./notices.js";
import { requestBoardRevision } from "./revision-options.js";
import { judgeStoredCopy, prepareWorkspace } from "./stored-copy.js";
import { postToTabs } from "./tab-channel.js";
import { dropUndoPoint } from "./undo.js";

export const STORAGE_KEY = "progress-board-v1";
export const STORAGE_UPDATED_KEY = "progress-board-storage-updated";
// When the database last took a write, so that a start which cannot read the database can tell
// whether the key-value copy might be older than the row it cannot see.
export const DATABASE_UPDATED_KEY = "progress-board-database-updated";
export const THEME_KEY = "progress-board-theme";
export const LOCAL_SAVE_WARNING_THROTTLE_MS = 30000;
// Pauses between attempts to write the database again after it refused a write.
export const DATABASE_RETRY_DELAYS_MS = Object.freeze([250, 500, 1000, 2000]);

export const AREA = "Local persistence";

export const localStore = {
  degraded: false,
  fallbackActive: false,
  lastWarningAt: 0,
  // What the key-value copy held at script start: { present, found (usable), empty, kept, detail }.
  initialState: { present: false, found: false, empty: true, kept: null, detail: "" },
  // When the database row was last written or read, so a fallback copy written after it is
  // always stamped later even within the same millisecond.
  rowWrittenAt: 0,
  // Set by a device reset on this page: nothing may write into the stores it is deleting.
  writesSuspended: false,
  // Set when another page announced a device reset: this page reloads rather than write.
  resetElsewhere: false,
  // The stored row this page's workspace builds on: its version counter and its data as stored.
  version: 0,
  base: undefined,
  // The key-value copy's time as this page last wrote or read it.
  fallbackSeenAt: 0,
  // Edit writes queued and not landed yet, how many edits were ever queued, and whether the
  // last edit write that ended was kept by neither store.
  pendingEdits: 0,
  editCount: 0,
  editsLost: false,
  // { store: "database" | "fallback", version }: an edit was refused because another page
  // wrote first. Until the user chooses, this page's edits stay in memory only.
  conflict: null,
  // Raised by a conflict choice; writes queued before it are dropped, the choice decides.
  epoch: 0,
  // A large row start-up loaded through the storage worker: { change, rowWriter, release }. The
  // first write uses the worker's stored form if the workspace has not changed since.
  storedElsewhere: null,
  // A stored copy that could not be kept aside is never overwritten by this page.
  rowProtected: false,
  // { base }: start-up could not read the database row. It is not written until it has been
  // read and brought together with this page's workspace, which grew from `base` (the stored
  // form the page started from).
  rowUnread: null,
  fallbackProtected: false,
};

let writeQueue = Promise.resolve();
let writeSequence = 0;
let staleFollower = () => {};
let refusalFollower = () => {};

// Tab sync hears of a housekeeping write that met a newer copy in a store ("database" or
// "fallback"), so it can take that copy up.
export function followStaleWrites(follower) {
  staleFollower = follower;
}

// The database retry hears of every write the database did not take.
export function followDatabaseRefusals(follower) {
  refusalFollower = follower;
}

export function removeLegacyCopy() {
  const store = keyValueStore();
  for (const key of [STORAGE_KEY, STORAGE_UPDATED_KEY, DATABASE_UPDATED_KEY]) {
    try {
      store.removeItem(key);
    } catch {
      // A copy that cannot be removed is older than the row and loses at start-up.
    }
  }
}

export function readKeyValue(key) {
  try {
    return keyValueStore().getItem(key);
  } catch {
    return null;
  }
}

function storedTime(key) {
  const value = Number(readKeyValue(key));
  return Number.isFinite(value) && value > 0 ? value : 0;
}

export function storedFallbackTime() {
  return storedTime(STORAGE_UPDATED_KEY);
}

export function recordedDatabaseTime() {
  return storedTime(DATABASE_UPDATED_KEY);
}

// Reads the key-value copy at script start, before anything else, so the page has a workspace
// at once. A copy that cannot be used leaves the workspace empty; start-up keeps it aside.
export function loadLegacyState() {
  const text = readKeyValue(STORAGE_KEY);
  if (text === null) {
    localStore.initialState = { present: false, found: false, empty: true, kept: null, detail: "" };
    return { state: emptyWorkspace(), found: false };
  }
  const verdict = judgeStoredCopy(text, { storedAsText: true });
  localStore.initialState = {
    present: true,
    found: Boolean(verdict.workspace),
    empty: verdict.empty,
    kept: verdict.kept,
    detail: verdict.detail,
  };
  return verdict.workspace ? { state: verdict.workspace, found: true } : { state: emptyWorkspace(), found: false };
}

// Makes a prepared workspace (stored-copy.js) the live one. The `state` object itself is never
// replaced.
export function setWorkspace(workspace) {
  for (const key of Object.keys(state))
    if (!WORKSPACE_FIELDS.has(key) && !Object.hasOwn(workspace, key)) delete state[key];
  for (const key of Object.keys(workspace)) if (!WORKSPACE_FIELDS.has(key)) setOwnField(state, key, workspace[key]);
  state.schemaVersion = workspace.schemaVersion;
  state.boards = workspace.boards;
  state.activeBoardId = workspace.activeBoardId;
  workspaceChanged();
}

export function applyStateInMemory(nextState) {
  setWorkspace(prepareWorkspace(nextState).workspace);
}

// Takes up a copy another page stored. This page keeps the board it shows when that board is
// still there, and the revision lists it holds (they are not part of the stored copy). The
// undo point goes: undoing now would also take back the other page's work on that board.
// Returns whether the board shown changed.
export function adoptStoredWorkspace(workspace) {
  const revisions = new Map();
  for (const board of state.boards) if (Array.isArray(board?.revisions)) revisions.set(board.id, board.revisions);
  const shown = state.activeBoardId;
  for (const board of workspace.boards)
    if (!Array.isArray(board.revisions) && revisions.has(board.id)) board.revisions = revisions.get(board.id);
  setWorkspace({
    ...workspace,
    activeBoardId: workspace.boards.some((board) => board.id === shown) ? shown : workspace.activeBoardId,
  });
  dropUndoPoint();
  return state.activeBoardId !== shown;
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

// Another page erased this device: this page writes nothing more and the interface reloads it.
export function stopForResetElsewhere() {
  localStore.resetElsewhere = true;
  notify(NOTICE.resetElsewhere);
}

function refusal(error) {
  return { ok: false, quota: false, error };
}

function writeFallback(snapshot, edit) {
  const storedAt = storedFallbackTime();
  if (storedAt > localStore.fallbackSeenAt) {
    // Another page wrote the key-value copy since this page last read or wrote it.
    if (edit) localStore.conflict = { store: "fallback", version: storedAt };
    return { ok: false, stale: true };
  }
  if (localStore.fallbackProtected)
    return refusal(new DOMException("The key-value copy is kept for recovery.", "InvalidStateError"));
  const store = keyValueStore();
  let text;
  try {
    text = JSON.stringify(snapshot);
  } catch (error) {
    return refusal(error);
  }
  const written = safeStorageSet(store, STORAGE_KEY, text);
  if (!written.ok) return written;
  const stamp = Math.max(Date.now(), localStore.rowWrittenAt + 1, storedAt + 1);
  // Without its time the copy would lose to an older database row at the next start, so a
  // copy whose time cannot be kept does not count as kept.
  const timed = safeStorageSet(store, STORAGE_UPDATED_KEY, String(stamp));
  if (timed.ok) localStore.fallbackSeenAt = stamp;
  return timed;
}

function landedInDatabase(database, snapshot) {
  localStore.version = database.version;
  // A row put elsewhere holds more than the snapshot; without a base a newer row is a conflict.
  localStore.base = snapshot.partial ? undefined : snapshot;
  localStore.rowWrittenAt = Date.parse(database.updatedAt) || Date.now();
  // Only a key-value copy can be mistaken for the newer one; without one there is nothing to note.
  if (storedFallbackTime() > 0) safeStorageSet(keyValueStore(), DATABASE_UPDATED_KEY, String(localStore.rowWrittenAt));
  if (localStore.fallbackActive)
    recordDiagnostic(AREA, "info", "The object database accepts writes again; the offline board cache is kept there.");
  postToTabs({ type: "saved", store: "database", version: database.version });
}

function landedInFallback(snapshot) {
  if (!localStore.fallbackActive)
    recordDiagnostic(
      AREA,
      "error",
      "The object database is unavailable; the offline board cache is kept in the smaller key-value fallback.",
    );
  // The copy goes along: the key-value store reaches the other pages a moment later.
  postToTabs({ type: "saved", store: "fallback", version: localStore.fallbackSeenAt, data: snapshot });
  notify(NOTICE.temporaryCopyOnly);
}

// Resolves a write to where it was kept: "database" (saved), "fallback" (a temporary copy only).
function landed(store) {
  localStore.editsLost = false;
  const wasUnsaved = localStore.degraded || localStore.fallbackActive;
  if (localStore.degraded) recordDiagnostic(AREA, "info", "Offline board cache recovered.");
  localStore.fallbackActive = store === "fallback";
  localStore.degraded = false;
  if (store === "database" && wasUnsaved) notify(NOTICE.localSaveRecovered);
  return store;
}

function refusedAsStale(job, store) {
  if (job.edit) notify(NOTICE.tabConflict);
  else staleFollower(store);
  noteWrite({
    sequence: job.sequence,
    store: "none",
    ok: false,
    stale: true,
    snapshot: job.snapshot,
    retry: job.retry,
  });
  return false;
}

async function performWrite(job) {
  const { snapshot, edit, sequence } = job;
  if (job.epoch !== localStore.epoch || localStore.writesSuspended) return false;
  if (localStore.resetElsewhere) {
    stopForResetElsewhere();
    return false;
  }
  if (localStore.conflict && edit) return refusedAsStale(job, localStore.conflict.store);
  const database = localStore.rowProtected
    ? refusal(new DOMException("The database row is kept for recovery.", "InvalidStateError"))
    : localStore.rowUnread
      ? refusal(new DOMException("The database row could not be read and is left unchanged.", "InvalidStateError"))
      : await writeLiveRow(
          snapshot,
          {
            baseVersion: localStore.version,
            base: localStore.base,
            strict: job.strict,
            notBefore: localStore.fallbackSeenAt + 1,
          },
          job.rowWriter?.put || (job.large ? putLargeRow : undefined),
        );
  if (database.ok) {
    landedInDatabase(database, snapshot);
    noteWrite({ sequence, store: "database", ok: true, snapshot, retry: job.retry });
    return landed("database");
  }
  if (database.removed) {
    stopForResetElsewhere();
    return false;
  }
  if (database.stale) {
    if (edit) localStore.conflict = { store: "database", version: database.storedVersion };
    return refusedAsStale(job, "database");
  }
  refusalFollower();
  const fallback = writeFallback(job.rowWriter ? job.rowWriter.complete(snapshot) : snapshot, edit);
  if (fallback.stale) return refusedAsStale(job, "fallback");
  if (fallback.ok) {
    landedInFallback(snapshot);
    noteWrite({ sequence, store: "fallback", ok: true, snapshot, retry: job.retry });
    return landed("fallback");
  }
  const failure = fallback.error ? fallback : database;
  localStore.degraded = true;
  if (edit) localStore.editsLost = true;
  if (job.notify) reportLocalPersistenceFailure(failure);
  else recordDiagnostic(AREA, "error", `Offline board cache write failed: ${failureCause(failure, false)}.`);
  noteWrite({ sequence, store: "none", ok: false, snapshot, retry: job.retry });
  return false;
}

// Queues a write of `source` (by default the workspace). Resolves to where this write was kept:
// "database" (saved), "fallback" (the key-value copy only, which is not called saved) or false.
// Options: `notify` (default true) warns the user when neither store
// keeps it; `edit` (default true) says the write carries the user's changes, so a newer copy
// stored by another page makes it a conflict rather than a write to drop; `retry` says it writes
// again what a refused write held, so it counts as no new edit; `strict` waits until
// the database has the row on disk. `rowWriter` ({ boardIds, put, complete }) holds the stored
// form of large boards elsewhere (an import's, in its worker): the snapshot leaves those
// boards out, `put` writes the row with it, and `complete(snapshot)` gives the whole stored form
// for the key-value copy when the database refuses. A large workspace's row is otherwise written
// by the storage worker of large-writes.js.
export function writeLocalState(source = state, options = {}) {
  const elsewhere = localStore.storedElsewhere;
  localStore.storedElsewhere = null;
  const unchanged = elsewhere && source === state && elsewhere.change === workspaceChangeCount();
  const job = {
    notify: options.notify !== false,
    edit: options.edit !== false,
    retry: Boolean(options.retry),
    strict: Boolean(options.strict),
    epoch: localStore.epoch,
    rowWriter: options.rowWriter || (unchanged ? elsewhere.rowWriter : null),
  };
  job.large = !job.rowWriter && isLargeWorkspace(source);
  // The worker goes once this write, the only one that may use it, has ended.
  const release = () => elsewhere?.release();
  if (!unchanged) release();
  if (localStore.writesSuspended) {
    release();
    return Promise.resolve(false);
  }
  try {
    job.snapshot = job.rowWriter
      ? partialSnapshot(source, job.rowWriter.boardIds)
      : compactStoredState(source, CURRENT_SCHEMA_VERSION);
  } catch (error) {
    if (job.notify) reportLocalPersistenceFailure({ quota: false, error });
    else recordDiagnostic(AREA, "error", "Offline board cache serialization failed.");
    release();
    return Promise.resolve(false);
  }
  writeSequence += 1;
  job.sequence = writeSequence;
  if (job.edit) localStore.pendingEdits += 1;
  if (job.edit && !job.retry) localStore.editCount += 1;
  const write = writeQueue.then(() => performWrite(job));
  writeQueue = write.catch(() => false);
  return write
    .catch((error) => {
      recordDiagnostic(
        AREA,
        "error",
        `Offline board cache write failed: browser storage error (${error?.name || "unknown"}).`,
      );
      return false;
    })
    .finally(() => {
      if (job.edit) localStore.pendingEdits -= 1;
      if (unchanged) release();
    });
}

function partialSnapshot(source, boardIds) {
  const snapshot = compactStoredState(
    { ...source, boards: source.boards.filter((board) => !boardIds.includes(board?.id)) },
    CURRENT_SCHEMA_VERSION,
  );
  Object.defineProperty(snapshot, "partial", { value: true });
  return snapshot;
}

// Edits this page made that are not in the store: queued, kept by neither store, or refused
// because another page wrote first.
export function hasUnsavedEdits() {
  return localStore.pendingEdits > 0 || localStore.editsLost || localStore.conflict !== null;
}

// Edits that closing the page could lose: unsaved ones, and those only the key-value copy holds.
export function hasUnconfirmedEdits() {
  return hasUnsavedEdits() || localStore.fallbackActive || localStore.degraded;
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
  const written = writeLocalState(state, { notify: true });
  // The cloud sync counts the edit and schedules its own save.
  notify(NOTICE.workspaceSaved);
  return written;
}
