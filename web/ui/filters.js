// The view filters shared by every card view: keyword, label and priority (`session.filters`)
// and the target release (`session.releaseViewId`), with the filter popover that edits them
// and a polite announcement of how many cards the filters leave visible.
import {
  CRITICAL_PRIORITIES,
  FILTER_ALL_RELEASES,
  FILTER_CRITICAL,
  FILTER_NONE,
  FILTER_UNSCHEDULED,
} from "../core/constants.js";
import { activeBoard, allCards, allSuggestionCards, allTriageCards } from "../model/lookups.js";
import { session } from "../model/state.js";
import { byId, element, nextFrame } from "./dom.js";
import { togglePopover, hidePopovers } from "./popovers.js";
import { render, selectedReleaseFilter } from "./render.js";
import { saveCurrentView } from "./saved-views.js";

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

function textOf(value) {
  return value === undefined || value === null ? "" : String(value);
}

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

export function filterCardEntries(entries, filters = session.filters) {
  const query = textOf(filters.text).trim().toLowerCase();
  return entries.filter(
    ({ card }) =>
      (!query || cardSearchText(card).includes(query)) &&
      passesLabel(card, filters.label) &&
      passesPriority(card, filters.priority),
  );
}

export function filterReleaseEntries(entries, board) {
  const release = selectedReleaseFilter(board);
  if (release === FILTER_ALL_RELEASES) return entries;
  if (release === FILTER_UNSCHEDULED) return entries.filter(({ card }) => !card.targetReleaseId);
  return entries.filter(({ card }) => card.targetReleaseId === release);
}

function bothFilters(entries, board) {
  return filterReleaseEntries(filterCardEntries(entries), board);
}

export function filteredCards(board) {
  return bothFilters(allCards(board), board);
}

export function filteredTriageCards(board) {
  return bothFilters(allTriageCards(board), board);
}

export function filteredSuggestionCards(board) {
  return bothFilters(allSuggestionCards(board), board);
}

function releaseCaption(release) {
  return `${release.version} · ${release.status === "published" ? "Published" : "Upcoming"}`;
}

export function renderReleaseFilter(board) {
  const select = byId("releaseFilterSelect");
  select.hidden = !board;
  byId("releaseFilterField").hidden = !board;
  if (!board) {
    select.replaceChildren();
    return;
  }
  const releases = Array.isArray(board.releases) ? board.releases : [];
  const known = [FILTER_ALL_RELEASES, FILTER_UNSCHEDULED];
  if (session.releaseViewId && !known.includes(session.releaseViewId)) {
    if (!releases.some((release) => release.id === session.releaseViewId)) session.releaseViewId = null;
  }
  const selected = selectedReleaseFilter(board);
  const option = (value, text) => element("option", { text, attrs: { value, selected: value === selected } });
  select.replaceChildren(
    option(FILTER_ALL_RELEASES, "All releases"),
    option(FILTER_UNSCHEDULED, "Unscheduled"),
    ...[...releases].reverse().map((release) => option(release.id, releaseCaption(release))),
  );
  select.value = selected;
}

// The popover's priority choices have no entry for critical work (P0 and P1 together), which
// saved views and My Work can set; it is offered while it is the filter, so that Apply keeps it.
function syncCriticalChoice() {
  const select = byId("filterPriority");
  let option = select.querySelector(`option[value="${FILTER_CRITICAL}"]`);
  if (session.filters.priority === FILTER_CRITICAL && !option) {
    option = element("option", { text: "P0 and P1 — Critical work", attrs: { value: FILTER_CRITICAL } });
    select.querySelector(`option[value="${FILTER_NONE}"]`).before(option);
  } else if (session.filters.priority !== FILTER_CRITICAL && option) {
    option.remove();
  }
}

// Opening the popover shows the filters in force, not choices left there without Apply.
function fillFilterFields() {
  syncCriticalChoice();
  byId("filterText").value = session.filters.text;
  byId("filterLabel").value = session.filters.label;
  byId("filterPriority").value = session.filters.priority;
  renderReleaseFilter(activeBoard());
}

export function toggleFilterPopover() {
  const opened = togglePopover("filterPopover", "filterButton", fillFilterFields);
  if (opened) nextFrame(() => byId("filterText").focus());
}

function applyFilters() {
  session.filters.text = byId("filterText").value;
  session.filters.label = byId("filterLabel").value;
  session.filters.priority = byId("filterPriority").value;
  session.releaseViewId = byId("releaseFilterSelect").value || null;
  hidePopovers();
  render();
  byId("filterButton").focus();
}

function clearFilters() {
  session.filters.text = "";
  session.filters.label = "";
  session.filters.priority = "";
  session.releaseViewId = FILTER_ALL_RELEASES;
  hidePopovers();
  render();
  byId("filterButton").focus();
}

/* ---------- announcing results ---------- */

const ANNOUNCE_DELAY_MS = 450;
let announcedSignature = null;
let announceTimer = null;

function filterSignature(board) {
  const { text, label, priority } = session.filters;
  return JSON.stringify([board.id, session.activeView, text.trim(), label, priority, selectedReleaseFilter(board)]);
}

// Screen readers hear the number of cards left once the filters settle; a redraw that leaves
// the filters as they were (an edit, a scroll) says nothing.
export function announceFilterResult(board, visibleCount) {
  const signature = filterSignature(board);
  if (announcedSignature === null || signature === announcedSignature) {
    announcedSignature = signature;
    return;
  }
  announcedSignature = signature;
  clearTimeout(announceTimer);
  announceTimer = setTimeout(() => {
    const region = byId("filterAnnouncer");
    if (region) region.textContent = `${visibleCount} card${visibleCount === 1 ? "" : "s"} shown`;
  }, ANNOUNCE_DELAY_MS);
}

export function wireFilters() {
  document.body.append(
    element("div", {
      className: "visually-hidden",
      attrs: { id: "filterAnnouncer", role: "status", "aria-live": "polite", "aria-atomic": "true" },
    }),
  );
  byId("filterButton").addEventListener("click", toggleFilterPopover);
  byId("applyFiltersButton").addEventListener("click", applyFilters);
  byId("clearFiltersButton").addEventListener("click", clearFilters);
  byId("saveViewButton").addEventListener("click", saveCurrentView);
  byId("filterForm").addEventListener("submit", (event) => {
    event.preventDefault();
    applyFilters();
  });
}
