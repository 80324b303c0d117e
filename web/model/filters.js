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

function passesRelease(card, release) {
  if (release === FILTER_ALL_RELEASES) return true;
  if (release === FILTER_UNSCHEDULED) return !card.targetReleaseId;
  return card.targetReleaseId === release;
}

function queryOf(filters) {
  return textOf(filters.text).trim().toLowerCase();
}

// The release filter in force: the one chosen for the view, else the board's active release,
// else every release.
export function releaseFilterOf(board, chosenReleaseId) {
  return chosenReleaseId || board?.activeReleaseId || FILTER_ALL_RELEASES;
}

// The filters (of "release", "text", "label", "priority") that leave `card` out.
export function filterMisses(card, filters, release) {
  const query = queryOf(filters);
  const misses = [];
  if (!passesRelease(card, release)) misses.push("release");
  if (query && !cardSearchText(card).includes(query)) misses.push("text");
  if (!passesLabel(card, filters.label)) misses.push("label");
  if (!passesPriority(card, filters.priority)) misses.push("priority");
  return misses;
}

// filters: { text, label, priority }; release: the release filter in force. One pass gives the
// entries every filter lets through and, for each filter, how many entries it leaves out on its
// own (an entry may be left out by several), so a view can tell what its filters hide without
// walking the cards again. `unscheduledOutside` counts the entries the release filter leaves out
// that target no release.
export function applyViewFilters(entries, filters, release) {
  const query = queryOf(filters);
  const { label, priority } = filters;
  const shown = [];
  const hiddenBy = { release: 0, text: 0, label: 0, priority: 0 };
  let unscheduledOutside = 0;
  for (const entry of entries) {
    const { card } = entry;
    const inRelease = passesRelease(card, release);
    const matches = !query || cardSearchText(card).includes(query);
    const labelled = passesLabel(card, label);
    const prioritised = passesPriority(card, priority);
    if (inRelease && matches && labelled && prioritised) {
      shown.push(entry);
      continue;
    }
    if (!inRelease) {
      hiddenBy.release += 1;
      if (!card.targetReleaseId) unscheduledOutside += 1;
    }
    if (!matches) hiddenBy.text += 1;
    if (!labelled) hiddenBy.label += 1;
    if (!prioritised) hiddenBy.priority += 1;
  }
  return { entries: shown, total: entries.length, hiddenBy, unscheduledOutside };
}

// The filters in force for the badge. Keyword, label and priority count whenever the user set
// them. The release filter is never off by itself (a board follows its active release unless
// told otherwise), so it counts only while it leaves cards out: a board whose cards are all in
// its release, an empty one above all, shows no count.
export function activeFilterCount(filters, result) {
  const { text, label, priority } = filters;
  return [textOf(text).trim(), label, priority, result.hiddenBy.release > 0].filter(Boolean).length;
}
