// Card and list moves as rules on the board records: where a dropped card goes, when a move
// into finished work must first ask for a changelog category, the move itself with its activity
// and the duplicates a resolution settles, and the reorder of main lists. Saving, undo, redraw
// and telling the user are the interface's business.
import { CHANGE_TYPE_CAPTIONS, VALID_CHANGE_TYPES } from "../core/constants.js";
import { logCardActivity } from "./cards.js";
import { boardAllContainers, findBoardContainer, isChangelogCompletionTarget } from "./lookups.js";

export const RESOLVED_STAGE_ID = "resolved";
export const NOISE_STAGE_ID = "noise";

// The drop rule on the tiles of a column, given as boxes ({ top, height }) in display order
// without the dragged one: the first tile whose vertical middle lies below the pointer, as its
// position in `boxes`, or -1 for the end. That is the tile with the largest negative value of
// pointer − top − height / 2.
export function dropBeforeIndex(boxes, pointerY) {
  let best = -1;
  let closest = Number.NEGATIVE_INFINITY;
  boxes.forEach((box, index) => {
    const offset = pointerY - box.top - box.height / 2;
    if (offset < 0 && offset > closest) {
      closest = offset;
      best = index;
    }
  });
  return best;
}

// The requested index of a drop in front of `beforeCardId`, counted in the container's full
// card list (which holds cards a filter hides or the virtual window leaves out); the end when
// there is no such card.
export function requestedIndex(container, beforeCardId) {
  const cards = Array.isArray(container?.cards) ? container.cards : [];
  const index = beforeCardId ? cards.findIndex((card) => card?.id === beforeCardId) : -1;
  return index < 0 ? cards.length : index;
}

// Where a card of this board is: its container with the container's type and its index.
export function locateCard(board, cardId) {
  for (const { container, type } of boardAllContainers(board)) {
    const cards = Array.isArray(container.cards) ? container.cards : [];
    const index = cards.findIndex((card) => card?.id === cardId);
    if (index >= 0) return { container, type, card: cards[index], index };
  }
  return null;
}

// A move of unclassified work into another container that finishes work asks for the
// changelog category first, unless the board switched the question off.
export function needsChangelogCategory(board, card, fromContainer, toContainer) {
  return (
    fromContainer !== toContainer &&
    isChangelogCompletionTarget(toContainer) &&
    card?.changeType === "ignore" &&
    board?.promptForCompletedCategory !== false
  );
}

// The answer of the category prompt read as a change type; anything unknown means "ignore".
export function chosenChangeType(value) {
  return VALID_CHANGE_TYPES.includes(value) ? value : "ignore";
}

// Sets the category chosen while moving into `containerName`; true when it changed.
export function applyMoveCategory(card, changeType, containerName) {
  if (card.changeType === changeType) return false;
  card.changeType = changeType;
  logCardActivity(
    card,
    `Changed changelog category to ${CHANGE_TYPE_CAPTIONS[changeType]} when moved to ${containerName}`,
  );
  return true;
}

// Every card of the board marked as a duplicate of the resolved card goes to "Duplicate /
// Noise" (those already there stay), each with the closing activity. Returns them.
export function settleLinkedDuplicates(board, resolvedCard) {
  const noise = findBoardContainer(board, NOISE_STAGE_ID);
  // Found first and moved after, so a card appended to Noise is not met a second time there.
  const found = [];
  for (const { container } of boardAllContainers(board)) {
    for (const card of container.cards || []) {
      if (!card || card === resolvedCard) continue;
      const links = Array.isArray(card.linkedCards) ? card.linkedCards : [];
      if (links.some((link) => link?.type === "duplicate_of" && link.cardId === resolvedCard.id)) {
        found.push({ card, container });
      }
    }
  }
  for (const { card, container } of found) {
    if (noise && container !== noise.container) {
      container.cards.splice(container.cards.indexOf(card), 1);
      noise.container.cards.push(card);
    }
    logCardActivity(card, `Closed as duplicate after ${resolvedCard.title} was resolved`);
  }
  return found.map(({ card }) => card);
}

// Moves the card to `targetContainerId` at the requested index. Inside one container a
// requested index past the card's old place counts the card itself, so it is reduced by one:
// a card dragged down lands right above the card named as the insertion point. Returns
// { card, from, to, settled } or null when the card or the target is not on the board.
export function moveCardData(board, cardId, targetContainerId, requested) {
  const source = locateCard(board, cardId);
  const target = findBoardContainer(board, targetContainerId);
  if (!source || !target) return null;
  const { card, container: from, index: oldIndex } = source;
  const to = target.container;
  let index = Number.isFinite(requested) ? Math.trunc(requested) : to.cards.length;
  if (from === to && index > oldIndex) index -= 1;
  from.cards.splice(oldIndex, 1);
  index = Math.max(0, Math.min(index, to.cards.length));
  to.cards.splice(index, 0, card);
  if (from.name !== to.name) logCardActivity(card, `Moved from ${from.name} to ${to.name}`);
  // A reorder inside Resolved resolves nothing new, so it settles nothing again.
  const resolving = from !== to && target.type === "triage" && to.id === RESOLVED_STAGE_ID;
  const settled = resolving ? settleLinkedDuplicates(board, card) : [];
  return { card, from: source, to: target, index, settled };
}

// Puts the dragged main list in the target list's place; the target shifts by one. False when
// nothing moved (the same list, or either one missing).
export function moveListData(board, listId, targetListId) {
  if (listId === targetListId) return false;
  const from = board.lists.findIndex((list) => list.id === listId);
  const to = board.lists.findIndex((list) => list.id === targetListId);
  if (from < 0 || to < 0) return false;
  const [list] = board.lists.splice(from, 1);
  board.lists.splice(to, 0, list);
  return true;
}
