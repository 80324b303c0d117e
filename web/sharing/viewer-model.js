// The shared viewer's model: what `get_shared_board` answered, checked field by field. The viewer
// is public and the answer comes from the network, so nothing of it is trusted: every text is
// cut to its limit and has its control characters made visible, colours and the theme come only
// from the known values, addresses only through safeExternalUrl, and anything of an unexpected
// shape is dropped. An answer without a usable board is refused as a whole (board null).
import { ACCENT_LABELS, VALID_LABELS, normalizeTheme } from "../core/constants.js";
import { CARD_TEXT_LIMITS } from "../core/cards.js";
import { isRecord } from "../core/json.js";
import { safeExternalUrl } from "../core/urls.js";

export const VIEWER_LIMITS = Object.freeze({
  boardName: 200,
  scopeLabel: 200,
  listName: 200,
  lists: 500,
  cardsPerList: 20000,
  checklistItems: 500,
  checklistText: 500,
  attachments: 100,
  attachmentLabel: 300,
  url: 2000,
  id: 200,
  comments: 500,
  authorName: 80,
  commentBody: 10000,
});

const PRIORITIES = ["p0", "p1", "p2", "p3"];
const DATE_KEY = /^\d{4}-\d{2}-\d{2}$/;
// C0 and C1 control characters other than tab and line feed.
// eslint-disable-next-line no-control-regex
const CONTROL_CHARACTERS = /[\u0000-\u0008\u000b-\u001f\u007f-\u009f]/g;
// eslint-disable-next-line no-control-regex
const ANY_CONTROL_CHARACTER = /[\u0000-\u001f\u007f-\u009f]/;

// A text field: a string cut to `limit` characters with control characters shown as U+FFFD, else "".
export function viewerText(value, limit) {
  if (typeof value !== "string") return "";
  return value.slice(0, limit).replace(CONTROL_CHARACTERS, "\uFFFD");
}

// An id is kept only as it is (a cut or altered id would name another card), else dropped.
function viewerId(value) {
  if (typeof value !== "string" || value === "" || value.length > VIEWER_LIMITS.id) return "";
  return ANY_CONTROL_CHARACTER.test(value) ? "" : value;
}

function oneOf(value, allowed) {
  return typeof value === "string" && allowed.includes(value) ? value : "";
}

function dateKey(value) {
  if (typeof value !== "string" || !DATE_KEY.test(value)) return "";
  return Number.isNaN(Date.parse(`${value}T00:00:00Z`)) ? "" : value;
}

function isoTime(value) {
  return typeof value === "string" && value.length <= 64 && !Number.isNaN(Date.parse(value)) ? value : "";
}

function records(value, limit) {
  return Array.isArray(value) ? value.slice(0, limit).filter(isRecord) : [];
}

function checklistOf(value) {
  return records(value, VIEWER_LIMITS.checklistItems).map((item) => ({
    text: viewerText(item.text, VIEWER_LIMITS.checklistText),
    done: item.done === true,
  }));
}

function attachmentsOf(value) {
  const attachments = [];
  for (const item of records(value, VIEWER_LIMITS.attachments)) {
    const url = typeof item.url === "string" && item.url.length <= VIEWER_LIMITS.url ? safeExternalUrl(item.url) : "";
    if (!url) continue;
    attachments.push({
      id: viewerId(item.id),
      label: viewerText(item.label, VIEWER_LIMITS.attachmentLabel).trim() || "Attachment",
      url,
      isImage: item.isImage === true,
    });
  }
  return attachments;
}

function cardOf(value) {
  const id = viewerId(value.id);
  if (!id) return null;
  const attachments = attachmentsOf(value.attachments);
  const coverId = viewerId(value.coverAttachmentId);
  const text = (field) => viewerText(value[field], CARD_TEXT_LIMITS[field]);
  return {
    id,
    title: text("title").trim() || "Untitled",
    description: text("description"),
    priority: oneOf(value.priority, PRIORITIES),
    label: oneOf(value.label, VALID_LABELS),
    dueDate: dateKey(value.dueDate),
    completed: value.completed === true,
    checklist: checklistOf(value.checklist),
    attachments,
    coverAttachmentId: coverId && attachments.some((attachment) => attachment.id === coverId) ? coverId : "",
    version: text("version"),
    environment: text("environment"),
    reproductionSteps: text("reproductionSteps"),
    expectedResult: text("expectedResult"),
    actualResult: text("actualResult"),
  };
}

