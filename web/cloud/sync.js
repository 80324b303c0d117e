// The cloud copy of the workspace: the debounced save with its compare-and-swap on the row's
// `updated_at`, loading at sign-in and on realtime notices, the conflict choice and the retry
// while the service cannot be reached. Saves run one at a time, so two saves of this page never
// race each other into a false conflict.
import { revisionFingerprint } from "../core/stored-state.js";
import { activeBoard } from "../model/lookups.js";
import { emptyWorkspace, state } from "../model/state.js";
import { safeStorageSet } from "../core/stored-state.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { keyValueStore } from "../storage/fault-injection.js";
import { readKeyValue, replaceState } from "../storage/local-store.js";
import { keepReplacedWorkspace, REPLACED } from "../storage/recovery.js";
import { readSyncBaseCopy } from "../storage/sync-base-store.js";
import { ensureDailyWorkspaceBackup } from "./backups.js";
import { sameContent } from "../core/workspace-merge.js";
import { CLOUD_COPY_MESSAGES, judgeCloudCopy } from "./cloud-copy.js";
import { cloudPresenter } from "./cloud-presenter.js";
import { runCloudHooks } from "./cloud-hooks.js";
import { cloud, hasCloudUser } from "./cloud-state.js";
import { isOwnOrHeldVersion, rememberOwnWrite } from "./own-writes.js";
import { startRealtimeSync } from "./realtime.js";
import { mergeCloudRevisions, saveRevisionHistory, seedRevisionSync } from "./revision-sync.js";
import {
  adoptMerged,
  LOCAL,
  mergedMessage,
  mergeWithCloud,
  REMOTE,
  rememberSyncBase,
  settleConflict,
  storedWorkspace,
} from "./sync-merge.js";
import { offlineText, setSyncStatus, updateAccountUi } from "./sync-status.js";

export const SAVE_DEBOUNCE_MS = 1800;
export const REFRESH_DELAY_MS = 300;
const RETRY_DELAYS_MS = [2000, 4000, 8000, 15000, 30000];
const SESSION_ENDED =
  "Your cloud session has ended. Sign in again; this device’s changes are kept and will sync after you sign in.";

let saveChain = Promise.resolve();
let saveRunning = false;
let retryTimer = null;
let retryCount = 0;
// Set while the cloud row holds something this page must not write over (no workspace, a
// newer schema); only the user's explicit choice ("Save to cloud now") clears it.
let blockedMessage = "";

export { storedWorkspace };

function fingerprintOf(data) {
  return revisionFingerprint(JSON.stringify(data));
}

// How often one save merges with a row that changed again before the merged copy went up.
const MERGE_ATTEMPTS = 3;
const NOT_KEPT =
  "The version you did not choose could not be kept on this device, so nothing was replaced. Free some space or export your boards, then choose again.";

// A request that never reached the service: the library reports it without a database code.
function isUnreachable(error, status) {
  if (!error || error.code) return false;
  return status === 0 || !status || /fetch|network|load failed/i.test(String(error.message || ""));
}

function isSessionEnded(error, status) {
  return status === 401 || error?.code === "PGRST301" || /jwt/i.test(String(error?.message || ""));
}

// The cloud version this device last held in step with, per account, kept across restarts: a
// page that starts with edits the cloud never got must not lose them to the cloud copy.
function syncBaseKey() {
  return `tambry-cloud-sync-base:${cloud.user.id}`;
}

function readSyncBase() {
  try {
    const base = JSON.parse(readKeyValue(syncBaseKey()) || "null");
    return typeof base?.updatedAt === "string" && typeof base?.fingerprint === "string" ? base : null;
  } catch {
    return null;
  }
}

function writeSyncBase() {
  if (!cloud.user || !cloud.lastCloudUpdatedAt) return;
  safeStorageSet(
    keyValueStore(),
    syncBaseKey(),
    JSON.stringify({ updatedAt: cloud.lastCloudUpdatedAt, fingerprint: cloud.lastCloudFingerprint }),
  );
}

