// render(): redraws the shell from the workspace and the session, then hands the main area
// to the selected view. The commit path calls it after every change that is visible.
import { commit } from "../app/commit.js";
import { featureAction, featureHooks, viewRenderer } from "../app/features.js";
import { normalizeTheme, VIEWS } from "../core/constants.js";
import { safeExternalUrl } from "../core/urls.js";
import { activeFilterCount } from "../model/filters.js";
import { activeBoard } from "../model/lookups.js";
import { session } from "../model/state.js";
import { createBoard } from "./board-lifecycle.js";
import { byId, element } from "./dom.js";
import { renderReleaseFilter, viewFilterResult } from "./filters.js";
import { renderNoBoards } from "./no-boards.js";
import { renderSavedViewsBar } from "./saved-views.js";
import { applyTheme, currentThemeChoice } from "./theme.js";
import { rememberViewScroll } from "./view-scroll.js";

function renderBoardHeader(board) {
  byId("activeBoardName").textContent = board ? board.name : "No board selected";
  byId("activeBoardDot").dataset.theme = board ? normalizeTheme(board.theme) : "";
  const link = byId("activeModLink");
  const address = board ? safeExternalUrl(board.modUrl) : "";
  link.hidden = !address;
  if (address) {
    const text = board.modLinkText || board.name || "Open mod page";
    link.textContent = text;
    link.href = address;
    link.title = `Open ${text}`;
  } else {
    link.removeAttribute("href");
    link.textContent = "";
  }
  for (const buttonId of ["editModLinkButton", "filterButton", "boardMenuButton"]) byId(buttonId).disabled = !board;
}

export function showView(viewId) {
  commit({
    change: () => {
      session.activeView = viewId;
    },
    save: false,
  });
}

// One tab for every view a registered feature draws, in the order of the view table.
export function renderViewTabs() {
  byId("viewTabs").replaceChildren(
    ...VIEWS.filter((view) => viewRenderer(view.id)).map((view) =>
      element("button", {
        className: "view-tab",
        text: view.caption,
        attrs: { type: "button" },
        dataset: { view: view.id },
        on: { click: () => showView(view.id) },
      }),
    ),
  );
}

// Every change of the workspace ends in a redraw; features that hold on to part of it (the card
// editor's draft) check afterwards that it is still there.
export function render() {
  drawPage();
  for (const hook of featureHooks("afterRender")) hook();
}

function drawPage() {
  const board = activeBoard();
  applyTheme(currentThemeChoice(board));
  const compact = Boolean(board?.compactMode);
  document.documentElement.classList.toggle("compact-mode", compact);
  const compactToggle = byId("compactModeToggle");
  compactToggle.checked = compact;
  compactToggle.disabled = !board;
  renderBoardHeader(board);
  renderReleaseFilter(board);
  const count = board ? activeFilterCount(session.filters, viewFilterResult(board)) : 0;
  byId("filterCount").textContent = count ? `(${count})` : "";
  if (!viewRenderer(session.activeView)) session.activeView = "board";
  for (const tab of document.querySelectorAll(".view-tab")) {
    const active = tab.dataset.view === session.activeView;
    tab.classList.toggle("active", active);
    tab.setAttribute("aria-current", active ? "page" : "false");
  }
  renderSavedViewsBar(board);
  const main = byId("mainContent");
  rememberViewScroll(main);
  main.dataset.view = board ? session.activeView : "none";
  if (!board) {
    renderNoBoards(main, { onCreate: createBoard, onImport: featureAction("boardActions", "importBoard") });
    return;
  }
  viewRenderer(session.activeView)(main, board);
}
