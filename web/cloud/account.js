// The account: start-up of the cloud client, taking up and dropping a session, sign-in and
// sign-up, the username kept in `user_profiles`, sign-out and the sign-in prompt's schedule.
// A profile without a cloud project is the local-only mode, not a failure.
import { safeStorageSet } from "../core/stored-state.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { keyValueStore } from "../storage/fault-injection.js";
import { readKeyValue } from "../storage/local-store.js";
import { NOTICE, onNotice } from "../storage/notices.js";
import {
  AUTH_PROMPT_KEY,
  AUTH_PROMPT_SNOOZE_MS,
  authFormProblem,
  authPromptIsDue,
  isValidUsername,
  normalizeAuthMode,
} from "./account-rules.js";
import { cloudPresenter } from "./cloud-presenter.js";
import { runCloudHooks } from "./cloud-hooks.js";
import { cloud, hasCloudUser } from "./cloud-state.js";
import { stopRealtimeSync } from "./realtime.js";
import {
  cancelCloudSaves,
  loadCloudState,
  retryAfterReconnect,
  scheduleCloudSave,
  startCloudRealtime,
} from "./sync.js";
import { offlineText, setSyncStatus, updateAccountUi } from "./sync-status.js";

export { setSyncStatus, updateAccountUi } from "./sync-status.js";

const CANNOT_START_MESSAGE = "Cloud sync could not start. Local saving is still working.";
export const AUTH_PROMPT_DELAY_MS = 250;

let sessionQueue = Promise.resolve();
// Set when taking up a session kept this device's own boards aside before the cloud copy
// replaced them; the sign-in toast then says where they are.
let keptDeviceCopy = false;
// The take-up of the session being loaded; a second notice for the same user waits for it.
let currentTakeUp = Promise.resolve();

export function isCloudConfigured(config = globalThis.WORKBENCH_CLOUD_CONFIG) {
  return Boolean(config?.url || config?.publishableKey);
}

// Every saved edit waits for the cloud: it is counted, offline the indicator says how many are
// waiting, and a debounced cloud save is scheduled.
export function wireCloudEditCounter() {
  onNotice(NOTICE.workspaceSaved, () => {
    cloud.revision += 1;
    cloud.pendingEdits += 1;
    if (globalThis.navigator?.onLine === false && hasCloudUser()) setSyncStatus("error", offlineText());
    scheduleCloudSave();
  });
}

export function reportConnectionLost() {
  if (cloud.configured) setSyncStatus("error", offlineText());
}

export function reconnected() {
  if (hasCloudUser()) retryAfterReconnect();
  else if (cloud.configured) initializeCloud();
}

export function authPromptDue() {
  return authPromptIsDue(readKeyValue(AUTH_PROMPT_KEY));
}

export function snoozeAuthPrompt() {
  safeStorageSet(keyValueStore(), AUTH_PROMPT_KEY, String(Date.now() + AUTH_PROMPT_SNOOZE_MS));
}

function clearAuthPrompt() {
  try {
    keyValueStore().removeItem(AUTH_PROMPT_KEY);
  } catch {
    // An unremovable key only keeps the prompt snoozed.
  }
}

export async function initializeCloud() {
  const config = globalThis.WORKBENCH_CLOUD_CONFIG;
  if (!isCloudConfigured(config)) {
    cloud.configured = false;
    setSyncStatus("local", "Local");
    updateAccountUi();
    return;
  }
  cloud.configured = true;
  const library = globalThis.supabase;
  if (!library || typeof library.createClient !== "function" || !config.url || !config.publishableKey) {
    setSyncStatus("error", "Offline");
    recordDiagnostic("Cloud setup", "error", "Cloud sync could not start.");
    updateAccountUi(CANNOT_START_MESSAGE);
    return;
  }
  if (!cloud.client) {
    try {
      cloud.client = library.createClient(config.url, config.publishableKey, {
        auth: { persistSession: true, autoRefreshToken: true, detectSessionInUrl: true },
      });
    } catch (error) {
      setSyncStatus("error", "Offline");
      recordDiagnostic("Cloud setup", "error", `Cloud sync could not start: ${error?.message || "bad settings"}.`);
      updateAccountUi(CANNOT_START_MESSAGE);
      return;
    }
    // Never inside the library's notification: the handler calls the library again.
    cloud.client.auth.onAuthStateChange((_event, session) => {
      setTimeout(() => {
        sessionQueue = sessionQueue.then(() => applyCloudSession(session)).catch(() => {});
      }, 0);
    });
  }
  const { data, error } = await cloud.client.auth.getSession();
  if (error) {
    setSyncStatus("error", "Sync error");
    recordDiagnostic("Cloud account", "error", error.message);
    updateAccountUi(error.message);
    return;
  }
  const session = data?.session || null;
  await applyCloudSession(session);
  if (!session?.user && authPromptDue()) {
    setTimeout(() => showAuthDialogIfDue(), AUTH_PROMPT_DELAY_MS);
  }
}

function showAuthDialogIfDue() {
  if (!cloud.user && authPromptDue()) cloudPresenter.showAuthDialog({ automatic: true });
}