// The record of the last synced version counts only while the device still holds that
// version's copy beside its workspace. A store the browser discarded, or a device reset that
// left the record behind, must not make the device's workspace look like edits to upload over
// the cloud copy: the cloud copy is then taken up, with the device's workspace kept aside.
async function syncBaseStillHeld(base) {
  if (!base) return null;
  const copy = await readSyncBaseCopy(cloud.user.id);
  return copy && Date.parse(copy.updatedAt) === Date.parse(base.updatedAt) ? base : null;
}

export function scheduleCloudSave() {
  if (!hasCloudUser() || !cloud.ready) return;
  clearTimeout(cloud.saveTimer);
  if (globalThis.navigator?.onLine !== false) setSyncStatus("syncing", "Saving");
  cloud.saveTimer = setTimeout(() => {
    cloud.saveTimer = null;
    saveCloudState();
  }, SAVE_DEBOUNCE_MS);
}

function scheduleRetry() {
  clearTimeout(retryTimer);
  const delay = RETRY_DELAYS_MS[Math.min(retryCount, RETRY_DELAYS_MS.length - 1)];
  retryCount += 1;
  retryTimer = setTimeout(() => {
    retryTimer = null;
    if (hasCloudUser()) saveCloudState({ silent: true });
  }, delay);
}

export function cancelCloudSaves() {
  clearTimeout(cloud.saveTimer);
  cloud.saveTimer = null;
  clearTimeout(retryTimer);
  retryTimer = null;
}

// A refused token while the account still has a session: the session is refreshed and the save
// tried again after the usual pause, a few times, before the user is asked to sign in again.
const SESSION_RETRIES = 2;
let sessionRetries = 0;

async function recoverSession(message) {
  if (sessionRetries < SESSION_RETRIES) {
    sessionRetries += 1;
    let refreshed = false;
    try {
      const { data, error } = await cloud.client.auth.refreshSession();
      refreshed = !error && Boolean(data?.session);
    } catch {
      // No answer from the sign-in service: the session cannot be renewed now.
    }
    if (refreshed && hasCloudUser()) {
      recordDiagnostic(
        "Cloud sync",
        "info",
        "The service refused the session; it was refreshed and the save will be tried again.",
      );
      scheduleRetry();
      return;
    }
  }
  setSyncStatus("error", "Sync error");
  recordDiagnostic("Cloud sync", "error", message);
  updateAccountUi(message);
}

function reportSaveFailure(error, status) {
  if (isUnreachable(error, status)) {
    setSyncStatus("error", offlineText());
    recordDiagnostic("Cloud sync", "error", error.message || "The cloud could not be reached.");
    updateAccountUi(
      "Tambry cannot reach the cloud right now. Your changes are kept on this device and will sync when it returns.",
    );
    scheduleRetry();
    return;
  }
  if (isSessionEnded(error, status)) {
    recoverSession(SESSION_ENDED);
    return;
  }
  const message = error?.message || "Cloud sync failed.";
  setSyncStatus("error", "Sync error");
  recordDiagnostic("Cloud sync", "error", message);
  updateAccountUi(message);
}

// Writes the workspace row. { ok } | { ok: false, error, status } | { conflict: true }.
async function writeWorkspaceRow(data) {
  const userId = cloud.user.id;
  const table = cloud.client.from("board_states");
  cloud.lastCloudWriteAt = Date.now();
  const updatedAt = new Date().toISOString();
  if (!cloud.lastCloudUpdatedAt) {
    const {
      data: row,
      error,
      status,
    } = await table
      .upsert({ user_id: userId, data, updated_at: updatedAt }, { onConflict: "user_id" })
      .select("updated_at")
      .single();
    if (error) return { ok: false, error, status };
    cloud.lastCloudUpdatedAt = row.updated_at;
    rememberOwnWrite(row.updated_at);
    return { ok: true };
  }
  const {
    data: rows,
    error,
    status,
  } = await table
    .update({ data, updated_at: updatedAt })
    .eq("user_id", userId)
    .eq("updated_at", cloud.lastCloudUpdatedAt)
    .select("updated_at");
  if (error) return { ok: false, error, status };
  if (rows.length) {
    cloud.lastCloudUpdatedAt = rows[0].updated_at;
    rememberOwnWrite(rows[0].updated_at);
    return { ok: true };
  }
  const remote = await cloud.client.from("board_states").select("data,updated_at").eq("user_id", userId).maybeSingle();
  if (remote.error) return { ok: false, error: remote.error, status: remote.status };
  // The row already holds exactly this workspace: an earlier write of this page whose answer
  // was lost (the connection dropped after the commit). Nothing to choose between.
  if (remote.data && sameContent(remote.data.data, data)) {
    cloud.lastCloudUpdatedAt = remote.data.updated_at;
    rememberOwnWrite(remote.data.updated_at);
    return { ok: true };
  }
  return { conflict: true, remote: { data: remote.data?.data ?? null, updated_at: remote.data?.updated_at ?? "" } };
}

