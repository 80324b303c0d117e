// The card archive's rules on plain records: the rows a stage archive or a card delete writes,
// the chunks they are written in, where a row's `stage_id` points on the board, and the judging
// of a row read back — a row whose `data` is not a card (written by hand through the REST
// interface) becomes an unreadable entry that can be listed and deleted but never restored.
import { collectAttachmentStoragePaths, validateCardTextLimits } from "../core/cards.js";
import { cloneJson, isRecord, textOf } from "../core/json.js";
import { boardContainerCollection } from "../model/lookups.js";
import { deletedEntryKey } from "../model/recently-deleted.js";

export const ARCHIVE_CHUNK_SIZE = 100;
// A restore whose container is gone lands in Needs Review.
export const ARCHIVE_FALLBACK_STAGE_ID = "review";

const ORIGIN_BY_TYPE = { list: "Main Board", suggestion: "Suggestions", triage: "Bug Triage" };
const TEXT_FIELDS = ["title", "description", "reporter", "version", "environment", "sourceUrl"];
const LIST_FIELDS = ["attachments", "comments", "activity", "checklist", "linkedCards"];

export function chunked(items, size = ARCHIVE_CHUNK_SIZE) {
  const chunks = [];
  for (let start = 0; start < items.length; start += size) chunks.push(items.slice(start, start + size));
  return chunks;
}

// One row per card of the stage, in stage order, all with the one time stamp.
export function stageArchiveRows(board, stage, archivedAt) {
  return stage.cards.map((card) => ({
    board_id: board.id,
    card_id: card.id,
    stage_id: stage.id,
    data: cloneJson(card),
    archived_at: archivedAt,
  }));
}

// The row of a card deleted from its container; `type` is "list", "triage" or "suggestion".
export function deletedCardRow(board, type, container, card, archivedAt) {
  return {
    board_id: board.id,
    card_id: card.id,
    stage_id: `${type}:${container.id}`,
    data: cloneJson(card),
    archived_at: archivedAt,
  };
}

// "list:list_todo" → list "list_todo"; a bare id is a triage stage. Anything but "list" and
// "suggestion" counts as triage.
export function readArchiveStageId(stageId) {
  const text = textOf(stageId);
  const colon = text.indexOf(":");
  if (colon < 0) return { type: "triage", containerId: text };
  const named = text.slice(0, colon);
  return { type: named === "list" || named === "suggestion" ? named : "triage", containerId: text.slice(colon + 1) };
}

export function archiveContainer(board, stageId) {
  const { type, containerId } = readArchiveStageId(stageId);
  const collection = boardContainerCollection(board, type) || [];
  return { type, containerId, container: collection.find((entry) => entry?.id === containerId) || null };
}

// The container's name on the board, or the workflow's name once that container is gone.
export function archiveOrigin(board, stageId) {
  const { type, container } = archiveContainer(board, stageId);
  return textOf(container?.name) || ORIGIN_BY_TYPE[type];
}

// Whether a row's `data` can go back on the board as the card the row names.
export function isArchivedCard(row) {
  const card = row?.data;
  if (!isRecord(card) || typeof card.id !== "string" || !card.id || card.id !== row.card_id) return false;
  if (TEXT_FIELDS.some((field) => card[field] !== undefined && typeof card[field] !== "string")) return false;
  if (LIST_FIELDS.some((field) => card[field] !== undefined && !Array.isArray(card[field]))) return false;
  return validateCardTextLimits(card).ok;
}

// A row read back, as an entry of the "Recently deleted" list (web/model/recently-deleted.js).
// A readable row restores to the end of its container, or to Needs Review; an unreadable one
// keeps a key of its own so that no live card can ever stand for it.
export function archiveRowEntry(board, row) {
  const readable = isArchivedCard(row);
  const cardId = textOf(row?.card_id);
  const { type, containerId } = readArchiveStageId(row?.stage_id);
  const entry = {
    key: deletedEntryKey(board.id, readable ? "card" : "unreadable", cardId),
    kind: "card",
    itemId: cardId,
    title: readable ? textOf(row.data.title) || "Untitled report" : "Unreadable archived report",
    boardId: board.id,
    boardName: textOf(board.name),
    containerType: type,
    containerId,
    containerName: archiveOrigin(board, row?.stage_id),
    position: null,
    fallbackStageId: ARCHIVE_FALLBACK_STAGE_ID,
    cardCount: 1,
    deletedAt: textOf(row?.archived_at),
  };
  if (!readable) return { ...entry, unreadable: true };
  const paths = [...collectAttachmentStoragePaths(row.data)];
  return { ...entry, card: row.data, ...(paths.length ? { storagePaths: paths } : {}) };
}
