// The view filters shared by every card view: keyword, label and priority (`session.filters`)
// and the target release (`session.releaseViewId`), with the filter popover that edits them
// and a polite announcement of how many cards the filters leave visible.
import { commit } from "../app/commit.js";
import { FILTER_ALL_RELEASES, FILTER_CRITICAL, FILTER_NONE, FILTER_UNSCHEDULED } from "../core/constants.js";
import { rememberedResult } from "../model/derived-cache.js";
import { applyViewFilters, filterMisses, releaseFilterOf } from "../model/filters.js";
import { filterExitNote } from "../model/hidden-cards.js";
import { releaseCaption, releasesNewestFirst } from "../model/releases.js";
import { activeBoard, allCards, allSuggestionCards, allTriageCards } from "../model/lookups.js";
import { session } from "../model/state.js";
import { byId, element, nextFrame } from "./dom.js";
import { togglePopover, hidePopovers } from "./popovers.js";

// The release filter in force for the views of `board`.
export function selectedReleaseFilter(board) {
  return releaseFilterOf(board, session.releaseViewId);
}

// Remembered per kind until the workspace or a filter changes (derived-cache.js): callers
// read the result and never change the lists they are given.
// "dated": the board's cards that have a due date, which are all the calendar can show.
const ENTRIES_OF = {
  board: allCards,
  triage: allTriageCards,
  suggestions: allSuggestionCards,
  dated: (board) => allCards(board).filter((entry) => entry.card.dueDate),
};
const remembered = { board: {}, triage: {}, suggestions: {}, dated: {} };

// The cards of one kind that the filters let through, with what each filter leaves out
// (applyViewFilters). kind: "board" (the lists and the stages shown on the board), "triage",
// "suggestions" or "dated".
export function filterResult(board, kind) {
  const { text, label, priority } = session.filters;
  const release = selectedReleaseFilter(board);
  return rememberedResult(remembered[kind], [board, text, label, priority, release], () =>
    applyViewFilters(ENTRIES_OF[kind](board), session.filters, release),
  );
}

export function filteredCards(board) {
  return filterResult(board, "board").entries;
}

// The workflow views filter their own stages; every other view (the board, the table, the
// calendar, and the views that show no filtered cards) answers for the board's cards.
const VIEW_KINDS = { triage: "triage", suggestions: "suggestions" };

export function viewFilterResult(board, viewId = session.activeView) {
  return filterResult(board, VIEW_KINDS[viewId] || "board");
}

// Views that draw their cards through the filters; an edit made elsewhere hides nothing there.
const FILTERED_VIEWS = new Set(["board", "triage", "suggestions", "table", "calendar"]);

// The toast of an edit of `card`, taken before the edit: when the edit takes the card out of the
// filters of the view on screen, the toast says where it went. `created`: the card is new, so
// it was not yet shown anywhere and any filter that hides it is news.
export function messageNotingFilterExit(card, board, message, { created = false } = {}) {
  const release = selectedReleaseFilter(board);
  const watched = FILTERED_VIEWS.has(session.activeView) && board === activeBoard();
  const shownBefore = watched && (created || filterMisses(card, session.filters, release).length === 0);
  return (result) => {
    const text = typeof message === "function" ? message(result) : message;
    if (!text || !shownBefore) return text;
    const misses = filterMisses(card, session.filters, selectedReleaseFilter(board));
    const note = filterExitNote(card, misses, session.filters, board);
    return note ? `${text} · ${note}` : text;
  };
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
    ...releasesNewestFirst(board).map((release) => option(release.id, releaseCaption(release))),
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

function setFilters(filters, releaseViewId) {
  hidePopovers();
  commit({
    change: () => {
      Object.assign(session.filters, filters);
      session.releaseViewId = releaseViewId;
    },
    save: false,
  });
  byId("filterButton").focus();
}

function applyFilters() {
  setFilters(
    { text: byId("filterText").value, label: byId("filterLabel").value, priority: byId("filterPriority").value },
    byId("releaseFilterSelect").value || null,
  );
}

function clearFilters() {
  setFilters({ text: "", label: "", priority: "" }, FILTER_ALL_RELEASES);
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
  byId("filterForm").addEventListener("submit", (event) => {
    event.preventDefault();
    applyFilters();
  });
}
