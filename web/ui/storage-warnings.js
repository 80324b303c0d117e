// What the user hears when this device's copy of the workspace cannot be kept.
import { isSignedIn } from "../cloud/cloud-state.js";
import { NOTICE, onNotice } from "../storage/notices.js";
import { toast } from "./messages.js";

const SIGNED_IN_WARNING =
  "Tambry could not update this device’s offline copy. Cloud sync will keep trying; do not close this tab until it shows Synced.";
const SIGNED_OUT_WARNING =
  "Tambry could not update this device’s offline copy. This change may be lost if you close the tab. Export the board or sign in.";

export function wireStorageWarnings() {
  onNotice(NOTICE.localSaveFailed, () => toast(isSignedIn() ? SIGNED_IN_WARNING : SIGNED_OUT_WARNING, { error: true }));
}
