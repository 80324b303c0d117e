// The line above a view's cards that says what the filters hide and lifts them in one click:
// "Release 1.0.1 · 37 cards in other releases — Show all", or "No cards match “…” — Clear
// search" when the keyword finds nothing. Absent while the filters hide nothing.
import { commit } from "../app/commit.js";
import { FILTER_ALL_RELEASES } from "../core/constants.js";
import { hiddenCardsSummary } from "../model/hidden-cards.js";
import { session } from "../model/state.js";
import { byId, element } from "./dom.js";
import { selectedReleaseFilter } from "./filters.js";

// Lifts the named filters; the header search box follows a cleared keyword, so the next
// keystroke does not bring the old one back.
function liftFilters(kinds, focusTarget) {
  commit({
    change: () => {
      if (kinds.includes("release")) session.releaseViewId = FILTER_ALL_RELEASES;
      for (const kind of ["text", "label", "priority"]) if (kinds.includes(kind)) session.filters[kind] = "";
      if (kinds.includes("text")) byId("searchInput").value = "";
    },
    save: false,
  });
  // The line is gone with the redraw; the focus goes where the user looks next.
  byId(focusTarget)?.focus();
}

// result: the view's filterResult. Returns the line, or null when nothing is hidden.
export function hiddenCardsNotice(board, result) {
  const summary = hiddenCardsSummary(result, session.filters, selectedReleaseFilter(board), board);
  if (!summary) return null;
  const action = summary.noMatch
    ? { text: "Clear search", focus: "searchInput" }
    : { text: "Show all", focus: "mainContent" };
  return element("p", { className: "hidden-cards-notice", attrs: { id: "hiddenCardsNotice" } }, [
    element("span", { className: "hidden-cards-text", text: summary.text }),
    element("span", { className: "hidden-cards-dash", text: " — ", attrs: { "aria-hidden": "true" } }),
    element("button", {
      className: "hidden-cards-action",
      text: action.text,
      attrs: { type: "button", id: "hiddenCardsButton" },
      on: { click: () => liftFilters(summary.clears, action.focus) },
    }),
  ]);
}
