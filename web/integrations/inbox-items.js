// The rows of the Reporter Inbox and the Tambry Inbox, from the rows read and the board. Pure.
import { formatDate, parseDateKey } from "../model/format.js";
import { isOpenWorkEntry } from "../model/lookups.js";
import { inboxLine, messageTime, messageWhere } from "./conversation-texts.js";

const DUE_WINDOW_DAYS = 7;

// Every card of the board with its container: lists, triage and suggestion stages.
function boardEntries(board) {
  const containers = [...(board?.lists || []), ...(board?.triage || []), ...(board?.suggestions || [])];
  return containers.flatMap((list) =>
    (Array.isArray(list?.cards) ? list.cards : []).filter(Boolean).map((card) => ({ card, list })),
  );
}

const titleOf = (cards, cardId, fallback) => String(cards.get(cardId)?.title || "").trim() || fallback;

export function messageItems(rows, cards) {
  return rows.map((row) => ({
    cardId: row.card_id,
    kind: messageWhere(row),
    tag: row.visibility === "private" ? "Private" : "Public",
    title: titleOf(cards, row.card_id, "Linked report"),
    text: inboxLine(row),
    time: messageTime(row),
    unread: !row.read_at,
    messageId: row.id,
  }));
}

export function viewerItems(rows, cards) {
  return rows.map((row) => ({
    cardId: row.card_id,
    kind: "Shared viewer",
    title: titleOf(cards, row.card_id, "Shared card"),
    text: inboxLine(row, "Viewer"),
    time: typeof row.created_at === "string" ? row.created_at : "",
    unread: false,
  }));
}

// Open work whose due day ends within seven days from now, overdue work included.
export function dueItems(board, now = new Date()) {
  const limit = new Date(now);
  limit.setDate(limit.getDate() + DUE_WINDOW_DAYS);
  const items = [];
  for (const { card, list } of boardEntries(board)) {
    const due = parseDateKey(card.dueDate);
    if (!due || !isOpenWorkEntry({ card, list })) continue;
    const end = new Date(due);
    end.setHours(23, 59, 59, 0);
    if (end > limit) continue;
    items.push({
      cardId: card.id,
      kind: "due",
      title: String(card.title || ""),
      text: `${list.name} · due ${formatDate(card.dueDate)}`,
      time: card.dueDate,
      unread: false,
    });
  }
  return items;
}

export function cardsById(board) {
  return new Map(boardEntries(board).map(({ card }) => [card.id, card]));
}

// Newest first by the time text, as written (a bare due date sorts after that day's timestamps).
export const byTimeDescending = (items) => [...items].sort((a, b) => (a.time < b.time ? 1 : a.time > b.time ? -1 : 0));