// Another device wrote since this one last held the row: merge, or leave the choice to the
// user. Resolves to { data, kept } to write next, or null when the dialog is open.
async function meetRemoteChange(remote, attempt) {
  const held = cloud.lastCloudUpdatedAt;
  const outcome = attempt < MERGE_ATTEMPTS ? await mergeWithCloud(remote, held) : { whole: true };
  if (outcome.merged) {
    // The page now holds the other device's version plus its own changes: that version is
    // the base of any merge to come.
    cloud.lastCloudUpdatedAt = remote.updated_at;
    rememberSyncBase(remote.updated_at, JSON.stringify(remote.data));
    cloudPresenter.render();
    return { data: storedWorkspace(), kept: outcome.kept };
  }
  cloud.conflictSnapshot = {
    remote: remote.data,
    remoteUpdatedAt: remote.updated_at,
    base: outcome.base ?? null,
    conflicts: outcome.conflicts ?? [],
  };
  setSyncStatus("error", "Review conflict");
  cloudPresenter.openSyncConflictDialog();
  return null;
}

async function runSave({ silent }) {
  if (!hasCloudUser()) return false;
  if (blockedMessage) {
    setSyncStatus("error", "Sync error");
    updateAccountUi(blockedMessage);
    return false;
  }
  clearTimeout(cloud.saveTimer);
  cloud.saveTimer = null;
  const revisionAtStart = cloud.revision;
  if (!silent) setSyncStatus("syncing", "Saving");
  seedRevisionSync();
  let data = storedWorkspace();
  let text = JSON.stringify(data);
  let fingerprint = revisionFingerprint(text);
  let mergedKept = null;
  if (fingerprint !== cloud.lastCloudFingerprint) {
    for (let attempt = 0; ; attempt += 1) {
      const written = await writeWorkspaceRow(data);
      if (written.ok) break;
      if (!written.conflict) {
        reportSaveFailure(written.error, written.status);
        return false;
      }
      const next = await meetRemoteChange(written.remote, attempt);
      if (!next) return false;
      data = next.data;
      text = JSON.stringify(data);
      fingerprint = revisionFingerprint(text);
      mergedKept = next.kept;
    }
    rememberSyncBase(cloud.lastCloudUpdatedAt, text);
  }
  cloud.lastCloudFingerprint = fingerprint;
  writeSyncBase();
  if (mergedKept) cloudPresenter.toast(mergedMessage(mergedKept));
  // Edits made while this save waited are still waiting.
  cloud.pendingEdits = Math.max(0, cloud.revision - revisionAtStart);
  const history = await saveRevisionHistory();
  if (!history.ok) {
    const message = history.error?.message || "Could not save board history.";
    if (isUnreachable(history.error)) {
      reportSaveFailure(history.error);
      return false;
    }
    setSyncStatus("error", "Sync error");
    recordDiagnostic("Revision sync", "error", message);
    updateAccountUi(message);
    return false;
  }
  clearTimeout(retryTimer);
  retryTimer = null;
  retryCount = 0;
  sessionRetries = 0;
  cloud.ready = true;
  setSyncStatus("synced", "Synced");
  updateAccountUi();
  ensureDailyWorkspaceBackup();
  runCloudHooks("cloudSaved", { updatedAt: cloud.lastCloudUpdatedAt });
  if (cloud.revision !== revisionAtStart) scheduleCloudSave();
  return true;
}

// True when the cloud holds the current workspace and history.
export function saveCloudState({ silent = false } = {}) {
  const run = saveChain.then(async () => {
    saveRunning = true;
    try {
      return await runSave({ silent });
    } catch (error) {
      reportSaveFailure(error);
      return false;
    } finally {
      saveRunning = false;
    }
  });
  saveChain = run.catch(() => false);
  return run;
}

