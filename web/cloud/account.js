// Account state, the sync indicator's state and start-up of the cloud client. Nothing here
// draws: the indicator and the account line follow the notices this module sends.
import { recordDiagnostic } from "../storage/diagnostics.js";
import { NOTICE, notify, onNotice } from "../storage/notices.js";
import { cloud, isSignedIn } from "./cloud-state.js";

const SIGNED_OUT_MESSAGE = "Sign in to keep this board available on every device.";
const SIGNED_IN_MESSAGE = "Your boards are cached locally and saved to your private cloud account.";
const CANNOT_START_MESSAGE = "Cloud sync could not start. Local saving is still working.";

export function setSyncStatus(kind, text) {
  const changed = cloud.syncStatus.kind !== kind || cloud.syncStatus.text !== text;
  cloud.syncStatus = { kind, text };
  notify(NOTICE.syncStatusChanged, { kind, text });
  if (changed) recordDiagnostic("Cloud sync", kind === "error" ? "error" : "info", text);
}

export function updateAccountUi(message) {
  const fallback = isSignedIn() ? SIGNED_IN_MESSAGE : SIGNED_OUT_MESSAGE;
  notify(NOTICE.accountChanged, { message: message || fallback });
}

// Every saved edit waits for the cloud: it is counted, and offline the indicator says how many
// are waiting.
export function wireCloudEditCounter() {
  onNotice(NOTICE.workspaceSaved, () => {
    cloud.revision += 1;
    cloud.pendingEdits += 1;
    if (globalThis.navigator?.onLine === false) setSyncStatus("error", `Offline · ${cloud.pendingEdits} waiting`);
  });
}

export function reportConnectionLost() {
  setSyncStatus("error", cloud.pendingEdits ? `Offline · ${cloud.pendingEdits} waiting` : "Offline");
}

export async function initializeCloud() {
  const config = globalThis.WORKBENCH_CLOUD_CONFIG;
  const library = globalThis.supabase;
  if (!library || typeof library.createClient !== "function" || !config?.url || !config?.publishableKey) {
    setSyncStatus("error", "Offline");
    recordDiagnostic("Cloud setup", "error", "Cloud sync could not start.");
    updateAccountUi(CANNOT_START_MESSAGE);
    return;
  }
  if (!cloud.client) {
    cloud.client = library.createClient(config.url, config.publishableKey, {
      auth: { persistSession: true, autoRefreshToken: true, detectSessionInUrl: true },
    });
  }
  const { data, error } = await cloud.client.auth.getSession();
  if (error) {
    setSyncStatus("error", "Sync error");
    recordDiagnostic("Cloud account", "error", error.message);
    updateAccountUi(error.message);
    return;
  }
  if (!data?.session?.user) {
    cloud.user = null;
    cloud.ready = false;
    setSyncStatus("local", "Sign in");
    updateAccountUi();
  }
}

// Before this device's data is erased: live updates end and the session is signed out here.
export async function stopCloudActivity() {
  try {
    await cloud.client?.removeAllChannels?.();
  } catch {
    // Live updates end with the reload anyway.
  }
  try {
    await cloud.client?.auth?.signOut({ scope: "local" });
  } catch {
    // A failed sign-out still has its stored session removed with the other local keys.
  }
}
