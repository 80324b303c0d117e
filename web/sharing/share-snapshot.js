// What a share link shows: the share filter (captured from the view, resolved again at every
// refresh) and the sanitised snapshots of a board or of one reporter's card. The snapshot is
// built from a short list of allowed fields, so a card field added later stays private until it
// is named here; reporter, comments, activity, source address, Discord fields, custom fields,
// links, release and private or inline attachments never leave the device.
import {
  FILTER_ALL_RELEASES,
  FILTER_NONE,
  FILTER_UNSCHEDULED,
  VALID_LABELS,
  VALID_PRIORITIES,
  normalizeTheme,
} from "../core/constants.js";
import { isRecord, textOf } from "../core/json.js";
import { isInlineImageUrl, safeExternalUrl } from "../core/urls.js";
import { isImageAttachment } from "../model/cards.js";
import { reporterShareId } from "./share-tokens.js";

export const SNAPSHOT_SCHEMA_VERSION = 1;
const FILTER_TEXT_LIMIT = 500;
const CHECKLIST_TEXT_LIMIT = 500;
const CARD_TEXT_FIELDS = [
  "description",
  "version",
  "environment",
  "reproductionSteps",
  "expectedResult",
  "actualResult",
];
const SEARCHED_FIELDS = [
  "title",
  "description",
  "reporter",
  "version",
  "environment",
  "reproductionSteps",
  "expectedResult",
  "actualResult",
];
const COLLECTIONS = [
  { field: "lists", type: "list" },
  { field: "triage", type: "triage" },
  { field: "suggestions", type: "suggestion" },
];

const listOf = (value) => (Array.isArray(value) ? value.filter(isRecord) : []);

function validLabel(value) {
  return typeof value === "string" && value && VALID_LABELS.includes(value) ? value : "";
}

function validPriority(value) {
  return typeof value === "string" && value && VALID_PRIORITIES.includes(value) ? value : "";
}

function releases(board) {
  return listOf(board?.releases);
}

function releaseLabel(board, releaseId) {
  if (releaseId === FILTER_ALL_RELEASES) return "All releases";
  if (releaseId === FILTER_UNSCHEDULED) return "Unscheduled";
  const release = releases(board).find((candidate) => candidate.id === releaseId);
  if (!release) return "Current release";
  return `${textOf(release.version)} · ${release.status === "published" ? "Published" : "Upcoming"}`;
}

function knownReleaseId(board, releaseId) {
  return (
    releaseId === FILTER_ALL_RELEASES ||
    releaseId === FILTER_UNSCHEDULED ||
    releases(board).some((release) => release.id === releaseId)
  );
}

function activeReleaseOrAll(board) {
  const active = board?.activeReleaseId;
  return active && releases(board).some((release) => release.id === active) ? active : FILTER_ALL_RELEASES;
}

function cleanFilterParts(filters) {
  const label = filters?.label === FILTER_NONE ? FILTER_NONE : validLabel(filters?.label);
  // The view's "__critical__" (P0 and P1) is not carried: a share never narrows by it.
  const priority = filters?.priority === FILTER_NONE ? FILTER_NONE : validPriority(filters?.priority);
  return { text: textOf(filters?.text).trim().slice(0, FILTER_TEXT_LIMIT), label, priority };
}

// The share filter of what the view shows now. viewReleaseId: the release chosen for the view
// (null for the board's active release); filters: { text, label, priority } of the view.
export function captureShareFilter(board, viewReleaseId, filters) {
  const releaseId = viewReleaseId || board?.activeReleaseId || FILTER_ALL_RELEASES;
  return { releaseId, releaseLabel: releaseLabel(board, releaseId), ...cleanFilterParts(filters) };
}

// A stored filter made sound against the board as it is now: a release that is gone gives way to
// the active release (or every release), and the label is named again.
export function resolveShareFilter(board, stored) {
  const wanted = textOf(stored?.releaseId);
  const releaseId = knownReleaseId(board, wanted) ? wanted : activeReleaseOrAll(board);
  return { releaseId, releaseLabel: releaseLabel(board, releaseId), ...cleanFilterParts(stored) };
}

function shareSearchText(card) {
  const parts = SEARCHED_FIELDS.map((field) => textOf(card[field]));
  for (const comment of listOf(card.comments)) parts.push(textOf(comment.text));
  for (const attachment of listOf(card.attachments))
    parts.push(`${textOf(attachment.label)} ${textOf(attachment.url)}`);
  return parts
    .filter((part) => part.trim())
    .join(" ")
    .toLowerCase();
}

