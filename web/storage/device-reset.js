// "Forget this device": signs out here and erases every local copy of boards, revisions and
// settings, then reloads so the page starts as on a new device. Cloud boards are untouched.
// Timers and live updates are stopped first so no save writes into a store being deleted.
import { cloud } from "../cloud/cloud-state.js";
import { hidePopovers } from "../ui/popovers.js";
import { requestConfirmation } from "../ui/messages.js";
import { DIAGNOSTICS_KEY } from "./diagnostics.js";
import { keyValueStore } from "./fault-injection.js";
import { closeLiveDatabase, deleteDatabase, LIVE_DATABASE_NAME } from "./live-database.js";
import { STORAGE_KEY, STORAGE_UPDATED_KEY, THEME_KEY, suspendLocalWrites } from "./local-store.js";

export const REVISION_DATABASE_NAME = "tambry-revision-history";
const AUTH_PROMPT_KEY = "progress-board-auth-prompt-after";
const SHARE_TOKEN_PREFIX = "tambry-share-token:";

const resetSteps = [];

// Parts that hold timers, open handles or caches (cloud save, attachment refresh and
// clean-up, live updates, signed image addresses, the revision store) register how to stop
// or empty them; each step runs once before anything is deleted, and a failing step is skipped.
export function onDeviceReset(step) {
  resetSteps.push(step);
}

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
      key === THEME_KEY ||
      key === AUTH_PROMPT_KEY ||
      key.startsWith(SHARE_TOKEN_PREFIX) ||
      (sessionPrefix && key.startsWith(sessionPrefix)),
  );
}

export function deleteLocalRevisionDatabase() {
  return deleteDatabase(REVISION_DATABASE_NAME);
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

async function stopCloudActivity() {
  for (const step of resetSteps) {
    try {
      await step();
    } catch {
      // Stopping the rest matters more than this one.
    }
  }
  try {
    await cloud.client?.removeAllChannels?.();
  } catch {
    // Live updates end with the reload anyway.
  }
  try {
    await cloud.client?.auth?.signOut({ scope: "local" });
  } catch {
    // A failed sign-out still has its stored session removed below.
  }
}

export async function forgetThisDevice() {
  hidePopovers();
  const confirmed = await requestConfirmation(
    "Forget this device?",
    "",
    "Tambry will sign out here and erase every locally cached board and revision from this browser.",
    "",
    "Your cloud boards, Discord links and other signed-in devices will not be deleted. Sign in again later to restore the cloud copy.",
    "Forget this device",
    true,
  );
  if (!confirmed) return false;
  await suspendLocalWrites();
  await stopCloudActivity();
  await deleteLocalRevisionDatabase();
  await closeLiveDatabase();
  await deleteDatabase(LIVE_DATABASE_NAME);
  removeLocalKeys();
  globalThis.location.reload();
  return true;
}