// "Save to cloud now": the user's explicit word, so a cloud copy this page refused to load is
// replaced by this device's workspace through an unconditional write.
export function saveCloudStateNow() {
  sessionRetries = 0;
  if (blockedMessage) {
    blockedMessage = "";
    cloud.lastCloudUpdatedAt = "";
    cloud.lastCloudFingerprint = "";
  }
  return saveCloudState();
}

function rawCardIds() {
  const ids = new Set();
  for (const board of state.boards)
    for (const card of board.triage?.find((stage) => stage.id === "raw")?.cards || []) ids.add(String(card.id));
  return ids;
}

function announceRemoteBugs(knownIds) {
  const arrived = [];
  for (const board of state.boards)
    for (const card of board.triage?.find((stage) => stage.id === "raw")?.cards || [])
      if (!knownIds.has(String(card.id)))
        arrived.push({ id: String(card.id), title: card.title || "New bug report", boardName: board.name || "Tambry" });
  if (arrived.length) globalThis.dispatchEvent?.(new CustomEvent("tambry:remote-bugs", { detail: arrived }));
}

// Before a cloud copy replaces the device's boards (at sign-in, or when another device saved),
// the device's workspace is kept aside. Resolves { kept, needed }: `needed` is false when the
// device holds no boards or the same ones, so nothing is lost either way.
async function keepDeviceWorkspace(cloudData, quiet) {
  const device = storedWorkspace();
  if (!device.boards.length || sameContent(device.boards, cloudData.boards)) return { kept: false, needed: false };
  const kept = await keepReplacedWorkspace(
    quiet ? REPLACED.replacedByCloud : REPLACED.beforeCloud,
    quiet
      ? "this device’s boards before another device’s saved version replaced them"
      : "this device’s boards before a cloud copy replaced them at sign-in",
    device,
  );
  return { kept, needed: true };
}

export function startCloudRealtime() {
  startRealtimeSync({ workspaceChanged: scheduleRealtimeRefresh, revisionsChanged: revisionsChangedRemotely });
}

// A load that left the sync ready: the features follow it, then live updates start.
function finishReadyLoad(result, quiet) {
  runCloudHooks("cloudLoaded", { loaded: Boolean(result.loaded), quiet });
  startCloudRealtime();
  return result;
}