export function cardMatchesShareFilter(card, filter) {
  const releaseId = filter.releaseId || FILTER_ALL_RELEASES;
  if (releaseId === FILTER_UNSCHEDULED && card.targetReleaseId) return false;
  if (releaseId !== FILTER_ALL_RELEASES && releaseId !== FILTER_UNSCHEDULED && card.targetReleaseId !== releaseId)
    return false;
  const query = textOf(filter.text).trim().toLowerCase();
  if (query && !shareSearchText(card).includes(query)) return false;
  for (const field of ["label", "priority"]) {
    const wanted = filter[field];
    if (wanted === FILTER_NONE ? Boolean(card[field]) : wanted && card[field] !== wanted) return false;
  }
  return true;
}

// External attachments only: one kept in private storage, an inline image or an address that is
// not a web address stays on the device.
function sharedAttachments(card) {
  const shared = [];
  for (const attachment of listOf(card.attachments)) {
    if (typeof attachment.storagePath === "string" && attachment.storagePath) continue;
    if (isInlineImageUrl(attachment.url)) continue;
    const url = safeExternalUrl(attachment.url);
    if (!url) continue;
    shared.push({
      id: textOf(attachment.id),
      label: textOf(attachment.label).trim() || "Attachment",
      url,
      isImage: isImageAttachment({ ...attachment, url }),
    });
  }
  return shared;
}

export function sharedCardSnapshot(card) {
  const attachments = sharedAttachments(card);
  const cover = textOf(card.coverAttachmentId);
  const snapshot = {
    id: textOf(card.id),
    title: textOf(card.title).trim() || "Untitled",
    priority: validPriority(card.priority),
    label: validLabel(card.label),
    dueDate: textOf(card.dueDate),
    completed: card.completed === true,
    checklist: listOf(card.checklist).map((item) => ({
      text: textOf(item.text).slice(0, CHECKLIST_TEXT_LIMIT),
      done: item.done === true,
    })),
    attachments,
    coverAttachmentId: cover && attachments.some((attachment) => attachment.id === cover) ? cover : "",
  };
  for (const field of CARD_TEXT_FIELDS) snapshot[field] = textOf(card[field]);
  return snapshot;
}

function listSnapshot(list, cards, withMainBoardFlag, fallbackName) {
  const snapshot = {
    id: textOf(list.id),
    name: textOf(list.name).trim() || fallbackName,
    accent: textOf(list.accent),
  };
  if (withMainBoardFlag) snapshot.showOnMainBoard = list.showOnMainBoard === true;
  snapshot.cards = cards.map(sharedCardSnapshot);
  return snapshot;
}

function hasAdditionalFilters(filter) {
  return Boolean(filter.text || filter.label || filter.priority);
}

// The snapshot of a board share. storedFilter: the filter to resolve (the board's `shareFilter`,
// or the one just captured).
export function sharedBoardSnapshot(board, storedFilter, now = new Date()) {
  const filter = resolveShareFilter(board, storedFilter);
  const snapshot = {
    schemaVersion: SNAPSHOT_SCHEMA_VERSION,
    id: textOf(board.id),
    name: textOf(board.name).trim() || "Shared Tambry board",
    theme: normalizeTheme(board.theme),
    updatedAt: now.toISOString(),
    scope: { releaseLabel: filter.releaseLabel, hasAdditionalFilters: hasAdditionalFilters(filter) },
  };
  for (const { field } of COLLECTIONS) {
    snapshot[field] = listOf(board[field]).map((list) =>
      listSnapshot(
        list,
        listOf(list.cards).filter((card) => cardMatchesShareFilter(card, filter)),
        true,
        "Untitled list",
      ),
    );
  }
  return snapshot;
}

function findCardContainer(board, cardId) {
  for (const { field } of COLLECTIONS) {
    for (const list of listOf(board?.[field])) {
      const card = listOf(list.cards).find((candidate) => candidate.id === cardId);
      if (card) return { field, list, card };
    }
  }
  return null;
}

// The snapshot of a reporter status link: the card's own container with that one card, the
// other collections empty; share filters do not apply. null when the card is not on the board.
export function reporterStatusSnapshot(board, cardId, now = new Date()) {
  const found = board ? findCardContainer(board, cardId) : null;
  if (!found) return null;
  const snapshot = {
    schemaVersion: SNAPSHOT_SCHEMA_VERSION,
    id: reporterShareId(textOf(board.id), textOf(cardId)),
    name: `${textOf(board.name).trim() || "Tambry"} · Report status`,
    theme: normalizeTheme(board.theme),
    updatedAt: now.toISOString(),
    scope: { releaseLabel: "Your report", hasAdditionalFilters: false },
    lists: [],
    triage: [],
    suggestions: [],
  };
  snapshot[found.field] = [listSnapshot(found.list, [found.card], false, "Status")];
  return snapshot;
}
