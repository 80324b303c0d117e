// The consistency check behind the diagnostics self-check. It only reports: no load path
// refuses or repairs a workspace because of what it finds.
import { isRecord } from "./json.js";
import { CONTAINER_COLLECTIONS } from "./containers.js";

function isSet(value) {
  return value !== undefined && value !== null && value !== "" && value !== false;
}

function checkCard(card, seenCardIds, issues) {
  const cardId = isRecord(card) ? card.id : undefined;
  if (!isSet(cardId)) issues.push("A card is missing its ID.");
  else if (seenCardIds.has(cardId)) issues.push(`Duplicate card ID: ${cardId}`);
  else seenCardIds.add(cardId);
  if (!isRecord(card) || !isSet(card.coverAttachmentId)) return;
  const attachments = Array.isArray(card.attachments) ? card.attachments : [];
  const found = attachments.some((attachment) => isRecord(attachment) && attachment.id === card.coverAttachmentId);
  if (!found) issues.push(`Card ${isSet(cardId) ? cardId : "unknown"} has a missing cover attachment.`);
}

export function validateState(state) {
  const issues = [];
  const boards = isRecord(state) && Array.isArray(state.boards) ? state.boards : [];
  const seenBoardIds = new Set();
  const seenCardIds = new Set();
  for (const board of boards) {
    const boardId = isRecord(board) ? board.id : undefined;
    if (!isSet(boardId)) issues.push("A board is missing its ID.");
    else if (seenBoardIds.has(boardId)) issues.push(`Duplicate board ID: ${boardId}`);
    else seenBoardIds.add(boardId);
    if (!isRecord(board)) continue;
    for (const { field } of CONTAINER_COLLECTIONS) {
      if (!Array.isArray(board[field])) continue;
      for (const container of board[field]) {
        if (!isRecord(container) || !Array.isArray(container.cards)) continue;
        for (const card of container.cards) checkCard(card, seenCardIds, issues);
      }
    }
  }
  if (isRecord(state) && isSet(state.activeBoardId) && !seenBoardIds.has(state.activeBoardId)) {
    issues.push("The active board ID does not exist.");
  }
  return issues;
}
