// Card constructors and the normalisation every loaded, imported, restored, templated or
// duplicated card goes through, so the rest of the page can read every field without checks.
import { VALID_CHANGE_TYPES, VALID_LABELS, VALID_PRIORITIES } from "../core/constants.js";
import { id } from "../core/ids.js";
import { cloneJson, isRecord, textOf } from "../core/json.js";
import {
  CARD_LIST_FIELDS,
  CARD_STORAGE_DEFAULTS,
  hydrateCardDefaults,
  remapDuplicatedAttachments,
} from "../core/cards.js";
import { isImageUrl } from "../core/urls.js";

export const CARD_LINK_TYPES = ["related", "blocks", "blocked_by", "duplicate_of"];

// Optional text fields: false, like a missing value, reads as empty.
function optionalText(value) {
  return value === false ? "" : textOf(value);
}

// The value when it is already one of `allowed`, else its lower-cased text when that is,
// else `fallback`. The first test keeps the common case free of allocations.
function tableValue(value, allowed, fallback) {
  if (allowed.includes(value)) return value;
  const text = value === undefined || value === null ? "" : String(value).toLowerCase();
  return allowed.includes(text) ? text : fallback;
}

function isExactLink(link) {
  if (!isRecord(link) || typeof link.cardId !== "string" || link.cardId === "") return false;
  if (!CARD_LINK_TYPES.includes(link.type)) return false;
  const keys = Object.keys(link);
  return keys.length === 2 && keys[0] === "cardId" && keys[1] === "type";
}

function normalizedLinks(links) {
  if (links.every(isExactLink)) return links;
  return links
    .filter((link) => isRecord(link) && optionalText(link.cardId) !== "" && CARD_LINK_TYPES.includes(link.type))
    .map((link) => ({ cardId: String(link.cardId), type: link.type }));
}

// Runs on every card each time a board is looked up, so it leaves records that are already in
// shape untouched rather than rebuilding them, and reads fields by name (much faster than by a
// computed key).
export function ensureCardDetails(card) {
  if (!isRecord(card)) return card;
  hydrateCardDefaults(card);
  for (const comment of card.comments) if (isRecord(comment) && !comment.id) comment.id = id("comment");

  card.label = tableValue(card.label, VALID_LABELS, "");
  card.priority = tableValue(card.priority, VALID_PRIORITIES, "");
  card.changeType = tableValue(card.changeType, VALID_CHANGE_TYPES, "ignore");

  card.discordThreadId = optionalText(card.discordThreadId);
  card.discordForumThreadId = optionalText(card.discordForumThreadId);
  card.discordForumChannelId = optionalText(card.discordForumChannelId);
  card.moreInfoRequestedAt = optionalText(card.moreInfoRequestedAt);
  card.resolvedNotifiedAt = optionalText(card.resolvedNotifiedAt);
  card.shippedNotifiedAt = optionalText(card.shippedNotifiedAt);
  card.discordPrivateSubmission = Boolean(card.discordPrivateSubmission);
  card.linkedCards = normalizedLinks(card.linkedCards);

  for (const attachment of card.attachments) {
    if (isRecord(attachment)) attachment.legacyImageUnavailable = Boolean(attachment.legacyImageUnavailable);
  }
  return card;
}

function activityEntry(text, createdAt) {
  return { id: id("activity"), text, createdAt };
}

export function newCardData(cardId, title, extra = {}) {
  const now = new Date().toISOString();
  const card = { id: cardId, title, ...CARD_STORAGE_DEFAULTS };
  for (const field of CARD_LIST_FIELDS) card[field] = [];
  card.activity.push(activityEntry("Card created", now));
  card.customFields = {};
  card.createdAt = now;
  if (isRecord(extra)) for (const field of Object.keys(extra)) card[field] = extra[field];
  return card;
}

export function logCardActivity(card, text) {
  if (!isRecord(card)) return card;
  ensureCardDetails(card);
  card.activity.push(activityEntry(text, new Date().toISOString()));
  return card;
}

function withNewIds(entries, prefix) {
  return entries.filter(isRecord).map((entry) => ({ ...entry, id: id(prefix) }));
}

// A copy that is a card of its own: new ids throughout, and none of the source's Discord
// thread, so replies and stage changes of the copy never reach the original reporter.
export function duplicatedCardData(sourceCard, prefix = "card", titleSuffix = "", resetConversation = false) {
  const copy = isRecord(sourceCard) ? cloneJson(sourceCard) : {};
  copy.id = id(prefix);
  if (titleSuffix) copy.title = `${optionalText(copy.title)}${titleSuffix}`;
  copy.createdAt = new Date().toISOString();

  if (Array.isArray(copy.checklist)) copy.checklist = withNewIds(copy.checklist, "check");
  const remapped = remapDuplicatedAttachments(copy.attachments, copy.coverAttachmentId, () => id("attachment"));
  copy.attachments = remapped.attachments;
  if (remapped.coverAttachmentId === undefined) delete copy.coverAttachmentId;
  else copy.coverAttachmentId = remapped.coverAttachmentId;

  if (resetConversation) {
    copy.comments = [];
    copy.activity = [];
  } else {
    if (Array.isArray(copy.comments)) copy.comments = withNewIds(copy.comments, "comment");
    if (Array.isArray(copy.activity)) copy.activity = withNewIds(copy.activity, "activity");
  }

  for (const field of ["discordThreadId", "discordForumThreadId", "discordForumChannelId"]) copy[field] = "";
  copy.moreInfoRequestedAt = "";
  copy.resolvedNotifiedAt = "";
  copy.discordPrivateSubmission = false;
  if (typeof copy.source === "string" && copy.source.startsWith("discord")) copy.source = "manual";
  return ensureCardDetails(copy);
}

export function isImageAttachment(attachment) {
  if (!isRecord(attachment)) return false;
  if (attachment.isImage === true) return true;
  // An address brought in from another tool is shown as a link and never fetched.
  if (attachment.isImage === false) return false;
  if (typeof attachment.storagePath === "string" && attachment.storagePath) return true;
  return isImageUrl(attachment.url);
}
