// The rules of "Recently deleted": what a deleted card or list leaves behind so it can come
// back, how long it is kept and how many, and where a restore puts it. Each deletion makes an
// entry (a small summary the list shows) and a payload (the card or list itself, its cards
// compacted as stored). The stores that keep them and the dialog that lists them build on this.
import { collectAttachmentStoragePaths, compactCardDefaultsInPlace } from "../core/cards.js";
import { forEachBoardCard } from "../core/containers.js";
import { cloneJson, isRecord, textOf } from "../core/json.js";
import { ensureCardDetails } from "./cards.js";
import { boardContainerCollection } from "./lookups.js";
import { ensureBoardTriage } from "./normalize.js";

export const RECENTLY_DELETED_DAYS = 30;
export const RECENTLY_DELETED_MS = RECENTLY_DELETED_DAYS * 24 * 60 * 60 * 1000;
// Cards kept over all entries; a deleted list counts its cards.
export const RECENTLY_DELETED_CARD_LIMIT = 10000;

// Where a card of each collection goes back when its own container is gone.
const FIRST_STAGE = { triage: "raw", suggestion: "submissions" };

export function deletedEntryKey(boardId, kind, itemId) {
  return `${boardId}:${kind}:${itemId}`;
}

function compactedCard(card) {
  return compactCardDefaultsInPlace(cloneJson(card));
}

function withStoragePaths(entry, value) {
  const paths = [...collectAttachmentStoragePaths(value)];
  if (paths.length) entry.storagePaths = paths;
  return entry;
}

// A card about to leave `container` (of collection `type`: "list", "triage", "suggestion") at
// `position` of the board. Returns { entry, payload }.
export function deletedCardRecord({ board, container, type, card, position }, now = new Date()) {
  const key = deletedEntryKey(board.id, "card", card.id);
  const entry = {
    key,
    kind: "card",
    itemId: card.id,
    title: textOf(card.title),
    boardId: board.id,
    boardName: textOf(board.name),
    containerType: type,
    containerId: container.id,
    containerName: textOf(container.name),
    position,
    cardCount: 1,
    deletedAt: now.toISOString(),
  };
  return { entry: withStoragePaths(entry, card), payload: { key, card: compactedCard(card) } };
}

// A list (or a custom workflow stage) about to leave the board's collection `type` at `position`,
// with all of its cards.
export function deletedListRecord({ board, type, list, position }, now = new Date()) {
  const key = deletedEntryKey(board.id, "list", list.id);
  const cards = Array.isArray(list.cards) ? list.cards.filter(isRecord) : [];
  const entry = {
    key,
    kind: "list",
    itemId: list.id,
    title: textOf(list.name),
    boardId: board.id,
    boardName: textOf(board.name),
    containerType: type,
    containerId: list.id,
    containerName: textOf(list.name),
    position,
    cardCount: cards.length,
    deletedAt: now.toISOString(),
  };
  const stored = { ...cloneJson(list), cards: cards.map(compactedCard) };
  return { entry: withStoragePaths(entry, cards), payload: { key, list: stored } };
}

/* ---------- keeping: expiry and the cap ---------- */

function deletedTime(entry) {
  const time = Date.parse(entry?.deletedAt);
  return Number.isFinite(time) ? time : -Infinity;
}

// An empty list still takes a place, so no number of them is unbounded.
export function entryWeight(entry) {
  return Math.max(1, Number.isSafeInteger(entry?.cardCount) ? entry.cardCount : 1);
}

// Kept for 30 days to the millisecond; an entry without a readable time has expired.
export function isExpired(entry, nowMs) {
  return nowMs - deletedTime(entry) > RECENTLY_DELETED_MS;
}

export function newestFirst(entries) {
  return [...entries].sort((a, b) => deletedTime(b) - deletedTime(a));
}

// The entries to drop: every expired one, then the oldest until the cards of the rest fit the
// limit. An entry heavier than the limit on its own cannot be kept, and takes nothing with it.
export function entriesToDrop(entries, nowMs, limit = RECENTLY_DELETED_CARD_LIMIT) {
  const dropped = [];
  let total = 0;
  let full = false;
  for (const entry of newestFirst(entries)) {
    const weight = entryWeight(entry);
    if (isExpired(entry, nowMs) || weight > limit) {
      dropped.push(entry);
      continue;
    }
    // Once one does not fit, everything older goes too: the oldest are dropped first.
    if (full || total + weight > limit) {
      full = true;
      dropped.push(entry);
      continue;
    }
    total += weight;
  }
  return dropped;
}

/* ---------- listing ---------- */

function liveItemKeys(boards) {
  const keys = new Set();
  for (const board of boards) {
    if (!isRecord(board)) continue;
    for (const collection of [board.lists, board.triage, board.suggestions]) {
      for (const container of Array.isArray(collection) ? collection : []) {
        if (isRecord(container)) keys.add(deletedEntryKey(board.id, "list", container.id));
      }
    }
    forEachBoardCard(board, (card) => keys.add(deletedEntryKey(board.id, "card", card.id)));
  }
  return keys;
}

