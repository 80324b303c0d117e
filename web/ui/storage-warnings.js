// What the user hears about this device's copy of the workspace: the warning while edits are
// not saved (kept by neither store, or by the temporary key-value copy alone), which stays until
// the database takes a write again and offers to export the boards from memory meanwhile; the
// word that saving works again; the one message about stored copies that start-up kept aside
// because it could not use them as they were. A page closed while edits are not saved asks first.
import { commit } from "../app/commit.js";
import { isSignedIn } from "../cloud/cloud-state.js";
import { session } from "../model/state.js";
import { hasUnconfirmedEdits } from "../storage/local-store.js";
import { NOTICE, onNotice } from "../storage/notices.js";
import { exportWorkspace } from "./board-files.js";
import { toast, unpinToast } from "./messages.js";

const SIGNED_IN_WARNING =
  "Tambry could not update this device’s offline copy. Cloud sync will keep trying; do not close this tab until it shows Synced.";
const SIGNED_OUT_WARNING =
  "Tambry could not update this device’s offline copy. This change may be lost if you close the tab. Export the board or sign in.";

const TEMPORARY_COPY_WARNING = "Saved in a temporary copy only — export your boards";
const SAVING_WORKS_AGAIN = "Saving works again";
const OLDER_COPY_OPENED =
  "Tambry could not read this device’s saved workspace and opened a temporary copy that may be older. The saved workspace is left unchanged and is brought back with your changes as soon as it can be read.";
const UNREAD_ROW_MERGED = "This device’s saved workspace could be read again and was merged with your changes.";
const UNREAD_ROW_KEPT =
  "This device’s saved workspace could be read again. Your changes were kept; where it differed, it was kept aside in Diagnostics.";
const EXPORT_ACTION = Object.freeze({ label: "Export", run: () => exportWorkspace() });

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

// The warning now pinned, so that a repeated notice does not flash or log it again.
let warning = null;
let mergeMessage = "";

function warn(text) {
  if (warning === text) return;
  warning = text;
  toast(text, { error: true, pinned: true, action: EXPORT_ACTION });
}

export function wireStorageWarnings() {
  onNotice(NOTICE.localSaveFailed, () => {
    warning = null;
    warn(isSignedIn() ? SIGNED_IN_WARNING : SIGNED_OUT_WARNING);
  });
  onNotice(NOTICE.temporaryCopyOnly, () => warn(TEMPORARY_COPY_WARNING));
  onNotice(NOTICE.localSaveRecovered, () => {
    warning = null;
    unpinToast();
    toast(mergeMessage ? `${SAVING_WORKS_AGAIN}. ${mergeMessage}` : SAVING_WORKS_AGAIN, { error: false });
    mergeMessage = "";
  });
  onNotice(NOTICE.olderCopyOpened, () => {
    startupMessage = { text: OLDER_COPY_OPENED, error: true };
  });
  // Said with "Saving works again", which follows at once when the merged workspace is written.
  onNotice(NOTICE.unreadRowMerged, ({ keptAside, boardChanged }) => {
    mergeMessage = keptAside ? UNREAD_ROW_KEPT : UNREAD_ROW_MERGED;
    // The merged workspace is on the page now; it is drawn like any workspace taken up.
    commit({
      change: () => {
        if (boardChanged) session.releaseViewId = null;
      },
      save: false,
    });
  });
  window.addEventListener("beforeunload", (event) => {
    if (!hasUnconfirmedEdits()) return;
    event.preventDefault();
    // Older engines ask only when a return value is set.
    event.returnValue = "";
  });
  onNotice(NOTICE.keptAside, (kept) => {
    const kind = ["otherVersion", "newer", "unreadable", "repaired"].find((name) => kept[name]);
    if (kind) startupMessage = { text: KEPT_ASIDE_MESSAGES[kind], error: kind !== "repaired" };
  });
  onNotice(NOTICE.storedCopyTooLarge, (detail) => {
    startupMessage = { text: tooLargeMessage(detail), error: true };
  });
}
