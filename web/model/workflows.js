// The two workflows as plain rules on the board records: their collections, custom lists
// (made, renamed, removed; never a canonical stage), which stage actions a list offers, and the
// bulk update of selected cards. Undo, saving, redraw and telling the user belong to the UI.
import { SUGGESTION_STAGES, TRIAGE_STAGES } from "../core/constants.js";
import { collectAttachmentStoragePaths } from "../core/cards.js";
import { id } from "../core/ids.js";
import { logCardActivity } from "./cards.js";

export const KEEP = "__keep__";
export const ARCHIVABLE_STAGE_IDS = ["noise", "resolved"];

const WORKFLOWS = {
  triage: { field: "triage", canonical: TRIAGE_STAGES, accent: "blue", collection: "Bug Triage", noun: "bug" },
  suggestion: {
    field: "suggestions",
    canonical: SUGGESTION_STAGES,
    accent: "purple",
    collection: "Suggestions",
    noun: "suggestion",
  },
};

export function workflowOf(type) {
  return WORKFLOWS[type === "suggestion" ? "suggestion" : "triage"];
}

export function workflowStages(board, type) {
  return board?.[workflowOf(type).field] || [];
}

export function workflowStage(board, type, stageId) {
  return workflowStages(board, type).find((stage) => stage?.id === stageId) || null;
}

export function isCanonicalStage(type, stageId) {
  return workflowOf(type).canonical.some((stage) => stage.id === stageId);
}

// What the list menu may offer for a stage; `archive` only where the card archive can take it.
export function stageActions(type, stage) {
  const custom = !isCanonicalStage(type, stage.id);
  const hasCards = stage.cards.length > 0;
  return {
    rename: custom,
    delete: custom,
    archive: type === "triage" && ARCHIVABLE_STAGE_IDS.includes(stage.id) && hasCards,
    purge: hasCards,
  };
}

export function appendWorkflowList(board, type, name) {
  const workflow = workflowOf(type);
  const list = {
    id: id(`custom_${type === "suggestion" ? "suggestion" : "triage"}`),
    name,
    accent: workflow.accent,
    custom: true,
    showOnMainBoard: false,
    cards: [],
  };
  board[workflow.field].push(list);
  return list;
}

// Takes a custom list off the board with the private image paths its cards used; null for a
// canonical stage or an unknown id.
export function removeWorkflowList(board, type, listId) {
  if (isCanonicalStage(type, listId)) return null;
  const stages = workflowStages(board, type);
  const index = stages.findIndex((stage) => stage?.id === listId);
  if (index < 0) return null;
  const [list] = stages.splice(index, 1);
  return { list, storagePaths: [...collectAttachmentStoragePaths(list.cards)] };
}

// Empties a stage; returns the count and the private image paths of its cards.
export function emptyStage(stage) {
  const storagePaths = [...collectAttachmentStoragePaths(stage.cards)];
  const count = stage.cards.length;
  stage.cards.splice(0, count);
  return { count, storagePaths };
}

// The selected ids that still name a card of this workflow, in selection order.
export function bulkTargets(board, type, selectedIds) {
  const where = new Map();
  for (const stage of workflowStages(board, type)) {
    for (const card of stage.cards) if (card) where.set(card.id, { card, stage });
  }
  return [...selectedIds].map((cardId) => where.get(cardId)).filter(Boolean);
}

// choices: { move: stage id or "", priority, changeType, release } where KEEP leaves a field
// alone; an empty release means unscheduled (null). Returns the cards moved to another stage.
export function applyBulkUpdate(board, type, targets, choices) {
  const destination = choices.move ? workflowStage(board, type, choices.move) : null;
  const moved = [];
  for (const { card, stage } of targets) {
    if (choices.priority !== KEEP) card.priority = choices.priority || "";
    if (choices.changeType !== KEEP) card.changeType = choices.changeType;
    if (choices.release !== KEEP) card.targetReleaseId = choices.release || null;
    if (destination && destination !== stage) {
      stage.cards.splice(stage.cards.indexOf(card), 1);
      destination.cards.push(card);
      logCardActivity(card, `Moved from ${stage.name} to ${destination.name} in a bulk update`);
      moved.push(card);
    } else {
      logCardActivity(card, "Updated in a bulk action");
    }
  }
  return { destination, moved };
}