// Takes up or drops a session; the only way `cloud.user` changes.
export async function applyCloudSession(session) {
  const user = session?.user || null;
  if (!user) {
    const hadUser = Boolean(cloud.user);
    stopRealtimeSync();
    cancelCloudSaves();
    cloud.user = null;
    cloud.profile = null;
    cloud.ready = false;
    cloud.lastCloudFingerprint = "";
    cloud.loadingUserId = null;
    if (hadUser) runCloudHooks("cloudSessionChanged", null);
    setSyncStatus("local", "Sign in");
    updateAccountUi();
    cloudPresenter.render();
    return;
  }
  if (cloud.loadingUserId === user.id) return currentTakeUp;
  if (cloud.user?.id === user.id && cloud.ready) {
    if (cloud.ready) startCloudRealtime();
    return;
  }
  if (cloud.user && cloud.user.id !== user.id) {
    stopRealtimeSync();
    cloud.lastCloudUpdatedAt = "";
    cloud.lastCloudFingerprint = "";
  }
  const changedUser = cloud.user?.id !== user.id;
  cloud.user = { id: user.id, email: user.email, user_metadata: user.user_metadata || {} };
  cloud.loadingUserId = user.id;
  if (changedUser) runCloudHooks("cloudSessionChanged", { user: { id: user.id, email: user.email } });
  currentTakeUp = takeUpSession();
  return currentTakeUp;
}

async function takeUpSession() {
  try {
    await loadUserProfile();
    updateAccountUi();
    const result = await loadCloudState();
    if (result.keptDeviceCopy) keptDeviceCopy = true;
  } finally {
    cloud.loadingUserId = null;
  }
}

// { kind: "error" | "success" | "done", message }.
export async function submitAuth(mode, form) {
  if (!cloud.client)
    return { kind: "error", message: "Cloud connection is unavailable. Check your internet connection." };
  const signup = normalizeAuthMode(mode) === "signup";
  const problem = authFormProblem(mode, form);
  if (problem) return { kind: "error", message: problem };
  const email = String(form.email).trim();
  const result = signup
    ? await cloud.client.auth.signUp({
        email,
        password: form.password,
        options: {
          emailRedirectTo: new URL("./", globalThis.location.href).href,
          data: { username: String(form.username).trim() },
        },
      })
    : await cloud.client.auth.signInWithPassword({ email, password: form.password });
  if (result.error) return { kind: "error", message: result.error.message };
  if (!result.data?.session) {
    return { kind: "success", message: "Check your email and confirm the account, then return here and sign in." };
  }
  keptDeviceCopy = false;
  await applyCloudSession(result.data.session);
  clearAuthPrompt();
  cloudPresenter.closeAuthDialog();
  cloudPresenter.toast(
    keptDeviceCopy
      ? "Signed in and synced. This device’s earlier boards were kept: export them from Settings › Diagnostics."
      : "Signed in and synced",
  );
  keptDeviceCopy = false;
  return { kind: "done", message: "" };
}

export async function loadUserProfile() {
  if (!hasCloudUser()) return null;
  const { data, error } = await cloud.client
    .from("user_profiles")
    .select("username,created_at,updated_at")
    .eq("user_id", cloud.user.id)
    .maybeSingle();
  if (error) {
    recordDiagnostic("Account profile", "error", error.message);
    return null;
  }
  cloud.profile = data || null;
  if (!cloud.profile?.username) {
    const wanted = String(cloud.user.user_metadata?.username ?? "").trim();
    if (isValidUsername(wanted)) await saveUsername(wanted, { quiet: true }).catch(() => {});
  }
  updateAccountUi();
  if (!cloud.profile?.username)
    setTimeout(() => cloudPresenter.showUsernameDialog({ required: true }), AUTH_PROMPT_DELAY_MS);
  return cloud.profile;
}

// Resolves the saved row; rejects with an Error whose message the dialog shows.
export async function saveUsername(username, { quiet = false } = {}) {
  const name = String(username ?? "").trim();
  if (!isValidUsername(name)) throw new Error("Use 3–24 letters, numbers, underscores or hyphens.");
  if (!hasCloudUser()) throw new Error("Sign in before choosing a username.");
  const { data, error } = await cloud.client
    .from("user_profiles")
    .upsert({ user_id: cloud.user.id, username: name, updated_at: new Date().toISOString() }, { onConflict: "user_id" })
    .select("username,created_at,updated_at")
    .single();
  if (error) {
    if (error.code === "23505") throw new Error("That username is already taken.");
    throw new Error(error.message || "Tambry could not save that username.");
  }
  cloud.profile = data;
  updateAccountUi();
  if (cloudPresenter.currentView() === "overview") cloudPresenter.render();
  if (!quiet) cloudPresenter.toast(`Welcome, ${data.username}`);
  return data;
}

export async function signOut() {
  cloudPresenter.hidePopovers();
  try {
    await cloud.client?.auth.signOut();
  } catch (error) {
    recordDiagnostic("Cloud account", "error", error?.message || "Sign-out failed.");
  }
  snoozeAuthPrompt();
  // The session-change notice drops the session too; dropping it here keeps the page from
  // saving under an account that is gone while that notice waits.
  await applyCloudSession(null);
  cloudPresenter.toast("Signed out. Local saving is still active.");
}

// Before this device's data is erased: live updates end and the session is signed out here.
export async function stopCloudActivity() {
  cancelCloudSaves();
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
