// The card editor's rules, apart from its dialog: the draft a card is edited in, whether it
// holds anything a close would lose, the checks a save runs in their order, the values the
// custom-field controls store, the rows of the linked cards, the cover choice, the private
// images a save or a discard leaves behind, the writing of a draft into its card and the
// activity text that names what a save changed.
import { CHANGE_TYPE_CAPTIONS } from "../core/constants.js";
import { collectAttachmentStoragePaths, validateCardTextLimits } from "../core/cards.js";
import { cloneJson, isRecord } from "../core/json.js";
import { ensureCardDetails, isImageAttachment } from "./cards.js";
import { normalizeModUrl } from "./format.js";
import { releaseCaption, releasesNewestFirst } from "./releases.js";

// The nine text fields a save checks, in the order of the card's text limits.
export const EDITOR_TEXT_FIELDS = [
  "title",
  "description",
  "reporter",
  "version",
  "environment",
  "sourceUrl",
  "reproductionSteps",
  "expectedResult",
  "actualResult",
];

export const LINK_TYPE_CAPTIONS = [
  { type: "related", caption: "Related to" },
  { type: "blocks", caption: "Blocks" },
  { type: "blocked_by", caption: "Blocked by" },
  { type: "duplicate_of", caption: "Duplicate of" },
];

const LINK_TEXTS = {
  related: { own: "Related to", reverse: "Related from" },
  blocks: { own: "Blocks", reverse: "Blocked by" },
  blocked_by: { own: "Blocked by", reverse: "Blocks" },
  duplicate_of: { own: "Duplicate of", reverse: "Possible duplicate" },
};

export const INVALID_SOURCE_MESSAGE = "Enter a valid http or https web address.";
export const INVALID_COVER_MESSAGE = "Enter a valid http or https image address.";

function containerTypeOf(found) {
  if (found.triage) return "triage";
  if (found.suggestion) return "suggestion";
  return "list";
}

// found: a findCard() result. The draft holds copies, so nothing a control does reaches the
// card before a save; `boardId` tells a save whether the card is still where it was opened.
export function buildDraft(found) {
  const card = ensureCardDetails(found.card);
  const type = containerTypeOf(found);
  const draft = {
    cardId: card.id,
    boardId: found.board.id,
    checklist: cloneJson(card.checklist),
    attachments: cloneJson(card.attachments),
    comments: cloneJson(card.comments),
    activity: cloneJson(card.activity),
    linkedCards: cloneJson(card.linkedCards),
    customFields: cloneJson(card.customFields),
    uploadedStoragePaths: [],
    original: cloneJson(card),
    triage: type !== "list",
    suggestion: type === "suggestion",
    containerType: type,
    originalStageId: found.list.id,
  };
  if (Object.hasOwn(card, "coverAttachmentId")) draft.coverAttachmentId = card.coverAttachmentId;
  return draft;
}

// The checks of a save, in their order. texts: the nine fields, trimmed. Returns
// { ok: true, sourceUrl } or { ok: false, field, message, toast } where `field` is the text
// field to mark ("description" for the combined limit) and an empty message means none.
export function checkEditorTexts(texts, locale) {
  if (!texts.title) return { ok: false, field: "title", message: "", toast: false };
  const limits = validateCardTextLimits(texts, locale);
  if (!limits.ok) {
    const field = limits.field === "total" ? "description" : limits.field;
    return { ok: false, field, message: limits.message, toast: true };
  }
  const sourceUrl = normalizeModUrl(texts.sourceUrl);
  if (sourceUrl === null) return { ok: false, field: "sourceUrl", message: INVALID_SOURCE_MESSAGE, toast: false };
  return { ok: true, sourceUrl };
}

export function checklistProgress(items) {
  const list = Array.isArray(items) ? items : [];
  if (!list.length) return 0;
  return Math.round((list.filter((item) => item?.done).length / list.length) * 100);
}

// What a save keeps of the checklist: trimmed texts, blank items dropped.
export function savedChecklist(items) {
  return (Array.isArray(items) ? items : [])
    .filter(isRecord)
    .map((item) => ({ ...item, text: String(item.text ?? "").trim() }))
    .filter((item) => item.text !== "");
}

