// The reporter conversations of Discord on the page: the open card's messages (loaded when it
// opens, its inbound ones marked read), the unread count on the Bug Triage view's Reporter Inbox
// button, inbound messages arriving live, and linking the owner's tickets to their cards.
import { featureAction } from "../app/features.js";
import { tell } from "../app/commit.js";
import { isSignedIn } from "../cloud/cloud-state.js";
import { activeBoard } from "../model/lookups.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { byId, element } from "../ui/dom.js";
import { renderComments } from "../sharing/comment-section.js";
import { countUnreadMessages, markCardMessagesRead, readCardMessages } from "./conversation-rows.js";
import { tambryWorkerRequest } from "./worker-client.js";

// The Discord messages of the card last opened, newest first.
export const ownerDiscord = { cardId: "", rows: [] };
// The unread count last read, per board; a board missing here is counted on the next draw.
const unreadCounts = new Map();
// Who is told of an inbound message besides the open card (the open inbox).
const inboundListeners = new Set();

const isCardOpen = (cardId) => Boolean(byId("cardDialog")?.open) && ownerDiscord.cardId === cardId;

export async function loadDiscordConversationMessages(cardId) {
  Object.assign(ownerDiscord, { cardId, rows: [] });
  const board = activeBoard();
  if (!isSignedIn() || !board) return;
  const answer = await readCardMessages(board.id, cardId);
  if (answer.error) {
    recordDiagnostic("Discord conversations", "error", `Reading messages: ${answer.error}`);
    return;
  }
  if (ownerDiscord.cardId !== cardId) return;
  ownerDiscord.rows = answer.rows;
  await markDiscordMessagesRead(cardId);
  if (isCardOpen(cardId)) renderComments();
}

export async function markDiscordMessagesRead(cardId) {
  const board = activeBoard();
  if (!isSignedIn() || !board) return;
  if (!ownerDiscord.rows.some((row) => row.direction === "inbound" && !row.read_at)) return;
  const readAt = new Date().toISOString();
  const answer = await markCardMessagesRead(board.id, cardId, readAt);
  if (answer.error) {
    recordDiagnostic("Discord conversations", "error", `Marking messages read: ${answer.error}`);
    return;
  }
  if (ownerDiscord.cardId === cardId)
    for (const row of ownerDiscord.rows) if (row.direction === "inbound" && !row.read_at) row.read_at = readAt;
  refreshReporterInboxCount();
}

// The message a reply just sent, first in the open card's list.
export function addSentMessage(cardId, message) {
  if (!message || ownerDiscord.cardId !== cardId) return;
  ownerDiscord.rows = [message, ...ownerDiscord.rows.filter((row) => row.id !== message.id)];
}

/* ---------- the unread badge ---------- */

function inboxButton() {
  return byId("openReporterInboxButton");
}

function drawBadge(count) {
  const button = inboxButton();
  if (!button) return;
  let badge = button.querySelector(".reporter-inbox-badge");
  if (!badge) {
    badge = element("span", { className: "badge reporter-inbox-badge", attrs: { id: "reporterInboxBadge" } });
    button.append(" ", badge);
  }
  badge.textContent = String(count);
  badge.hidden = !count;
  badge.setAttribute("aria-label", `${count} unread`);
}

export async function refreshReporterInboxCount() {
  const board = activeBoard();
  if (!inboxButton() || !isSignedIn() || !board) return;
  const answer = await countUnreadMessages(board.id);
  if (answer.error) return;
  unreadCounts.set(board.id, answer.count);
  if (activeBoard()?.id === board.id) drawBadge(answer.count);
}

// After each redraw: the view's new button shows the count known, or reads it the first time.
export function drawReporterInboxBadge() {
  const board = activeBoard();
  if (!inboxButton() || !board || !isSignedIn()) return;
  if (unreadCounts.has(board.id)) drawBadge(unreadCounts.get(board.id));
  else {
    unreadCounts.set(board.id, 0);
    refreshReporterInboxCount();
  }
}

export function forgetConversations() {
  unreadCounts.clear();
  Object.assign(ownerDiscord, { cardId: "", rows: [] });
}

/* ---------- live messages ---------- */

export function onInboundRow(listener) {
  inboundListeners.add(listener);
  return () => inboundListeners.delete(listener);
}

export function onDiscordMessageInsert(row) {
  const board = activeBoard();
  if (!row || !board || row.board_id !== board.id) return;
  if (isCardOpen(row.card_id)) {
    if (!ownerDiscord.rows.some((known) => known.id === row.id)) ownerDiscord.rows = [row, ...ownerDiscord.rows];
    renderComments();
    if (row.direction === "inbound") markDiscordMessagesRead(row.card_id);
  } else if (row.direction === "inbound") refreshReporterInboxCount();
  if (row.direction === "inbound") for (const listener of inboundListeners) listener(row);
}

/* ---------- linking tickets ---------- */

export async function syncDiscordConversationLinks({ quiet = false } = {}) {
  if (!isSignedIn()) return null;
  try {
    return await tambryWorkerRequest("/api/conversation-register", { method: "POST", body: {} });
  } catch (error) {
    recordDiagnostic("Discord conversations", "error", error.message);
    if (!quiet) tell(`Discord conversation linking failed: ${error.message}`, { error: true });
    return null;
  }
}

// The private copy's signed address, through the attachment storage feature.
export function privateAttachmentAddress(item) {
  const address = featureAction("attachmentStorage", "displayAddress");
  return address ? address({ storagePath: item.storagePath, name: item.name }) || "" : "";
}
