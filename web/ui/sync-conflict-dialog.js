// The choice between this device's workspace and the cloud's when both changed. Escape closes
// it without a choice; the conflict stays and the next save asks again.
import { resolveSyncConflict } from "../cloud/sync.js";
import { byId, closeModal, nextFrame, openModal } from "./dom.js";

export function openSyncConflictDialog() {
  const dialog = byId("syncConflictDialog");
  if (dialog.open) return;
  openModal(dialog);
  nextFrame(() => byId("syncConflictKeepDevice").focus());
}

export function closeSyncConflictDialog() {
  closeModal(byId("syncConflictDialog"));
}

export function wireSyncConflictDialog() {
  byId("syncConflictUseCloud").addEventListener("click", () => resolveSyncConflict("cloud"));
  byId("syncConflictKeepDevice").addEventListener("click", () => resolveSyncConflict("device"));
}
