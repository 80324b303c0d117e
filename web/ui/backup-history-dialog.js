// The private backup history: the daily snapshots, newest first, each with Restore.
import { loadBackupHistory, readBackup } from "../cloud/backups.js";
import { restoreWorkspace } from "../cloud/sync.js";
import { formatDateTime } from "../model/format.js";
import { byId, closeModal, element, nextFrame, openModal } from "./dom.js";
import { requestConfirmation, toast } from "./messages.js";
import { focusReturnTarget, hidePopovers, returnFocusOnClose } from "./popovers.js";

const NOT_KEPT =
  "Your current boards could not be kept on this device, so the backup was not restored. Free some space or export your boards, then try again.";

async function restoreBackup(backupId) {
  const confirmed = await requestConfirmation({
    title: "Restore this workspace backup?",
    warning: "Your current boards will be replaced by the selected snapshot.",
    note: "Export the current workspace first if you may need it later.",
    confirmLabel: "Restore backup",
  });
  if (!confirmed) return;
  const backup = await readBackup(backupId);
  if (backup.error) {
    toast(backup.error, { error: true });
    return;
  }
  const restored = await restoreWorkspace(backup.data);
  if (!restored.replaced) {
    toast(NOT_KEPT, { error: true });
    return;
  }
  closeModal(byId("backupHistoryDialog"));
  toast("Workspace backup restored");
}

function backupRow(backup) {
  return element("li", { className: "backup-row" }, [
    element("span", { className: "backup-time", text: formatDateTime(backup.created_at) }),
    element("span", { className: "backup-caption", text: "Complete workspace snapshot" }),
    element("button", {
      className: "button",
      text: "Restore",
      attrs: { type: "button" },
      on: { click: () => restoreBackup(backup.id) },
    }),
  ]);
}

async function refresh() {
  byId("backupHistoryMessage").textContent = "Loading backups…";
  const { message, backups } = await loadBackupHistory();
  byId("backupHistoryMessage").textContent = message;
  if (backups) byId("backupHistoryList").replaceChildren(...backups.map(backupRow));
}

export function openBackupHistory() {
  const returnTo = focusReturnTarget();
  hidePopovers();
  if (!byId("backupHistoryDialog").open) returnFocusOnClose(byId("backupHistoryDialog"), returnTo);
  openModal(byId("backupHistoryDialog"));
  nextFrame(() => byId("backupHistoryClose").focus());
  return refresh();
}

export function wireBackupHistory() {
  byId("backupHistoryClose").addEventListener("click", () => closeModal(byId("backupHistoryDialog")));
}