// A card id names one card of the whole snapshot: a repeated id (a hostile answer) is dropped,
// so that opening a card and commenting on it always mean the same card.
function listsOf(value, seenCardIds) {
  const lists = [];
  for (const item of records(value, VIEWER_LIMITS.lists)) {
    const id = viewerId(item.id);
    if (!id) continue;
    const cards = [];
    for (const entry of records(item.cards, VIEWER_LIMITS.cardsPerList)) {
      const card = cardOf(entry);
      if (!card || seenCardIds.has(card.id)) continue;
      seenCardIds.add(card.id);
      cards.push(card);
    }
    lists.push({
      id,
      name: viewerText(item.name, VIEWER_LIMITS.listName).trim() || "Untitled list",
      accent: oneOf(item.accent, ACCENT_LABELS),
      showOnMainBoard: item.showOnMainBoard === true,
      cards,
    });
  }
  return lists;
}

function boardOf(value) {
  if (!isRecord(value)) return null;
  if (![value.lists, value.triage, value.suggestions].some(Array.isArray)) return null;
  const seenCardIds = new Set();
  const scope = isRecord(value.scope) ? value.scope : {};
  return {
    id: viewerId(value.id),
    name: viewerText(value.name, VIEWER_LIMITS.boardName).trim() || "Shared Tambry board",
    theme: normalizeTheme(value.theme),
    updatedAt: isoTime(value.updatedAt),
    scope: {
      releaseLabel: viewerText(scope.releaseLabel, VIEWER_LIMITS.scopeLabel).trim(),
      hasAdditionalFilters: scope.hasAdditionalFilters === true,
    },
    lists: listsOf(value.lists, seenCardIds),
    triage: listsOf(value.triage, seenCardIds),
    suggestions: listsOf(value.suggestions, seenCardIds),
  };
}

function commentsOf(value) {
  const comments = [];
  for (const item of records(value, VIEWER_LIMITS.comments)) {
    const cardId = viewerId(item.card_id);
    const body = viewerText(item.body, VIEWER_LIMITS.commentBody);
    if (!cardId || !body.trim()) continue;
    comments.push({
      cardId,
      authorName: viewerText(item.author_name, VIEWER_LIMITS.authorName).trim() || "Viewer",
      body,
      createdAt: isoTime(item.created_at),
    });
  }
  return comments;
}

// { board, mode, comments } from the function's answer; board is null when the share is
// unavailable or the answer is not a share at all.
export function sharedViewerModel(answer) {
  const record = isRecord(answer) ? answer : {};
  const board = boardOf(record.board);
  return {
    board,
    mode: board && record.mode === "comment" ? "comment" : "read",
    comments: board ? commentsOf(record.comments) : [],
  };
}

export function allSharedLists(board) {
  return [...board.lists, ...board.triage, ...board.suggestions];
}

export function findSharedCard(board, cardId) {
  for (const list of allSharedLists(board)) {
    const card = list.cards.find((entry) => entry.id === cardId);
    if (card) return card;
  }
  return null;
}

// The search over a shared card: title, description, version and environment only.
export function sharedCardMatches(card, search) {
  const needle = String(search ?? "")
    .trim()
    .toLowerCase();
  if (!needle) return true;
  return [card.title, card.description, card.version, card.environment].join(" ").toLowerCase().includes(needle);
}

const TAB_SOURCES = { triage: "Bug Triage", suggestions: "Suggestions" };

// The columns of a tab, each { list, source }: a source names the workflow a list is shown from.
export function sharedColumns(board, view) {
  if (view === "triage") return board.triage.map((list) => ({ list, source: "" }));
  if (view === "suggestions") return board.suggestions.map((list) => ({ list, source: "" }));
  return [
    ...board.triage.filter((list) => list.showOnMainBoard).map((list) => ({ list, source: TAB_SOURCES.triage })),
    ...board.suggestions
      .filter((list) => list.showOnMainBoard)
      .map((list) => ({ list, source: TAB_SOURCES.suggestions })),
    ...board.lists.map((list) => ({ list, source: "" })),
  ];
}

// The detail blocks of the card dialog, in order; empty when the card has none.
export function sharedCardDetails(card) {
  const blocks = [];
  if (card.description) blocks.push(card.description);
  if (card.version) blocks.push(`Version: ${card.version}`);
  if (card.environment) blocks.push(`Environment: ${card.environment}`);
  if (card.reproductionSteps) blocks.push(`Steps to reproduce:\n${card.reproductionSteps}`);
  if (card.expectedResult) blocks.push(`Expected:\n${card.expectedResult}`);
  if (card.actualResult) blocks.push(`Actual:\n${card.actualResult}`);
  return blocks;
}
