// Account display, the sync indicator and start-up of the cloud client.
import { recordDiagnostic } from "../storage/diagnostics.js";
import { byId } from "../ui/dom.js";
import { cloud, isSignedIn } from "./cloud-state.js";

const SIGNED_OUT_MESSAGE = "Sign in to keep this board available on every device.";
const SIGNED_IN_MESSAGE = "Your boards are cached locally and saved to your private cloud account.";
const CANNOT_START_MESSAGE = "Cloud sync could not start. Local saving is still working.";

export function setSyncStatus(kind, text) {
  const button = byId("syncStatusButton");
  const changed = cloud.syncStatus.kind !== kind || cloud.syncStatus.text !== text;
  cloud.syncStatus = { kind, text };
  button.dataset.status = kind;
  button.title = `Cloud sync: ${text}`;
  byId("syncStatusText").textContent = text;
  if (changed) recordDiagnostic("Cloud sync", kind === "error" ? "error" : "info", text);
}

export function updateAccountUi(message) {
  const signedIn = isSignedIn();
  const fallback = signedIn ? SIGNED_IN_MESSAGE : SIGNED_OUT_MESSAGE;
  byId("accountMessage").textContent = message || fallback;
}

export async function initializeCloud() {
  const config = window.WORKBENCH_CLOUD_CONFIG;
  const library = window.supabase;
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
