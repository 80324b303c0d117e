// "Forget this device": after the user confirms, every feature stops its timers and live work,
// the cloud session is signed out here, the local stores are erased and the page reloads so it
// starts as on a new device. Cloud boards are untouched.
import { featureHooks } from "../app/features.js";
import { stopCloudActivity } from "../cloud/account.js";
import { eraseDeviceData } from "../storage/device-reset.js";
import { requestConfirmation } from "./messages.js";
import { hidePopovers } from "./popovers.js";

export async function forgetThisDevice() {
  hidePopovers();
  const confirmed = await requestConfirmation({
    title: "Forget this device?",
    warning: "Tambry will sign out here and erase every locally cached board and revision from this browser.",
    note: "Your cloud boards, Discord links and other signed-in devices will not be deleted. Sign in again later to restore the cloud copy.",
    confirmLabel: "Forget this device",
  });
  if (!confirmed) return false;
  for (const stop of featureHooks("onReset")) {
    try {
      await stop();
    } catch {
      // Stopping the rest matters more than this one.
    }
  }
  await stopCloudActivity();
  await eraseDeviceData();
  globalThis.location.reload();
  return true;
}
