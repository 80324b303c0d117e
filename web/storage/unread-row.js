// The database row that start-up could not read. The page then started from the key-value copy
// (or from nothing), which may be older than the row; the row is never written over unseen.
// Once it can be read, it is brought together with what the user did meanwhile: both grew from
// the copy the page started from, so the three are merged record by record, as two devices'
// versions are. Where both changed the same field the page's value stays and the row is kept
// aside first, so that neither version is lost; a row that cannot be merged is kept aside whole.
import { CURRENT_SCHEMA_VERSION } from "../core/constants.js";
import { compactStoredState } from "../core/stored-state.js";
import { mergeWorkspaces, sameContent } from "../core/workspace-merge.js";
import { state } from "../model/state.js";
import { recordDiagnostic } from "./diagnostics.js";
import { readLiveRow } from "./live-database.js";
import { adoptStoredWorkspace, AREA, localStore } from "./local-store.js";
import { NOTICE, notify } from "./notices.js";
import { forgetLeftUnread, keepAside, keepReplacedWorkspace, REPLACED } from "./recovery.js";
import { canonicalStoredForm, judgeStoredCopy, KEPT, prepareWorkspace } from "./stored-copy.js";

// Keeps the row as it was stored (damaged or repaired), for export from Diagnostics.
function keepRow(kept, detail, content) {
  return keepAside({ source: "row", kept, detail, content }).then(
    (result) => Boolean(result?.ok),
    () => false,
  );
}

// Merges the row's workspace into the page's. Resolves to false when the row had to be kept
// aside and could not be.
async function mergeRow(rowWorkspace, read) {
  const base = canonicalStoredForm(localStore.rowUnread.base);
  const remote = canonicalStoredForm(rowWorkspace);
  if (sameContent(remote.boards, base.boards)) return true;
  const local = compactStoredState(state, CURRENT_SCHEMA_VERSION);
  let merged;
  try {
    merged = mergeWorkspaces(base, local, remote);
  } catch {
    // Records that cannot be told apart (one id twice): the row is kept aside whole.
    merged = null;
  }
  const clean = merged && merged.conflicts.length === 0;
  if (!clean) {
    const detail = "this device’s saved workspace as it was when it could be read again";
    if (!(await keepReplacedWorkspace(REPLACED.unreadRow, detail, read.data))) return false;
  }
  const boardChanged = merged ? adoptStoredWorkspace(prepareWorkspace(merged.workspace).workspace) : false;
  recordDiagnostic(
    AREA,
    "info",
    merged
      ? `The object database row could be read again and was merged with this page's changes${clean ? "" : `; ${merged.conflicts.length} field(s) changed on both kept this page's value, and the row was kept aside`}.`
      : "The object database row could be read again but not merged; it was kept aside whole and this page's workspace is saved over it.",
  );
  notify(NOTICE.unreadRowMerged, { merged: Boolean(merged), keptAside: !clean, boardChanged });
  return true;
}

// Reads the row again. Resolves to true once it has been taken up and this page may write the
// database; false while it cannot be read (or must never be written: then writes stay off).
export async function takeUpReadableRow() {
  if (!localStore.rowUnread) return true;
  const read = await readLiveRow();
  if (!read.ok) return false;
  if (read.foreign) {
    localStore.rowProtected = true;
    localStore.rowUnread = null;
    return false;
  }
  if (read.exists) {
    const verdict = judgeStoredCopy(read.data);
    const whole = !verdict.workspace || verdict.kept === KEPT.newer;
    if (verdict.kept && !(await keepRow(verdict.kept, verdict.detail, read.row))) return false;
    if (verdict.kept === KEPT.newer) {
      // Saved by a newer version: shown by that version, never written over by this one.
      localStore.rowProtected = true;
      localStore.rowUnread = null;
      forgetLeftUnread("unread");
      return false;
    }
    if (!whole && !(await mergeRow(verdict.workspace, read))) return false;
  }
  localStore.version = read.version;
  localStore.base = read.exists ? read.data : undefined;
  localStore.rowUnread = null;
  forgetLeftUnread("unread");
  return true;
}
