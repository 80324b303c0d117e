// The choice between this device's workspace and the cloud's when both changed. When the two
// could be merged, the dialog lists just the cards and fields both devices changed, with both
// values; otherwise the choice is between whole versions. Escape closes it without a choice;
// the conflict stays and the next save asks again.
import { cloud } from "../cloud/cloud-state.js";
import { resolveSyncConflict } from "../cloud/sync.js";
import { byId, closeModal, element, nextFrame, openModal } from "./dom.js";

const FIELD_NAMES = {
  title: "Title",
  description: "Description",
  place: "List and position",
  position: "Position",
  name: "Name",
  dueDate: "Due date",
  labels: "Labels",
  priority: "Priority",
  checklist: "Checklist",
  comments: "Comments",
  assignee: "Assignee",
};

function conflictRow(conflict) {
  return element("li", { className: "sync-conflict-item" }, [
    element("p", { className: "sync-conflict-name" }, [
      element("strong", { userText: conflict.name }),
      element("span", { className: "hint", userText: conflict.where ? ` · ${conflict.where}` : "" }),
    ]),
    element("p", { className: "sync-conflict-field", text: FIELD_NAMES[conflict.field] || conflict.field }),
    element("dl", { className: "sync-conflict-values" }, [
      element("dt", { text: "This device" }),
      element("dd", { userText: conflict.local }),
      element("dt", { text: "Cloud" }),
      element("dd", { userText: conflict.remote }),
    ]),
  ]);
}

function drawConflicts() {
  const conflicts = cloud.conflictSnapshot?.conflicts || [];
  const list = byId("syncConflictList");
  list.hidden = conflicts.length === 0;
  list.replaceChildren(...conflicts.map(conflictRow));
  byId("syncConflictChoose").textContent = conflicts.length
    ? "Both devices changed the same fields. All other changes were merged; choose which values to keep here."
    : "Choose which workspace to keep";
}

export function openSyncConflictDialog() {
  const dialog = byId("syncConflictDialog");
  drawConflicts();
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
