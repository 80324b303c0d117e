// The view filters as plain rules: keyword, label and priority over card entries, the release
// filter, and how many filters are in force. The interface keeps the chosen values in the
// session and hands them in.
import {
  CRITICAL_PRIORITIES,
  FILTER_ALL_RELEASES,
  FILTER_CRITICAL,
  FILTER_NONE,
  FILTER_UNSCHEDULED,
} from "../core/constants.js";
import { textOf } from "../core/json.js";

const SEARCHABLE_FIELDS = [
  "title",
  "description",
  "reporter",
  "version",
  "environment",
  "reproductionSteps",
  "expectedResult",
  "actualResult",
];

// Everything a keyword can be found in, in a fixed order, lower-cased.
export function cardSearchText(card) {
  const parts = SEARCHABLE_FIELDS.map((field) => textOf(card[field]));
  for (const comment of Array.isArray(card.comments) ? card.comments : []) parts.push(textOf(comment?.text));
  for (const attachment of Array.isArray(card.attachments) ? card.attachments : []) {
    parts.push([textOf(attachment?.label), textOf(attachment?.url)].filter(Boolean).join(" "));
  }
  const fields = card.customFields && typeof card.customFields === "object" ? card.customFields : {};
  for (const value of Object.values(fields)) parts.push(textOf(value));
  return parts.filter(Boolean).join(" ").toLowerCase();
}

function passesLabel(card, label) {
  if (!label) return true;
  if (label === FILTER_NONE) return !card.label;
  return card.label === label;
}

function passesPriority(card, priority) {
  if (!priority) return true;
  if (priority === FILTER_NONE) return !card.priority;
  if (priority === FILTER_CRITICAL) return CRITICAL_PRIORITIES.includes(card.priority);
  return card.priority === priority;
}

// filters: { text, label, priority }.
export function filterCardEntries(entries, filters) {
  const query = textOf(filters.text).trim().toLowerCase();
  return entries.filter(
    ({ card }) =>
      (!query || cardSearchText(card).includes(query)) &&
      passesLabel(card, filters.label) &&
      passesPriority(card, filters.priority),
  );
}

// The release filter in force: the one chosen for the view, else the board's active release,
// else every release.
export function releaseFilterOf(board, chosenReleaseId) {
  return chosenReleaseId || board?.activeReleaseId || FILTER_ALL_RELEASES;
}

export function filterReleaseEntries(entries, release) {
  if (release === FILTER_ALL_RELEASES) return entries;
  if (release === FILTER_UNSCHEDULED) return entries.filter(({ card }) => !card.targetReleaseId);
  return entries.filter(({ card }) => card.targetReleaseId === release);
}

export function activeFilterCount(filters, release) {
  const { text, label, priority } = filters;
  return [text, label, priority, release !== FILTER_ALL_RELEASES].filter(Boolean).length;
}
