// Keeping the pages (tabs) of one browser in step. Each page announces its writes; a page
// with nothing unsaved takes up the newer stored copy at once, a page with edits of its own
// meets the newer copy when its write is refused and the user chooses which version to keep
// (keepThisTab, useOtherTab). A device reset in one page makes the others reload. The stores'
// own checks (the row's version counter, the key-value copy's time) guard every write, so a
// page that missed a message still never overwrites a newer copy.
import { CURRENT_SCHEMA_VERSION } from "../core/constants.js";
import { isRecord, jsonMatches } from "../core/json.js";
import { compactStoredState } from "../core/stored-state.js";
import { state } from "../model/state.js";
import { readLiveRow } from "./live-database.js";
import {
  adoptStoredWorkspace,
  followStaleWrites,
  hasUnsavedEdits,
  localStore,
  readKeyValue,
  STORAGE_KEY,
  stopForResetElsewhere,
  storedFallbackTime,
  writeLocalState,
} from "./local-store.js";
import { NOTICE, notify } from "./notices.js";
import { keepReplacedWorkspace, REPLACED } from "./recovery.js";
import { judgeStoredCopy } from "./stored-copy.js";
import { onTabMessage } from "./tab-channel.js";

function knownVersion(store) {
  return store === "fallback" ? localStore.fallbackSeenAt : localStore.version;
}

// The key-value copy as the last page to write it sent it along: the store itself reaches the
// other pages' processes a moment after the message, so reading it at once may find the old copy.
let heardFallback = null;

function fallbackCopy() {
  const version = storedFallbackTime();
  if (heardFallback && heardFallback.version >= version) {
    const verdict = judgeStoredCopy(heardFallback.data);
    return verdict.workspace ? { ...heardFallback, store: "fallback", workspace: verdict.workspace } : null;
  }
  const text = readKeyValue(STORAGE_KEY);
  const verdict = text === null ? null : judgeStoredCopy(text, { storedAsText: true });
  return verdict?.workspace
    ? { store: "fallback", version, data: JSON.parse(text), workspace: verdict.workspace }
    : null;
}

// The newest copy in one store: { store, version, data (as stored), workspace } or null when
// it cannot be used.
async function readStoredCopy(store) {
  if (store === "fallback") return fallbackCopy();
  const read = await readLiveRow();
  if (!read.ok || read.foreign) return null;
  const verdict = judgeStoredCopy(read.data);
  return verdict.workspace ? { store, version: read.version, data: read.data, workspace: verdict.workspace } : null;
}

// Whether a stored copy holds what this page shows. Which board a page shows is its own
// affair, so a copy that differs only there is no news.
function showsAlready(data) {
  if (!isRecord(data)) return false;
  const shown = compactStoredState(state, CURRENT_SCHEMA_VERSION);
  return jsonMatches({ ...data, activeBoardId: null }, { ...shown, activeBoardId: null });
}

// Makes the copy the one this page builds on; with `adopt`, also the workspace it shows.
// Returns { boardChanged } for the interface.
function takeUp(copy, adopt) {
  if (copy.store === "fallback") localStore.fallbackSeenAt = copy.version;
  else {
    localStore.version = copy.version;
    localStore.base = copy.data;
  }
  return { boardChanged: adopt && adoptStoredWorkspace(copy.workspace) };
}

async function followNewerCopy(store) {
  const edits = localStore.editCount;
  const copy = await readStoredCopy(store);
  if (!copy || copy.version <= knownVersion(store)) return;
  // An edit made while reading meets the newer copy when its write is refused.
  if (edits !== localStore.editCount || hasUnsavedEdits() || localStore.writesSuspended) return;
  const changed = !showsAlready(copy.data);
  const shown = takeUp(copy, changed);
  if (changed) notify(NOTICE.updatedFromOtherTab, shown);
}

// One read at a time; a write heard meanwhile is followed once the read is done.
let following = null;
const waiting = new Set();

function follow(store) {
  if (following) {
    waiting.add(store);
    return;
  }
  following = followNewerCopy(store)
    .catch(() => {})
    .finally(() => {
      following = null;
      const [next] = waiting;
      if (next === undefined) return;
      waiting.delete(next);
      follow(next);
    });
}

function heardWrite({ store, version, data }) {
  if (store !== "fallback" && store !== "database") return;
  if (store === "fallback" && version > (heardFallback?.version ?? 0)) heardFallback = { version, data };
  if (!(version > knownVersion(store))) return;
  const conflict = localStore.conflict;
  if (conflict) {
    // "Keep this tab" must overwrite the newest version, not the one first met.
    if (conflict.store === store) conflict.version = Math.max(conflict.version, version);
    return;
  }
  // A page with edits on their way meets the newer copy when its write is refused.
  if (hasUnsavedEdits()) return;
  follow(store);
}

let started = false;

// Called once start-up has chosen the live copy: from then on this page follows the others.
export function startTabSync() {
  if (started) return;
  started = true;
  followStaleWrites(follow);
  onTabMessage((message) => {
    if (message.type === "saved") heardWrite(message);
    // The erasing page waits for nothing: from now on this page writes nothing, and reloads
    // once the stores are gone (or at its next write, should that message never come).
    else if (message.type === "reset") localStore.resetElsewhere = true;
    else if (message.type === "reset-done") stopForResetElsewhere();
  });
}

// "Keep this tab's version": this page's workspace goes over the newer copy. Resolves to
// whether it was stored; another write in between leads to the choice again.
export function keepThisTab() {
  const conflict = localStore.conflict;
  if (!conflict) return Promise.resolve(false);
  localStore.epoch += 1;
  localStore.conflict = null;
  if (conflict.store === "fallback") localStore.fallbackSeenAt = conflict.version;
  else {
    localStore.version = conflict.version;
    localStore.base = undefined;
  }
  return writeLocalState(state, { notify: true });
}

// "Use the other tab's version": the stored copy replaces this page's workspace; nothing is
// written. Resolves to { boardChanged }, or null (the choice stays open) when the stored copy
// cannot be read.
export async function useOtherTab() {
  const conflict = localStore.conflict;
  if (!conflict) return null;
  const copy = await readStoredCopy(conflict.store);
  if (!copy || localStore.conflict !== conflict) return null;
  // This tab's version is kept on the device before the other one replaces it.
  const kept = await keepReplacedWorkspace(
    REPLACED.beforeOtherTab,
    "this tab’s boards before another tab’s version replaced them",
    compactStoredState(state, CURRENT_SCHEMA_VERSION),
    copy.data,
  );
  if (!kept || localStore.conflict !== conflict) return null;
  localStore.epoch += 1;
  localStore.conflict = null;
  localStore.editsLost = false;
  return takeUp(copy, true);
}
