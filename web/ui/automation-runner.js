// Runs a board's automation rules after an edit that names a trigger (a completed card move, a
// priority change). It runs inside the commit of that edit, between its save and its redraw, so
// its own commit saves with the rules' revision text and leaves the redraw to the edit.
import { commit } from "../app/commit.js";
import { applyAutomationRules, automationRevisionText, matchingRules } from "../model/automations.js";
import { findCard } from "../model/lookups.js";
import { syncCardStage } from "./card-moves.js";

// Above 0 while rules run: what rules change never triggers rules.
let automationDepth = 0;

export function runAutomations(card, trigger, value) {
  if (automationDepth !== 0 || !card) return;
  const found = findCard(card.id);
  if (!found) return;
  const { board } = found;
  const matched = matchingRules(board, trigger, value).length;
  if (!matched) return;
  automationDepth += 1;
  try {
    let result = null;
    commit({
      change: () => {
        result = applyAutomationRules(board, card.id, trigger, value);
        return result.changed;
      },
      save: { revisionChanges: [automationRevisionText(matched)] },
      render: false,
    });
    for (const { card: moved, stageId } of result?.stageMoves || []) syncCardStage(moved, board.id, stageId);
  } finally {
    automationDepth -= 1;
  }
}

export const automationsFeature = {
  id: "automations",
  automations: runAutomations,
};
