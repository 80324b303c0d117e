// The card record's defaults and text limits. Storage never holds defaults: cards are compacted
// before they are stored, exported or uploaded and hydrated when loaded, and the two are exact
// inverses for fields at their defaults. A field holding a value of the wrong type is left alone
// by both, so neither can silently lose data.
import { cloneJson, isRecord, setOwnField } from "./json.js";
import { CONTAINER_COLLECTIONS } from "./containers.js";

export const CARD_STORAGE_DEFAULTS = Object.freeze({
  description: "",
  dueDate: "",
  label: "",
  priority: "",
  changeType: "ignore",
  reporter: "",
  version: "",
  environment: "",
  sourceUrl: "",
  discordThreadId: "",
  discordForumThreadId: "",
  discordForumChannelId: "",
  discordPrivateSubmission: false,
  moreInfoRequestedAt: "",
  resolvedNotifiedAt: "",
  shippedNotifiedAt: "",
  reproductionSteps: "",
  expectedResult: "",
  actualResult: "",
});

export const CARD_LIST_FIELDS = Object.freeze(["checklist", "attachments", "comments", "activity", "linkedCards"]);

// Checked in this order; the order decides which field a message names.
export const CARD_TEXT_LIMITS = Object.freeze({
  title: 160,
  description: 12000,
  reporter: 100,
  version: 80,
  environment: 140,
  sourceUrl: 2000,
  reproductionSteps: 8000,
  expectedResult: 4000,
  actualResult: 8000,
});

export const CARD_TEXT_LABELS = Object.freeze({
  title: "Title",
  description: "Description",
  reporter: "Reporter",
  version: "Version",
  environment: "Environment",
  sourceUrl: "Source URL",
  reproductionSteps: "Reproduction steps",
  expectedResult: "Expected result",
  actualResult: "Actual result",
});

// Below the sum of the single limits (34,480), so it can bind on its own.
export const CARD_TEXT_TOTAL_LIMIT = 32000;

const scalarDefaults = new Map(Object.entries(CARD_STORAGE_DEFAULTS));
const listFields = new Set(CARD_LIST_FIELDS);

function isEmptyMap(value) {
  if (!isRecord(value)) return false;
  for (const key in value) if (Object.hasOwn(value, key)) return false;
  return true;
}

function isStoredDefault(field, value) {
  if (scalarDefaults.has(field)) return value === scalarDefaults.get(field);
  if (listFields.has(field)) return Array.isArray(value) && value.length === 0;
  if (field === "customFields") return isEmptyMap(value);
  return false;
}

// Lengths are UTF-16 code units, as the editor's maxlength counts them.
function textLength(value) {
  return typeof value === "string" ? value.length : 0;
}

function groupedNumber(number, locale) {
  try {
    return new Intl.NumberFormat(locale).format(number);
  } catch {
    return new Intl.NumberFormat().format(number);
  }
}

// `locale` is for callers and tests that need a fixed locale; the page passes none and so
// groups digits the way the user's own locale does.
export function validateCardTextLimits(card, locale) {
  const source = isRecord(card) ? card : {};
  const format = (number) => groupedNumber(number, locale);
  let total = 0;
  for (const [field, limit] of Object.entries(CARD_TEXT_LIMITS)) {
    const length = textLength(source[field]);
    total += length;
    if (length > limit) {
      const message = `${CARD_TEXT_LABELS[field]} is ${format(length)} characters. The limit is ${format(limit)}.`;
      return { ok: false, field, length, limit, total, message };
    }
  }
  if (total > CARD_TEXT_TOTAL_LIMIT) {
    const message =
      `This card contains ${format(total)} characters across its text fields. ` +
      `The combined limit is ${format(CARD_TEXT_TOTAL_LIMIT)}.`;
    return { ok: false, field: "total", length: total, limit: CARD_TEXT_TOTAL_LIMIT, total, message };
  }
  return { ok: true, field: "", length: total, limit: CARD_TEXT_TOTAL_LIMIT, total, message: "" };
}

export function hydrateCardDefaults(card) {
  if (!isRecord(card)) return card;
  // Spelled out: named field reads are several times faster than keyed ones, and hydration
  // runs on every card whenever a board is looked up.
  if (card.description === undefined) card.description = "";
  if (card.dueDate === undefined) card.dueDate = "";
  if (card.label === undefined) card.label = "";
  if (card.priority === undefined) card.priority = "";
  if (card.changeType === undefined) card.changeType = "ignore";
  if (card.reporter === undefined) card.reporter = "";
  if (card.version === undefined) card.version = "";
  if (card.environment === undefined) card.environment = "";
  if (card.sourceUrl === undefined) card.sourceUrl = "";
  if (card.discordThreadId === undefined) card.discordThreadId = "";
  if (card.discordForumThreadId === undefined) card.discordForumThreadId = "";
  if (card.discordForumChannelId === undefined) card.discordForumChannelId = "";
  if (card.discordPrivateSubmission === undefined) card.discordPrivateSubmission = false;
  if (card.moreInfoRequestedAt === undefined) card.moreInfoRequestedAt = "";
  if (card.resolvedNotifiedAt === undefined) card.resolvedNotifiedAt = "";
  if (card.shippedNotifiedAt === undefined) card.shippedNotifiedAt = "";
  if (card.reproductionSteps === undefined) card.reproductionSteps = "";
  if (card.expectedResult === undefined) card.expectedResult = "";
  if (card.actualResult === undefined) card.actualResult = "";
  if (!Array.isArray(card.checklist)) card.checklist = [];
  if (!Array.isArray(card.attachments)) card.attachments = [];
  if (!Array.isArray(card.comments)) card.comments = [];
  if (!Array.isArray(card.activity)) card.activity = [];
  if (!Array.isArray(card.linkedCards)) card.linkedCards = [];
  if (!isRecord(card.customFields)) card.customFields = {};
  return card;
}

