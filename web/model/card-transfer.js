// Moving or copying a card to another board. A moved card is the same record with its history
// and activity; a copy is a card of its own with new ids. Private images keep their storage
// path, which names the board they were uploaded to: nothing is uploaded again or removed.
// Links to cards that the target board does not hold would point nowhere there and are dropped.
import { isRecord } from "../core/json.js";
import { duplicatedCardData, logCardActivity } from "./cards.js";
import { allBoardEntries, boardAllContainers, boardById, findCard, workspaceChanged } from "./lookups.js";

// The containers of `board` a card can be placed in: { id, name, group } in board order.
export function transferTargets(board) {
  const groups = { lists: "Lists", triage: "Bug triage", suggestions: "Suggestions" };
  return Object.entries(groups).flatMap(([field, group]) =>
    (Array.isArray(board?.[field]) ? board[field] : [])
      .filter((container) => isRecord(container) && Array.isArray(container.cards))
      .map((container) => ({ id: container.id, name: String(container.name ?? ""), group })),
  );
}

function cardIdsOf(board) {
  return new Set(
    allBoardEntries(board)
      .map((entry) => entry.card?.id)
      .filter(Boolean),
  );
}

function withoutDanglingLinks(card, keptIds) {
  const links = Array.isArray(card.linkedCards) ? card.linkedCards : [];
  const kept = links.filter((link) => isRecord(link) && keptIds.has(link.cardId));
  card.linkedCards = kept;
  return links.length - kept.length;
}

// Moves (or with `copy` copies) the card to the container of the target board. Returns
// { card, source, target, droppedLinks } or null when the card, board or container is gone.
// Cards left on the source board lose their links to a moved card.
export function transferCardData(cardId, targetBoardId, containerId, { copy = false } = {}) {
  const found = findCard(cardId);
  const target = boardById(targetBoardId);
  const container = target && boardAllContainers(target).find((entry) => entry.container.id === containerId)?.container;
  if (!found || !target || target === found.board || !Array.isArray(container?.cards)) return null;
  const source = found.board;
  const card = copy ? duplicatedCardData(found.card, "card") : found.card;
  const droppedLinks = withoutDanglingLinks(card, cardIdsOf(target));
  if (!copy) {
    found.list.cards.splice(found.index, 1);
    for (const { card: other } of allBoardEntries(source)) {
      if (isRecord(other) && Array.isArray(other.linkedCards))
        other.linkedCards = other.linkedCards.filter((link) => link?.cardId !== cardId);
    }
  }
  const verb = copy ? "Copied" : "Moved";
  logCardActivity(card, `${verb} from board “${source.name}” to “${target.name}”`);
  if (copy) logCardActivity(found.card, `Copied to board “${target.name}”`);
  container.cards.push(card);
  workspaceChanged();
  return { card, source, target, droppedLinks };
}