// The value a custom-field control stores, or undefined when the field is to be removed:
// `raw` is a checkbox's tick state or a control's text.
export function customFieldValue(definition, raw) {
  if (definition?.type === "checkbox") return raw === true ? true : undefined;
  const text = typeof raw === "string" ? raw : "";
  if (text === "") return undefined;
  if (definition?.type === "number") {
    const number = Number(text);
    return Number.isNaN(number) ? undefined : number;
  }
  return text;
}

export function setCustomFieldValue(fields, definition, raw) {
  const value = customFieldValue(definition, raw);
  if (value === undefined) delete fields[definition.id];
  else fields[definition.id] = value;
  return fields;
}

// The custom fields a save stores: the draft's values overlaid with what the controls show,
// for the board's current definitions; `readControl(definition)` gives the raw value or
// undefined when the control is missing.
export function savedCustomFields(draftFields, definitions, readControl) {
  const fields = isRecord(draftFields) ? { ...draftFields } : {};
  for (const definition of Array.isArray(definitions) ? definitions : []) {
    if (!definition?.id) continue;
    const raw = readControl(definition);
    if (raw !== undefined) setCustomFieldValue(fields, definition, raw);
  }
  return fields;
}

// The rows of the linked-cards list: the draft's own links, then every card of the board that
// links to this one, shown from this side; equal rows once. cards: [{ card, containerName }].
export function linkedCardRows(cardId, ownLinks, cards) {
  const titles = new Map(cards.map(({ card }) => [card.id, card.title]));
  const rows = [];
  const seen = new Set();
  const add = (targetId, type, direction) => {
    const key = JSON.stringify([targetId, type, direction]);
    if (seen.has(key)) return;
    seen.add(key);
    const texts = LINK_TEXTS[type] || { own: "Related to", reverse: "Related to" };
    rows.push({
      cardId: targetId,
      type,
      direction,
      text: texts[direction],
      title: titles.has(targetId) ? titles.get(targetId) : "Unavailable card",
    });
  };
  for (const link of Array.isArray(ownLinks) ? ownLinks : []) add(link.cardId, link.type, "own");
  for (const { card } of cards) {
    if (card.id === cardId) continue;
    for (const link of Array.isArray(card.linkedCards) ? card.linkedCards : []) {
      if (link?.cardId === cardId) add(card.id, link.type, "reverse");
    }
  }
  return rows;
}

// "Link card": an error text, or null after the link was appended.
export function addDraftLink(draft, targetId, type) {
  if (!targetId) return "Choose a card to link";
  if (draft.linkedCards.some((link) => link.cardId === targetId && link.type === type)) {
    return "That link already exists";
  }
  draft.linkedCards.push({ cardId: targetId, type });
  return null;
}

export function removeDraftLink(draft, targetId, type) {
  draft.linkedCards = draft.linkedCards.filter((link) => !(link.cardId === targetId && link.type === type));
}

// The draft's cover: the chosen image, else the first one; none when the choice is false.
export function draftCover(attachments, coverAttachmentId) {
  if (coverAttachmentId === false) return null;
  const images = (Array.isArray(attachments) ? attachments : []).filter(isImageAttachment);
  return images.find((attachment) => attachment.id === coverAttachmentId) || images[0] || null;
}

export function removeDraftAttachment(draft, attachmentId) {
  draft.attachments = draft.attachments.filter((attachment) => attachment.id !== attachmentId);
  if (draft.coverAttachmentId === attachmentId) delete draft.coverAttachmentId;
}

// Private images a save drops: the ones the card had and the draft no longer has, and the ones
// uploaded for this draft that it does not use.
export function pathsDroppedBySave(draft) {
  const kept = collectAttachmentStoragePaths(draft.attachments);
  const dropped = new Set();
  for (const path of collectAttachmentStoragePaths(draft.original.attachments)) if (!kept.has(path)) dropped.add(path);
  for (const path of draft.uploadedStoragePaths) if (!kept.has(path)) dropped.add(path);
  return [...dropped];
}