// Takes up the user's cloud copy. quiet: a realtime refresh (no "Loading" status, new raw
// reports announced). Resolves { loaded, keptDeviceCopy }.
export async function loadCloudState({ quiet = false } = {}) {
  if (!hasCloudUser()) return { loaded: false };
  const revisionAtStart = cloud.revision;
  const knownRaw = quiet ? rawCardIds() : null;
  if (!quiet) {
    setSyncStatus("syncing", "Loading");
    updateAccountUi("Loading your boards from the cloud...");
  }
  const {
    data: row,
    error,
    status,
  } = await cloud.client.from("board_states").select("data,updated_at").eq("user_id", cloud.user.id).maybeSingle();
  if (error) {
    const message = isSessionEnded(error, status) ? SESSION_ENDED : error.message;
    cloud.ready = false;
    setSyncStatus("error", "Setup needed");
    recordDiagnostic("Cloud load", "error", message);
    updateAccountUi(message);
    return { loaded: false };
  }
  if (cloud.revision !== revisionAtStart) {
    cloud.ready = true;
    recordDiagnostic(
      "Cloud load",
      "info",
      "A local edit occurred during cloud loading; the local state was kept and queued for sync.",
    );
    // The device's version goes over the cloud's, which is kept here first.
    if (row?.data && judgeCloudCopy(row.data).verdict === "workspace")
      await keepReplacedWorkspace(
        REPLACED.cloudOverwritten,
        "the cloud’s boards before this device’s version was saved over them",
        row.data,
        storedWorkspace(),
      );
    await saveCloudState({ silent: true });
    return finishReadyLoad({ loaded: false }, quiet);
  }
  const judged = judgeCloudCopy(row?.data);
  if (row && (judged.verdict === "not-workspace" || judged.verdict === "newer")) {
    blockedMessage = CLOUD_COPY_MESSAGES[judged.verdict];
    cloud.ready = false;
    setSyncStatus("error", "Sync error");
    recordDiagnostic("Cloud load", "error", blockedMessage);
    updateAccountUi(blockedMessage);
    return { loaded: false, message: blockedMessage };
  }
  blockedMessage = "";
  if (!row || judged.verdict === "none") {
    cloud.ready = true;
    cloud.lastCloudUpdatedAt = row?.updated_at || "";
    const saved = await saveCloudState({ silent: true });
    if (saved) cloudPresenter.toast("Local boards saved to your cloud account");
    return finishReadyLoad({ loaded: false }, quiet);
  }
  // This device stopped with edits the cloud never got (it was offline, or closed before the
  // save): they go up over the version it last saw. When another device wrote since, that
  // write meets the newer row and the two are merged, or the user chooses.
  const base = quiet ? null : await syncBaseStillHeld(readSyncBase());
  if (base && base.fingerprint !== fingerprintOf(storedWorkspace())) {
    cloud.ready = true;
    cloud.lastCloudUpdatedAt = base.updatedAt;
    cloud.lastCloudFingerprint = "";
    await saveCloudState({ silent: true });
    return finishReadyLoad({ loaded: false }, quiet);
  }
  const deviceCopy = await keepDeviceWorkspace(row.data, quiet);
  const keptDeviceCopy = deviceCopy.kept;
  // Another device's version replaces nothing here that could not be kept first; this
  // device's next save then meets that version and merges with it instead.
  if (quiet && deviceCopy.needed && !deviceCopy.kept) return { loaded: false };
  // Keeping the copy aside waited; an edit made meanwhile wins as it does during the read.
  if (cloud.revision !== revisionAtStart) {
    cloud.ready = true;
    await saveCloudState({ silent: true });
    return finishReadyLoad({ loaded: false }, quiet);
  }
  const legacyRevisions = row.data.boards.some((board) => Array.isArray(board?.revisions) && board.revisions.length);
  replaceState(row.data);
  // The cloud copy is what this device holds now: nothing of its own waits to go up.
  cloud.pendingEdits = 0;
  cloud.lastCloudUpdatedAt = row.updated_at || "";
  cloud.lastCloudFingerprint = fingerprintOf(storedWorkspace());
  rememberSyncBase(cloud.lastCloudUpdatedAt, JSON.stringify(row.data));
  writeSyncBase();
  if (legacyRevisions)
    for (const board of state.boards) for (const entry of board.revisions || []) cloud.revisionDirtyIds.add(entry.id);
  mergeCloudRevisions(activeBoard()).then(({ ok }) => {
    if (!ok) cloudPresenter.toast("Could not load cloud history; using this device’s saved history", { error: true });
  });
  cloudPresenter.render();
  if (knownRaw) announceRemoteBugs(knownRaw);
  cloud.ready = true;
  if (judged.old || legacyRevisions) {
    // The copy in memory is the migrated one; the row still holds the old form and must be
    // written, so the fingerprint must not say it is already there.
    cloud.lastCloudFingerprint = "";
    await saveCloudState({ silent: true });
  }
  finishReadyLoad({ loaded: true }, quiet);
  if (cloud.syncStatus.kind !== "error") setSyncStatus("synced", "Synced");
  updateAccountUi();
  return { loaded: true, keptDeviceCopy };
}

// A notice that the row changed. This page's own writes come back as notices too; they are told
// apart by the version they name, judged when the refresh is due, since a notice can arrive
// before the answer to the write that caused it. Every notice of another device's write is
// reloaded, however soon after this page's own write it comes.
let noticesWaiting = [];

export function scheduleRealtimeRefresh(payload) {
  if (!hasCloudUser()) return;
  noticesWaiting.push(payload);
  clearTimeout(cloud.realtimeRefreshTimer);
  cloud.realtimeRefreshTimer = setTimeout(refreshFromNotices, REFRESH_DELAY_MS);
}

