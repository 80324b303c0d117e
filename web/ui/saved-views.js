// Saved views: named filter presets of a board, shown as chips in the saved-views bar. A chip
// restores the keyword, label, priority and release filters and the view they were saved in.
import { commit } from "../app/commit.js";
import { isViewAvailable } from "../app/features.js";
import { FILTER_ALL_RELEASES } from "../core/constants.js";
import { id } from "../core/ids.js";
import { activeBoard } from "../model/lookups.js";
import { session } from "../model/state.js";
import { byId, element } from "./dom.js";
import { selectedReleaseFilter } from "./filters.js";
import { promptText } from "./messages.js";
import { hidePopovers } from "./popovers.js";

function isCurrentView(board, view) {
  const { text, label, priority } = session.filters;
  return (
    view.text === text &&
    view.label === label &&
    view.priority === priority &&
    (view.releaseId || FILTER_ALL_RELEASES) === selectedReleaseFilter(board) &&
    (view.view || "board") === session.activeView
  );
}

function deleteSavedView(board, viewId) {
  commit({
    change: () => {
      board.savedViews = board.savedViews.filter((view) => view.id !== viewId);
    },
    save: { revisionChanges: ["Deleted a saved view"] },
    message: "Saved view deleted",
  });
}

export function renderSavedViewsBar(board) {
  const bar = byId("savedViewsBar");
  const views = Array.isArray(board?.savedViews) ? board.savedViews : [];
  bar.hidden = !views.length;
  if (!views.length) {
    bar.replaceChildren();
    return;
  }
  bar.replaceChildren(
    element("span", { className: "saved-views-caption", text: "Saved views", attrs: { "aria-hidden": "true" } }),
    element(
      "ul",
      { className: "saved-view-list", attrs: { "aria-label": "Saved views" } },
      views.map((view) =>
        element("li", { className: `saved-view${isCurrentView(board, view) ? " current" : ""}` }, [
          element("button", {
            className: "saved-view-chip",
            userText: `⌁ ${view.name}`,
            attrs: { type: "button", "aria-pressed": String(isCurrentView(board, view)) },
            dataset: { viewId: view.id },
            on: { click: () => applySavedView(view.id) },
          }),
          element("button", {
            className: "saved-view-remove",
            text: "×",
            attrs: { type: "button", "aria-label": `Delete ${view.name}`, title: `Delete ${view.name}` },
            on: { click: () => deleteSavedView(board, view.id) },
          }),
        ]),
      ),
    ),
  );
}

export function applySavedView(viewId) {
  const board = activeBoard();
  const view = board?.savedViews?.find((candidate) => candidate.id === viewId);
  if (!view) return;
  commit({
    change: () => {
      session.filters.text = view.text || "";
      session.filters.label = view.label || "";
      session.filters.priority = view.priority || "";
      session.releaseViewId = view.releaseId || FILTER_ALL_RELEASES;
      // A view saved in a view this page does not offer opens on the board.
      session.activeView = isViewAvailable(view.view) ? view.view : "board";
      byId("searchInput").value = session.filters.text;
    },
    save: false,
    message: `Opened ${view.name}`,
  });
}

export function saveCurrentView() {
  const board = activeBoard();
  if (!board) return;
  hidePopovers();
  promptText("Save this view", "View name", "", "Save view", (name) => {
    const target = activeBoard();
    if (!target) return;
    commit({
      change: () => {
        if (!Array.isArray(target.savedViews)) target.savedViews = [];
        target.savedViews.push({
          id: id("view"),
          name,
          text: session.filters.text,
          label: session.filters.label,
          priority: session.filters.priority,
          releaseId: selectedReleaseFilter(target),
          view: session.activeView,
        });
      },
      save: { revisionChanges: [`Saved view ${name}`] },
      message: "View saved",
    });
  });
}

export function wireSavedViews() {
  byId("saveViewButton").addEventListener("click", saveCurrentView);
}
