// What the user hears about this device's copy of the workspace: the warning while it cannot
// be kept, which stays until a save is kept again, and the one message about stored copies that
// start-up kept aside because it could not use them as they were.
import { isSignedIn } from "../cloud/cloud-state.js";
import { NOTICE, onNotice } from "../storage/notices.js";
import { toast, unpinToast } from "./messages.js";

const SIGNED_IN_WARNING =
  "Tambry could not update this device’s offline copy. Cloud sync will keep trying; do not close this tab until it shows Synced.";
const SIGNED_OUT_WARNING =
  "Tambry could not update this device’s offline copy. This change may be lost if you close the tab. Export the board or sign in.";

const KEPT_ASIDE_MESSAGES = {
  otherVersion:
    "This device’s workspace database belongs to another version of Tambry. It was left unchanged and your changes are kept in a separate copy; you can export it from Diagnostics.",
  unreadable:
    "Tambry could not read a copy of your workspace stored on this device. It was kept aside unchanged; you can export it from Diagnostics.",
  repaired:
    "Tambry repaired the workspace stored on this device and kept the original aside; you can export it from Diagnostics.",
  newer:
    "This workspace was saved by a newer Tambry. It is left unchanged and your changes are kept in a separate copy; update Tambry to go on with it. You can export it from Diagnostics.",
};

const millions = (characters) => Math.round(characters / 1_000_000).toLocaleString("en");

function tooLargeMessage({ characters, limit }) {
  return `This device’s saved workspace is too large to open here: about ${millions(characters)} million characters, over Tambry’s limit of ${millions(limit)} million. It was left unchanged; changes you make now are kept in a separate copy.`;
}

// Start-up speaks once the workspace is on screen, not behind the splash.
let startupMessage = null;

export function showStartupMessages() {
  if (startupMessage) toast(startupMessage.text, { error: startupMessage.error });
  startupMessage = null;
}

export function wireStorageWarnings() {
  onNotice(NOTICE.localSaveFailed, () =>
    toast(isSignedIn() ? SIGNED_IN_WARNING : SIGNED_OUT_WARNING, { error: true, pinned: true }),
  );
  onNotice(NOTICE.localSaveRecovered, unpinToast);
  onNotice(NOTICE.keptAside, (kept) => {
    const kind = ["otherVersion", "newer", "unreadable", "repaired"].find((name) => kept[name]);
    if (kind) startupMessage = { text: KEPT_ASIDE_MESSAGES[kind], error: kind !== "repaired" };
  });
  onNotice(NOTICE.storedCopyTooLarge, (detail) => {
    startupMessage = { text: tooLargeMessage(detail), error: true };
  });
}
