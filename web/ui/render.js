// render(): redraws the shell from the workspace and the session, then hands the main area
// to the selected view. Every change that is visible ends with a call to it.
import { FILTER_ALL_RELEASES, normalizeTheme } from "../core/constants.js";
import { safeExternalUrl } from "../core/urls.js";
import { activeBoard } from "../model/lookups.js";
import { session } from "../model/state.js";
import { createBoard } from "./board-lifecycle.js";
import { byId } from "./dom.js";
import { renderReleaseFilter } from "./filters.js";
import { renderNoBoards } from "./no-boards.js";
import { renderSavedViewsBar } from "./saved-views.js";
import { applyTheme, currentThemeChoice } from "./theme.js";
import { viewRenderer } from "./view-registry.js";

export function selectedReleaseFilter(board) {
  return session.releaseViewId || board?.activeReleaseId || FILTER_ALL_RELEASES;
}

export function activeFilterCount(board) {
  const { text, label, priority } = session.filters;
  let count = 0;
  if (text) count += 1;
  if (label) count += 1;
  if (priority) count += 1;
  if (selectedReleaseFilter(board) !== FILTER_ALL_RELEASES) count += 1;
  return count;
}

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

export function render() {
  const board = activeBoard();
  applyTheme(currentThemeChoice(board), false);
  const compact = Boolean(board?.compactMode);
  document.documentElement.classList.toggle("compact-mode", compact);
  const compactToggle = byId("compactModeToggle");
  compactToggle.checked = compact;
  compactToggle.disabled = !board;
  renderBoardHeader(board);
  renderReleaseFilter(board);
  const count = board ? activeFilterCount(board) : 0;
  byId("filterCount").textContent = count ? `(${count})` : "";
  for (const tab of document.querySelectorAll(".view-tab")) {
    const active = tab.dataset.view === session.activeView;
    tab.classList.toggle("active", active);
    tab.setAttribute("aria-current", active ? "page" : "false");
  }
  renderSavedViewsBar(board);
  const main = byId("mainContent");
  main.dataset.view = board ? session.activeView : "none";
  if (!board) {
    renderNoBoards(main, { onCreate: createBoard, onImport: () => byId("importBoardInput").click() });
    return;
  }
  viewRenderer(session.activeView)?.(main, board);
}