async function refreshFromNotices() {
  cloud.realtimeRefreshTimer = null;
  // Unsaved edits here go up first (and meet the conflict check); a stale copy is never loaded
  // over them, also when their save failed: the next save meets the other device's version.
  if (cloud.pendingEdits > 0 && !cloud.saveTimer && !saveRunning) {
    noticesWaiting = [];
    return;
  }
  if (cloud.saveTimer || saveRunning || cloud.conflictSnapshot) {
    cloud.realtimeRefreshTimer = setTimeout(refreshFromNotices, REFRESH_DELAY_MS);
    return;
  }
  const notices = noticesWaiting;
  noticesWaiting = [];
  if (!hasCloudUser() || notices.every((notice) => isOwnOrHeldVersion(notice, cloud.lastCloudUpdatedAt))) return;
  const { loaded } = await loadCloudState({ quiet: true });
  if (loaded) cloudPresenter.toast("Updated from another device");
}

function revisionsChangedRemotely(boardId) {
  if (activeBoard()?.id === boardId) mergeCloudRevisions(activeBoard());
}

// The choice in the conflict dialog. With a base, both sides' other changes are merged and
// the choice settles only the fields both changed; without one, it picks a whole version. The
// version not chosen is kept on this device first; when it cannot be, nothing is replaced.
export async function resolveSyncConflict(choice) {
  const conflict = cloud.conflictSnapshot;
  if (!conflict || cloud.conflictResolving) return false;
  cloud.conflictResolving = true;
  try {
    const useCloud = choice === "cloud";
    if (useCloud) {
      const judged = judgeCloudCopy(conflict.remote);
      if (judged.verdict === "not-workspace" || judged.verdict === "newer") {
        cloudPresenter.toast(CLOUD_COPY_MESSAGES[judged.verdict], { error: true });
        return false;
      }
    }
    const device = storedWorkspace();
    const keptOk = useCloud
      ? await keepReplacedWorkspace(
          REPLACED.deviceNotChosen,
          "this device’s version, not chosen in a sync conflict",
          device,
        )
      : conflict.remote === null ||
        (await keepReplacedWorkspace(
          REPLACED.cloudNotChosen,
          "the cloud’s version, not chosen in a sync conflict",
          conflict.remote,
        ));
    if (!keptOk) {
      cloudPresenter.toast(NOT_KEPT, { error: true });
      return false;
    }
    cloud.conflictSnapshot = null;
    cloudPresenter.closeSyncConflictDialog();
    cloud.lastCloudUpdatedAt = conflict.remoteUpdatedAt;
    if (conflict.base) {
      adoptMerged(settleConflict(conflict, useCloud ? REMOTE : LOCAL));
      rememberSyncBase(conflict.remoteUpdatedAt, JSON.stringify(conflict.remote));
      cloud.lastCloudFingerprint = "";
      cloudPresenter.render();
      const saved = await saveCloudState({ silent: true });
      if (saved) cloudPresenter.toast(useCloud ? "Cloud version kept" : "This device’s version kept");
    } else if (useCloud) {
      replaceState(conflict.remote ?? emptyWorkspace());
      cloud.lastCloudFingerprint = fingerprintOf(storedWorkspace());
      cloud.pendingEdits = 0;
      if (conflict.remote) rememberSyncBase(conflict.remoteUpdatedAt, JSON.stringify(conflict.remote));
      writeSyncBase();
      cloudPresenter.render();
      setSyncStatus("synced", "Synced");
      cloudPresenter.toast("Cloud version kept");
    } else {
      cloud.lastCloudFingerprint = "";
      const saved = await saveCloudState({ silent: true });
      if (saved) cloudPresenter.toast("This device’s version kept");
    }
    return true;
  } finally {
    cloud.conflictResolving = false;
  }
}

// Replaces the workspace with another version (a backup, a kept copy) and makes it the cloud
// copy; the workspace it replaces is kept on this device first. Resolves to
// { replaced, saved }; nothing is replaced when the current workspace could not be kept.
export async function restoreWorkspace(data, { detail = "this device’s boards before a restore replaced them" } = {}) {
  if (!(await keepReplacedWorkspace(REPLACED.beforeRestore, detail, storedWorkspace(), data)))
    return { replaced: false, saved: false };
  replaceState(data);
  cloud.lastCloudFingerprint = "";
  cloudPresenter.render();
  return { replaced: true, saved: hasCloudUser() ? await saveCloudState({ silent: true }) : false };
}

// The network came back: what waited goes up now.
export function retryAfterReconnect() {
  if (hasCloudUser() && (cloud.ready || cloud.pendingEdits)) {
    retryCount = 0;
    saveCloudState();
  }
}