export function compactCardDefaultsInPlace(card) {
  if (!isRecord(card)) return card;
  for (const field of Object.keys(card)) if (isStoredDefault(field, card[field])) delete card[field];
  return card;
}

// Copies without the defaults rather than copying and deleting: deleting fields leaves objects
// in a slow dictionary form that makes the following serialisation markedly slower.
function compactCardCopy(card) {
  if (!isRecord(card)) return cloneJson(card);
  const copy = {};
  for (const field of Object.keys(card)) {
    const value = card[field];
    if (value !== undefined && !isStoredDefault(field, value)) setOwnField(copy, field, cloneJson(value));
  }
  return copy;
}

function compactContainerCopy(container) {
  if (!isRecord(container)) return cloneJson(container);
  const copy = {};
  for (const field of Object.keys(container)) {
    const value = container[field];
    if (field === "cards" && Array.isArray(value)) copy.cards = value.map(compactCardCopy);
    else if (value !== undefined) setOwnField(copy, field, cloneJson(value));
  }
  return copy;
}

const collectionFields = new Set(CONTAINER_COLLECTIONS.map((collection) => collection.field));

function compactBoardCopy(board, includeRevisions) {
  if (!isRecord(board)) return cloneJson(board);
  const copy = {};
  for (const field of Object.keys(board)) {
    const value = board[field];
    if (value === undefined) continue;
    if (collectionFields.has(field) && Array.isArray(value)) copy[field] = value.map(compactContainerCopy);
    else if (field === "revisions" && includeRevisions && Array.isArray(value))
      copy.revisions = value.map(compactRevisionCardDefaults);
    else setOwnField(copy, field, cloneJson(value));
  }
  return copy;
}

// A deep copy of the board with every card compacted; the board passed in is not changed.
export function compactBoardCardDefaults(board, includeRevisions = true) {
  return compactBoardCopy(board, includeRevisions !== false);
}

// A deep copy of one revision record with the cards of its snapshot and of its delta's
// upserts compacted.
export function compactRevisionCardDefaults(revision) {
  if (!isRecord(revision)) return cloneJson(revision);
  const copy = {};
  for (const field of Object.keys(revision)) {
    const value = revision[field];
    if (value === undefined) continue;
    setOwnField(copy, field, field === "snapshot" ? compactBoardCopy(value, false) : cloneJson(value));
  }
  const upserts = copy.delta?.cards?.upsert;
  if (Array.isArray(upserts)) {
    for (const entry of upserts) if (isRecord(entry) && isRecord(entry.card)) compactCardDefaultsInPlace(entry.card);
  }
  return copy;
}

// New ids for a duplicated card's attachments, in the same order, with the cover following its
// attachment. Private storage paths are kept, so both cards show the same stored image.
export function remapDuplicatedAttachments(attachments, coverAttachmentId, makeId) {
  const newIds = new Map();
  const copies = [];
  for (const attachment of Array.isArray(attachments) ? attachments : []) {
    if (!isRecord(attachment)) continue;
    const copy = cloneJson(attachment);
    copy.id = makeId();
    if (attachment.id !== undefined && !newIds.has(attachment.id)) newIds.set(attachment.id, copy.id);
    copies.push(copy);
  }
  let cover = coverAttachmentId;
  if (cover !== false && cover !== undefined && cover !== null && cover !== "") cover = newIds.get(cover);
  return { attachments: copies, coverAttachmentId: cover };
}

// Every non-empty text `storagePath` anywhere in the value, in the order first met. Each object
// is visited once, so shared or cyclic structures cannot make the walk loop.
export function collectAttachmentStoragePaths(value, paths = new Set()) {
  const seen = new Set();
  const pending = [value];
  while (pending.length) {
    const item = pending.pop();
    if (item === null || typeof item !== "object" || seen.has(item)) continue;
    seen.add(item);
    const children = Array.isArray(item) ? item : Object.values(item);
    if (!Array.isArray(item) && typeof item.storagePath === "string" && item.storagePath) paths.add(item.storagePath);
    for (let index = children.length - 1; index >= 0; index -= 1) {
      const child = children[index];
      if (child !== null && typeof child === "object") pending.push(child);
    }
  }
  return paths;
}

export function attachmentPathsRemoved(before, after) {
  const kept = collectAttachmentStoragePaths(after);
  return [...collectAttachmentStoragePaths(before)].filter((path) => !kept.has(path));
}