// Private images a discard drops: the ones the draft added and every one uploaded for it.
export function pathsDroppedByDiscard(draft) {
  const had = collectAttachmentStoragePaths(draft.original.attachments);
  const dropped = new Set();
  for (const path of collectAttachmentStoragePaths(draft.attachments)) if (!had.has(path)) dropped.add(path);
  for (const path of draft.uploadedStoragePaths) dropped.add(path);
  return [...dropped];
}

// Everything the editor would save or lose, as one comparable text: the values its controls
// show (texts, choices, and what was typed into an add field but not added yet) and the draft's
// own parts. The same text at opening and at closing means closing loses nothing.
export function draftSnapshot(draft, controlValues) {
  return JSON.stringify({
    controls: controlValues,
    checklist: draft.checklist,
    attachments: draft.attachments,
    cover: [Object.hasOwn(draft, "coverAttachmentId"), draft.coverAttachmentId ?? null],
    comments: draft.comments,
    linkedCards: draft.linkedCards,
    customFields: draft.customFields,
  });
}

// values: the checked texts (sourceUrl normalised), dueDate, label, priority, changeType,
// targetReleaseId and customFields read from the controls.
export function writeDraftIntoCard(card, draft, values) {
  for (const field of EDITOR_TEXT_FIELDS) card[field] = values[field];
  card.dueDate = values.dueDate || "";
  card.label = values.label || "";
  card.priority = values.priority || "";
  card.changeType = values.changeType || "ignore";
  card.targetReleaseId = values.targetReleaseId || "";
  card.checklist = savedChecklist(draft.checklist);
  card.attachments = cloneJson(draft.attachments);
  if (Object.hasOwn(draft, "coverAttachmentId")) card.coverAttachmentId = draft.coverAttachmentId;
  else delete card.coverAttachmentId;
  card.comments = cloneJson(draft.comments);
  card.activity = cloneJson(draft.activity);
  card.linkedCards = cloneJson(draft.linkedCards);
  card.customFields = cloneJson(values.customFields);
  return card;
}

const same = (a, b) => JSON.stringify(a ?? null) === JSON.stringify(b ?? null);
const differs = (before, after, fields) => fields.some((field) => (before[field] ?? "") !== (after[field] ?? ""));
const listOf = (value) => (Array.isArray(value) ? value : []);

// The activity text of a save: "Updated " and the changed parts in a fixed order, or empty.
export function describeCardChanges(before, after, movedToName = "") {
  const parts = [];
  if (differs(before, after, ["title"])) parts.push("title");
  if (differs(before, after, ["description"])) parts.push("description");
  if (differs(before, after, ["priority"])) parts.push("priority");
  if (differs(before, after, ["dueDate"])) parts.push("due date");
  if (differs(before, after, ["label"])) parts.push("label");
  if (differs(before, after, ["reporter", "version", "environment", "sourceUrl"])) parts.push("report details");
  if (differs(before, after, ["reproductionSteps", "expectedResult", "actualResult"])) parts.push("bug details");
  if (!same(before.checklist, after.checklist)) parts.push("checklist");
  if (!same(before.attachments, after.attachments)) parts.push("attachments");
  if (!same(before.linkedCards, after.linkedCards)) parts.push("linked cards");
  if (!same(before.customFields, after.customFields)) parts.push("custom fields");
  if (!same(before.coverAttachmentId, after.coverAttachmentId)) parts.push("card cover");
  if ((before.targetReleaseId || "") !== (after.targetReleaseId || "")) parts.push("target release");
  if ((before.changeType || "ignore") !== (after.changeType || "ignore")) parts.push("changelog category");
  if (listOf(before.comments).length !== listOf(after.comments).length) parts.push("comments");
  if (movedToName) parts.push(`stage to ${movedToName}`);
  return parts.length ? `Updated ${parts.join(", ")}` : "";
}

// The release choice: "Unscheduled", then the board's releases newest first.
export function releaseChoices(board) {
  return [
    { value: "", caption: "Unscheduled" },
    ...releasesNewestFirst(board).map((release) => ({ value: release.id, caption: releaseCaption(release) })),
  ];
}

export function changeTypeChoices() {
  return Object.entries(CHANGE_TYPE_CAPTIONS).map(([value, caption]) => ({ value, caption }));
}
