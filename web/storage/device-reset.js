// Erasing this device's copy of Tambry: every locally cached board, revision and recently
// deleted card, the theme, prompts, share tokens and this project's cloud session. The
// interface asks first and stops timers and live updates before calling it, so no save writes
// into a store being deleted; cloud boards are untouched. The other pages (tabs) are told
// first, so they stop writing, and again at the end, so they reload and start as on a new
// device too.
import { DIAGNOSTICS_KEY } from "./diagnostics.js";
import { keyValueStore } from "./fault-injection.js";
import { closeLiveDatabase, deleteDatabase, LIVE_DATABASE_NAME } from "./live-database.js";
import {
  DATABASE_UPDATED_KEY,
  STORAGE_KEY,
  STORAGE_UPDATED_KEY,
  THEME_KEY,
  suspendLocalWrites,
} from "./local-store.js";
import { deleteRecentlyDeletedDatabase } from "./recently-deleted.js";
import { deleteRevisionDatabase } from "./revision-store.js";
import { postToTabs } from "./tab-channel.js";

const AUTH_PROMPT_KEY = "progress-board-auth-prompt-after";
const SHARE_TOKEN_PREFIX = "tambry-share-token:";
// The cloud version this device last held in step with, per account: kept after the boards are
// gone, it would make the empty device look like edits to upload over the cloud copy.
const SYNC_BASE_PREFIX = "tambry-cloud-sync-base:";

// The cloud client keeps its session under "sb-{project reference}-…", the reference being
// the first label of the project's host name.
export function cloudSessionKeyPrefix(projectUrl) {
  try {
    const reference = new URL(projectUrl).hostname.split(".")[0];
    return reference ? `sb-${reference}-` : "";
  } catch {
    return "";
  }
}

export function localKeysToForget(keys, projectUrl) {
  const sessionPrefix = cloudSessionKeyPrefix(projectUrl);
  return keys.filter(
    (key) =>
      key === STORAGE_KEY ||
      key === STORAGE_UPDATED_KEY ||
      key === DATABASE_UPDATED_KEY ||
      key === THEME_KEY ||
      key === AUTH_PROMPT_KEY ||
      key.startsWith(SHARE_TOKEN_PREFIX) ||
      key.startsWith(SYNC_BASE_PREFIX) ||
      (sessionPrefix && key.startsWith(sessionPrefix)),
  );
}

function removeLocalKeys() {
  const store = globalThis.localStorage;
  const keys = [];
  try {
    for (let index = 0; index < store.length; index += 1) keys.push(store.key(index));
  } catch {
    return;
  }
  const forget = localKeysToForget(keys.filter(Boolean), globalThis.WORKBENCH_CLOUD_CONFIG?.url);
  for (const key of forget) {
    try {
      keyValueStore().removeItem(key);
    } catch {
      // The reload still starts without the rest.
    }
  }
  try {
    globalThis.sessionStorage.removeItem(DIAGNOSTICS_KEY);
  } catch {
    // A session store that cannot be reached holds nothing to forget.
  }
}

// Stops every local write, waits for the queued ones, then deletes the keys and the three
// databases (live copy, revisions, recently deleted). The keys go first: a page that reloads
// meanwhile must not find the key-value copy and bring the workspace back. The caller reloads
// the page afterwards, so it starts as on a new device.
export async function eraseDeviceData() {
  postToTabs({ type: "reset" });
  await suspendLocalWrites();
  removeLocalKeys();
  await deleteRevisionDatabase();
  await deleteRecentlyDeletedDatabase();
  await closeLiveDatabase();
  await deleteDatabase(LIVE_DATABASE_NAME);
  postToTabs({ type: "reset-done" });
}
