// A board's setup as rules on its records: main lists, new cards in any container (blank or
// from a card template), the template copy of a card, and the custom field definitions. The
// interface asks for names and confirmations and commits what these return.
import { collectAttachmentStoragePaths, validateCardTextLimits } from "../core/cards.js";
import { forEachBoardCard } from "../core/containers.js";
import { id } from "../core/ids.js";
import { cloneJson, isRecord } from "../core/json.js";
import { ensureCardDetails, newCardData } from "./cards.js";
import { countText } from "./format.js";
import { boardContainerCollection } from "./lookups.js";

export const CUSTOM_FIELD_NAME_LIMIT = 60;
export const CUSTOM_FIELD_CHOICE_LIMIT = 30;
const CUSTOM_FIELD_CHOICE_LENGTH = 60;
export const CUSTOM_FIELD_TYPES = [
  { value: "text", caption: "Text" },
  { value: "number", caption: "Number" },
  { value: "checkbox", caption: "Checkbox" },
  { value: "date", caption: "Date" },
  { value: "select", caption: "Dropdown" },
];

/* ---------- main lists ---------- */

export function appendList(board, name) {
  const list = { id: id("list"), name, cards: [] };
  board.lists.push(list);
  return list;
}

// Takes the list off the board; returns it with the private image paths its cards used, or
// null when the board has no such list.
export function removeList(board, listId) {
  const index = board.lists.findIndex((list) => list.id === listId);
  if (index < 0) return null;
  const [list] = board.lists.splice(index, 1);
  return { list, storagePaths: [...collectAttachmentStoragePaths(list.cards)] };
}

/* ---------- new cards ---------- */

// A destination is { type: "list" | "triage" | "suggestion", containerId }.
export function destinationNoun(type) {
  if (type === "triage") return "report";
  if (type === "suggestion") return "suggestion";
  return "card";
}

export function capitalized(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// Cards of either workflow share one prefix.
function cardPrefix(type) {
  return type === "list" ? "card" : "triage";
}

export function destinationContainer(board, destination) {
  const collection = boardContainerCollection(board, destination?.type) || [];
  return collection.find((container) => container?.id === destination.containerId) || null;
}

export function blankCardData(board, destination, title) {
  return newCardData(id(cardPrefix(destination.type)), title, {
    label: destination.type === "suggestion" ? "purple" : "",
    source: "manual",
    targetReleaseId: board.activeReleaseId,
  });
}

/* ---------- card templates ---------- */

// What belongs to one concrete card and never to its template.
function clearConcreteFields(card) {
  card.id = "";
  card.createdAt = "";
  card.attachments = [];
  card.coverAttachmentId = false;
  card.comments = [];
  card.activity = [];
  card.linkedCards = [];
  card.sourceUrl = "";
  card.reporter = "";
  card.dueDate = "";
  for (const field of ["discordThreadId", "discordForumThreadId", "discordForumChannelId", "discordReporterId"]) {
    card[field] = "";
  }
  card.moreInfoRequestedAt = "";
  card.resolvedNotifiedAt = "";
  card.shippedNotifiedAt = "";
  return card;
}

export function templateCardData(card) {
  return ensureCardDetails(clearConcreteFields(cloneJson(card)));
}

export function templateSummary(template) {
  const card = isRecord(template?.card) ? template.card : {};
  const count = Array.isArray(card.checklist) ? card.checklist.length : 0;
  return `${card.title || "Untitled card"} · ${countText(count, "checklist item")}`;
}

// A new card from the template for the destination: { card } or { error } when the template's
// card cannot become a card (no title, or text over the card limits). A template that came in
// by import is cleared again, so it can never carry another card's images or Discord thread.
export function cardFromTemplate(board, template, destination) {
  const copy = clearConcreteFields(cloneJson(isRecord(template?.card) ? template.card : {}));
  if (typeof copy.title !== "string" || !copy.title.trim()) {
    return { error: `The template “${template?.name ?? ""}” has no card title.` };
  }
  const limits = validateCardTextLimits(copy);
  if (!limits.ok) return { error: `The template “${template.name}” cannot be used: ${limits.message}` };
  copy.id = id(cardPrefix(destination.type));
  copy.createdAt = new Date().toISOString();
  copy.targetReleaseId = board.activeReleaseId;
  copy.checklist = (Array.isArray(copy.checklist) ? copy.checklist : [])
    .filter(isRecord)
    .map((item) => ({ ...item, id: id("check"), done: false }));
  copy.activity = [{ id: id("activity"), text: `Created from ${template.name} template`, createdAt: copy.createdAt }];
  return { card: ensureCardDetails(copy) };
}

/* ---------- custom fields ---------- */

const fieldNameKey = (name) =>
  String(name ?? "")
    .trim()
    .toLocaleLowerCase();

// The builder's input as a definition beside the board's `existingFields`: { field,
// droppedChoices }, { error, input } naming the input at fault ("name" or "choices"), or null
// for an empty name (which adds nothing). Two fields whose names differ only in case or
// surrounding blanks could not be told apart on a card, and a dropdown needs something to choose.
export function customFieldFromInput({ name, type, choices, showOnCard }, existingFields = []) {
  const trimmed = String(name ?? "").trim();
  if (!trimmed) return null;
  if (trimmed.length > CUSTOM_FIELD_NAME_LIMIT) {
    return { error: `A field name can have at most ${CUSTOM_FIELD_NAME_LIMIT} characters.`, input: "name" };
  }
  const taken = existingFields.find((existing) => fieldNameKey(existing?.name) === fieldNameKey(trimmed));
  if (taken) return { error: `This board already has a field named “${taken.name}”.`, input: "name" };
  const fieldType = CUSTOM_FIELD_TYPES.some((known) => known.value === type) ? type : "text";
  const entered =
    fieldType === "select"
      ? String(choices ?? "")
          .split(",")
          .map((choice) => choice.trim().slice(0, CUSTOM_FIELD_CHOICE_LENGTH))
          .filter(Boolean)
      : [];
  if (fieldType === "select" && !entered.length) {
    return { error: "A dropdown needs at least one choice, separated by commas.", input: "choices" };
  }
  return {
    field: {
      id: id("field"),
      name: trimmed,
      type: fieldType,
      options: entered.slice(0, CUSTOM_FIELD_CHOICE_LIMIT),
      showOnCard: Boolean(showOnCard),
    },
    droppedChoices: Math.max(0, entered.length - CUSTOM_FIELD_CHOICE_LIMIT),
  };
}

// A field's row in the setup list: its type in words, a dropdown's number of choices and
// whether the card front shows it ("Dropdown · 3 choices · shown on cards").
export function customFieldSummary(field) {
  const type = CUSTOM_FIELD_TYPES.find((known) => known.value === field?.type) || CUSTOM_FIELD_TYPES[0];
  const parts = [type.caption];
  if (type.value === "select") parts.push(countText(Array.isArray(field.options) ? field.options.length : 0, "choice"));
  if (field?.showOnCard) parts.push("shown on cards");
  return parts.join(" · ");
}

// Removes the definition and its value from every card of the board; false when unknown.
export function removeCustomField(board, fieldId) {
  const index = board.customFieldDefinitions.findIndex((field) => field.id === fieldId);
  if (index < 0) return false;
  board.customFieldDefinitions.splice(index, 1);
  forEachBoardCard(board, (card) => {
    if (isRecord(card.customFields) && Object.hasOwn(card.customFields, fieldId)) delete card.customFields[fieldId];
  });
  return true;
}
