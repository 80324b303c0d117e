// The sync indicator's state and the account display. Nothing here draws: the indicator, the
// account popover and the settings account line follow the notices sent from here.
import { recordDiagnostic } from "../storage/diagnostics.js";
import { NOTICE, notify } from "../storage/notices.js";
import { cloud, isSignedIn } from "./cloud-state.js";

const SIGNED_OUT_MESSAGE = "Sign in to keep this board available on every device.";
const LOCAL_ONLY_MESSAGE = "Tambry saves your boards on this device. This edition has no cloud account.";
const SIGNED_IN_MESSAGE = "Your boards are cached locally and saved to your private cloud account.";

export function setSyncStatus(kind, text) {
  const changed = cloud.syncStatus.kind !== kind || cloud.syncStatus.text !== text;
  cloud.syncStatus = { kind, text };
  notify(NOTICE.syncStatusChanged, { kind, text });
  if (changed) recordDiagnostic("Cloud sync", kind === "error" ? "error" : "info", text);
}

export function offlineText() {
  return cloud.pendingEdits ? `Offline · ${cloud.pendingEdits} waiting` : "Offline";
}

export function updateAccountUi(message) {
  const signedIn = isSignedIn();
  notify(NOTICE.accountChanged, {
    message: message || (!cloud.configured ? LOCAL_ONLY_MESSAGE : signedIn ? SIGNED_IN_MESSAGE : SIGNED_OUT_MESSAGE),
    configured: cloud.configured,
    hasClient: Boolean(cloud.client),
    signedIn,
    email: signedIn ? cloud.user.email || "" : "Not signed in",
    username: cloud.profile?.username || "Choose a username",
  });
}
