// The workflow list menu and what its entries do: create, rename and delete custom lists, show
// a stage on the main board or hide it, purge a stage (with an undo point), and archive a closed
// triage stage where the card archive is available. Canonical stages are never renamed or
// deleted.
import { commit } from "../app/commit.js";
import { featureAction } from "../app/features.js";
import { countText } from "../model/format.js";
import { activeBoard, boardById } from "../model/lookups.js";
import { bulkChangeRevision } from "../storage/revision-options.js";
import {
  appendWorkflowList,
  emptyStage,
  removeWorkflowList,
  stageActions,
  workflowOf,
  workflowStage,
  workflowStages,
} from "../model/workflows.js";
import { deletionMessage, storagePathsOf } from "../model/recently-deleted.js";
import { keepDeletedList } from "../storage/recently-deleted.js";
import { element } from "./dom.js";
import { cleanUpAttachments } from "./list-actions.js";
import { promptText, requestConfirmation } from "./messages.js";
import { hidePopovers } from "./popovers.js";

// The stage the menu was opened for: { type, listId }.
let menuTarget = null;

export function createWorkflowList(type) {
  const board = activeBoard();
  if (!board) return;
  const workflow = workflowOf(type);
  promptText(`Create a ${workflow.noun} list`, "List name", "", "Create list", (name) => {
    const current = boardById(board.id);
    if (!current) return;
    commit({
      change: () => {
        appendWorkflowList(current, type, name);
      },
      save: { revisionChanges: [`Created ${name} in ${workflow.collection}`] },
      message: `${name} created`,
    });
  });
}

export function renameWorkflowList(type, listId) {
  const board = activeBoard();
  const list = workflowStage(board, type, listId);
  if (!list || !stageActions(type, list).rename) return;
  promptText("Rename list", "List name", list.name, "Rename", (name) => {
    const current = workflowStage(boardById(board.id), type, listId);
    if (!current) return;
    const old = current.name;
    commit({
      change: () => {
        current.name = name;
      },
      save: { revisionChanges: [`Renamed ${old} to ${name}`] },
      message: "List renamed",
    });
  });
}

export async function deleteWorkflowList(type, listId) {
  const board = activeBoard();
  const list = workflowStage(board, type, listId);
  if (!list || !stageActions(type, list).delete) return;
  const count = list.cards.length;
  const confirmed = await requestConfirmation({
    title: `Delete ${list.name}?`,
    warning: count
      ? `The list and its ${countText(count, "card")} will move to Recently deleted.`
      : "The empty list will move to Recently deleted.",
    note: "Tambry’s required workflow stages cannot be deleted.",
    confirmLabel: "Delete list",
  });
  const current = boardById(board.id);
  const latest = workflowStage(current, type, listId);
  if (!confirmed || !latest) return;
  const position = workflowStages(current, type).indexOf(latest);
  const kept = await keepDeletedList(current, type, latest, position);
  if (boardById(board.id) !== current || !workflowStage(current, type, listId)) return;
  let removed = null;
  commit({
    undo: { board: current, label: `Delete ${list.name}` },
    change: () => {
      removed = removeWorkflowList(current, type, listId);
      return Boolean(removed);
    },
    save: { revisionChanges: [`Deleted ${list.name} from ${workflowOf(type).collection}`] },
    message: deletionMessage("List", kept.ok),
    // A kept list still needs its cards' images; those of entries that gave way to it do not.
    // They go only once the workspace without the list is stored.
    afterSave: () => cleanUpAttachments(kept.ok ? storagePathsOf(kept.dropped) : removed.storagePaths),
  });
}

export function toggleWorkflowListOnMainBoard() {
  const target = menuTarget;
  const stage = target && workflowStage(activeBoard(), target.type, target.listId);
  if (!stage) return;
  const showing = !stage.showOnMainBoard;
  commit({
    change: () => {
      stage.showOnMainBoard = showing;
    },
    save: { revisionChanges: [`${showing ? "Showed" : "Hid"} ${stage.name} on the main Board`] },
    message: showing ? `${stage.name} will show on the main Board` : `${stage.name} hidden from the main Board`,
  });
}

export async function purgeWorkflowStage(type, stageId) {
  const board = activeBoard();
  const stage = workflowStage(board, type, stageId);
  if (!stage?.cards.length) return;
  const count = stage.cards.length;
  const confirmed = await requestConfirmation({
    title: `Purge ${stage.name}?`,
    warning: `Permanently delete ${countText(count, "item")} from this workflow.`,
    summary: stage.showOnMainBoard ? "They will also disappear from the main Board." : "",
    note: "You can take it back with Undo or Ctrl+Z right after.",
    confirmLabel: "Purge everything",
  });
  const current = boardById(board.id);
  const latest = workflowStage(current, type, stageId);
  if (!confirmed || !latest?.cards.length) return;
  let purged = null;
  commit({
    undo: { board: current, label: `Purge ${latest.name}` },
    change: () => {
      purged = emptyStage(latest);
    },
    save: bulkChangeRevision(current, [`Purged ${countText(latest.cards.length, `${latest.name} card`)}`]),
    message: `${latest.name} purged`,
    // The images go once the board without those cards is stored.
    afterSave: () => purged && cleanUpAttachments(purged.storagePaths),
  });
}

export function handleWorkflowListAction(action) {
  const target = menuTarget;
  hidePopovers();
  if (!target || !workflowStage(activeBoard(), target.type, target.listId)) return;
  const { type, listId } = target;
  const actions = {
    rename: () => renameWorkflowList(type, listId),
    "toggle-main-board": () => toggleWorkflowListOnMainBoard(),
    delete: () => deleteWorkflowList(type, listId),
    archive: () => featureAction("triageActions", "archiveTriageStage")?.(listId),
    purge: () => purgeWorkflowStage(type, listId),
  };
  actions[action]?.();
}

function entry(text, icon, action, danger = false) {
  return element(
    "button",
    {
      className: `menu-item${danger ? " danger" : ""}`,
      attrs: { type: "button", role: "menuitem" },
      dataset: { workflowAction: action },
      on: { click: () => handleWorkflowListAction(action) },
    },
    [element("span", { className: "menu-icon", text: icon, attrs: { "aria-hidden": "true" } }), text],
  );
}

// The entries below the stage name; "Archive all" only once a feature archives stages.
export function workflowListEntries(type, stage) {
  menuTarget = { type, listId: stage.id };
  const offered = stageActions(type, stage);
  const entries = [];
  if (offered.rename) entries.push(entry("Rename list", "✎", "rename"));
  entries.push(entry(stage.showOnMainBoard ? "Hide from main board" : "Show on main board", "▦", "toggle-main-board"));
  if (offered.archive && featureAction("triageActions", "archiveTriageStage")) {
    entries.push(entry("Archive all", "□", "archive"));
  }
  if (offered.purge) {
    entries.push(element("div", { className: "menu-divider", attrs: { role: "separator" } }));
    entries.push(entry("Purge all", "×", "purge", true));
  }
  if (offered.delete) entries.push(entry("Delete list", "×", "delete", true));
  return entries;
}
