// The three container collections of a board, with the type word each one's containers carry
// ("list", "triage", "suggestion"), in the order every walk over a board visits them.
import { isRecord } from "./json.js";

export const CONTAINER_COLLECTIONS = Object.freeze([
  Object.freeze({ type: "list", field: "lists" }),
  Object.freeze({ type: "triage", field: "triage" }),
  Object.freeze({ type: "suggestion", field: "suggestions" }),
]);

// Calls visit(card, container, type) for every record card of every record container of the
// board: lists, then triage stages, then suggestion stages. Anything malformed is passed over.
export function forEachBoardCard(board, visit) {
  if (!isRecord(board)) return;
  for (const { type, field } of CONTAINER_COLLECTIONS) {
    const containers = board[field];
    if (!Array.isArray(containers)) continue;
    for (const container of containers) {
      if (!isRecord(container) || !Array.isArray(container.cards)) continue;
      for (const card of container.cards) if (isRecord(card)) visit(card, container, type);
    }
  }
}