// Splits the entries of every source into those to show, newest first and each item once, and
// those whose card or list is on its board again (an Undo brought it back), which nothing can
// restore any more.
export function sortDeletedEntries(entries, boards) {
  const live = liveItemKeys(boards);
  const shown = [];
  const restored = [];
  const seen = new Set();
  for (const entry of newestFirst(entries)) {
    if (live.has(entry.key)) restored.push(entry);
    else if (!seen.has(entry.key)) {
      seen.add(entry.key);
      shown.push(entry);
    }
  }
  return { shown, restored };
}

/* ---------- restoring ---------- */

function boardCardIds(board) {
  const ids = new Set();
  forEachBoardCard(board, (card) => ids.add(card.id));
  return ids;
}

function hydratedCards(cards, liveIds) {
  return (Array.isArray(cards) ? cards : [])
    .filter((card) => isRecord(card) && !liveIds.has(card.id))
    .map((card) => ensureCardDetails(cloneJson(card)));
}

// Where a card of a container that is gone goes back: the triage stage the entry names, else the
// first main list (Raw Intake when the board has none), or the first stage of its workflow.
function fallbackContainer(board, type, fallbackStageId) {
  if (fallbackStageId) return board.triage.find((stage) => stage?.id === fallbackStageId) || null;
  if (type === "list" && board.lists.length) return board.lists[0];
  const stageId = FIRST_STAGE[type] || FIRST_STAGE.triage;
  const stages = type === "suggestion" ? board.suggestions : board.triage;
  return stages.find((stage) => stage?.id === stageId) || null;
}

function clampedPosition(position, length) {
  return Number.isSafeInteger(position) && position >= 0 ? Math.min(position, length) : length;
}

function cardTarget(board, entry) {
  const collection = boardContainerCollection(board, entry.containerType) || [];
  const home = collection.find((container) => container?.id === entry.containerId) || null;
  return { home, container: home || fallbackContainer(board, entry.containerType, entry.fallbackStageId) };
}

function restoreCard(board, entry, card) {
  const { home, container } = cardTarget(board, entry);
  if (!container || !isRecord(card)) return null;
  const [restored] = hydratedCards([card], boardCardIds(board));
  if (restored) {
    const position = home ? clampedPosition(entry.position, container.cards.length) : container.cards.length;
    container.cards.splice(position, 0, restored);
  }
  return { container, movedElsewhere: !home, cards: restored ? 1 : 0 };
}

function restoreList(board, entry, list) {
  const collection = boardContainerCollection(board, entry.containerType);
  if (!Array.isArray(collection) || !isRecord(list)) return null;
  const cards = hydratedCards(list.cards, boardCardIds(board));
  const existing = collection.find((container) => container?.id === list.id);
  if (existing) {
    existing.cards.push(...cards);
    return { container: existing, movedElsewhere: false, cards: cards.length };
  }
  const container = { ...cloneJson(list), cards };
  collection.splice(clampedPosition(entry.position, collection.length), 0, container);
  return { container, movedElsewhere: false, cards: cards.length };
}

// Whether restoreDeletedItem can put the item back on `board`: its payload is readable and a
// container can take it. Asked before the entry is forgotten.
export function canRestore(board, entry, payload) {
  if (!isRecord(board) || !isRecord(entry) || !isRecord(payload)) return false;
  ensureBoardTriage(board);
  if (entry.kind === "list")
    return Array.isArray(boardContainerCollection(board, entry.containerType)) && isRecord(payload.list);
  return isRecord(payload.card) && Boolean(cardTarget(board, entry).container);
}

// Puts a deleted item back on `board` (its own board, or the board the user restores into when
// that one is gone). A card returns to its place in its container (the end without a place), or
// to the end of the entry's fallback stage or the first list or stage when the container is gone; a list returns to its place with its cards. Cards
// already on the board are not added twice. Returns { container, movedElsewhere, cards } or null
// when nothing can take the item.
export function restoreDeletedItem(board, entry, payload) {
  if (!isRecord(board) || !isRecord(entry) || !isRecord(payload)) return null;
  ensureBoardTriage(board);
  return entry.kind === "list" ? restoreList(board, entry, payload.list) : restoreCard(board, entry, payload.card);
}

// The private images the given entries held, for the clean-up once they are gone.
export function storagePathsOf(entries) {
  return [...new Set((entries || []).flatMap((entry) => entry?.storagePaths || []))];
}

// The toast of a deletion: where the item went, or that it is gone for good.
export function deletionMessage(noun, kept) {
  return kept
    ? `${noun} moved to Recently deleted`
    : `${noun} deleted. It could not be kept for restore on this device.`;
}
