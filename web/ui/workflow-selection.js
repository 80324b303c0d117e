// Bulk selection in the two workflow views: the selection toggle, the action bar (move,
// priority, changelog category, target release) and the bulk update, which is one undo point.
// The picked ids live in the tile module's set, so they survive redraws and switching between
// the two workflows; ids of the other workflow are skipped when the update is applied.
import { commit } from "../app/commit.js";
import { featureAction } from "../app/features.js";
import { CHANGE_TYPE_CAPTIONS, VALID_CHANGE_TYPES } from "../core/constants.js";
import { countText } from "../model/format.js";
import { activeBoard } from "../model/lookups.js";
import { applyBulkUpdate, bulkTargets, KEEP, workflowStages } from "../model/workflows.js";
import { bulkChangeRevision } from "../storage/revision-options.js";
import { syncCardStage } from "./card-moves.js";
import { bulkSelectedCardIds } from "./card-tile.js";
import { byId, element } from "./dom.js";

const PRIORITY_CHOICES = [
  [KEEP, "Keep priority"],
  ["", "No priority"],
  ["p0", "P0 · Critical"],
  ["p1", "P1 · High"],
  ["p2", "P2 · Medium"],
  ["p3", "P3 · Low"],
];

export const selection = { mode: false };

export function toggleSelectionMode() {
  commit({
    change: () => {
      selection.mode = !selection.mode;
      if (!selection.mode) bulkSelectedCardIds.clear();
    },
    save: false,
  });
}

function select(id, label, choices) {
  return element("label", { className: "bulk-field" }, [
    element("span", { className: "visually-hidden", text: label }),
    element(
      "select",
      { attrs: { id } },
      choices.map(([value, text]) => element("option", { text, attrs: { value } })),
    ),
  ]);
}

export function applyBulkWorkflowActions(type) {
  const board = activeBoard();
  if (!board) return;
  const targets = bulkTargets(board, type, bulkSelectedCardIds);
  if (!targets.length) return;
  const count = targets.length;
  const choices = {
    move: byId("bulkMoveInput").value,
    priority: byId("bulkPriorityInput").value,
    changeType: byId("bulkChangeTypeInput").value,
    release: byId("bulkReleaseInput").value,
  };
  let result = null;
  commit({
    undo: { board, label: `Bulk update of ${countText(count, "card")}` },
    change: () => {
      result = applyBulkUpdate(board, type, targets, choices);
      bulkSelectedCardIds.clear();
      selection.mode = false;
    },
    save: bulkChangeRevision(board, [`Bulk updated ${countText(count, "card")}`]),
    message: `${countText(count, "card")} updated`,
  });
  if (type === "triage" && result?.destination) {
    for (const card of result.moved) syncCardStage(card, board.id, result.destination.id);
  }
}

export function bulkActionBar(board, type) {
  const count = bulkSelectedCardIds.size;
  return element("div", { className: "bulk-bar", attrs: { role: "group", "aria-label": "Bulk actions" } }, [
    element("span", { className: "bulk-count" }, [
      element("strong", { text: String(count), attrs: { id: "bulkSelectionCount" } }),
      " selected",
    ]),
    select("bulkMoveInput", "Move", [
      ["", "Keep current list"],
      ...workflowStages(board, type).map((stage) => [stage.id, `Move to ${stage.name}`]),
    ]),
    select("bulkPriorityInput", "Priority", PRIORITY_CHOICES),
    select("bulkChangeTypeInput", "Changelog category", [
      [KEEP, "Keep changelog category"],
      ...VALID_CHANGE_TYPES.map((changeType) => [changeType, CHANGE_TYPE_CAPTIONS[changeType]]),
    ]),
    select("bulkReleaseInput", "Target release", [
      [KEEP, "Keep target release"],
      ["", "Unscheduled"],
      ...board.releases.map((release) => [release.id, release.version]),
    ]),
    element("button", {
      className: "button primary",
      text: "Apply",
      attrs: { id: "applyBulkActionButton", type: "button", disabled: count === 0 },
      on: { click: () => applyBulkWorkflowActions(type) },
    }),
    featureAction("boardActions", "moveCardsToBoard")
      ? element("button", {
          className: "button",
          text: "Move to board",
          attrs: { id: "bulkMoveToBoardButton", type: "button", disabled: count === 0 },
          on: { click: () => featureAction("boardActions", "moveCardsToBoard")() },
        })
      : null,
  ]);
}
