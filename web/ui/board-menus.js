// The board switcher ("Your boards") and the board menu.
import { normalizeTheme } from "../core/constants.js";
import { activeBoard, boardById } from "../model/lookups.js";
import { session, state } from "../model/state.js";
import { saveState } from "../storage/local-store.js";
import { deleteBoard, duplicateBoard, editBoardDetails, switchBoard } from "./board-lifecycle.js";
import { wireBoardView } from "./board-view.js";
import { wireCommandPalette } from "./command-palette.js";
import { wireContextMenus } from "./context-menus.js";
import { byId, element } from "./dom.js";
import {
  focusFirstMenuItem,
  hidePopovers,
  positionPopover,
  positionPopoverAtPoint,
  rememberOpener,
  togglePopover,
  wirePopoverKeyboard,
} from "./popovers.js";
import { render } from "./render.js";
import { wireSettingsPopover } from "./settings-popover.js";

export function renderBoardSwitcher() {
  const list = byId("boardList");
  if (!state.boards.length) {
    list.replaceChildren(element("li", { className: "board-list-empty", text: "No boards yet." }));
    return;
  }
  list.replaceChildren(
    ...state.boards.map((board) =>
      element("li", {}, [
        element(
          "button",
          {
            className: `board-list-item${board.id === state.activeBoardId ? " active" : ""}`,
            attrs: { type: "button", "aria-current": board.id === state.activeBoardId ? "true" : undefined },
            dataset: { boardId: board.id },
            on: {
              click: () => switchBoard(board.id),
              contextmenu: (event) => {
                event.preventDefault();
                openBoardMenu(
                  byId("boardSwitcherButton"),
                  board.id,
                  { x: event.clientX, y: event.clientY },
                  false,
                  true,
                );
              },
            },
          },
          [
            element("span", { className: "board-dot", dataset: { theme: normalizeTheme(board.theme) } }),
            element("span", { className: "board-list-name", text: board.name }),
          ],
        ),
      ]),
    ),
  );
}

export function toggleBoardPopover() {
  togglePopover("boardPopover", "boardSwitcherButton", renderBoardSwitcher);
}

export function boardMenuTarget() {
  return boardById(session.boardMenuTargetId);
}

// Menu actions that work on the visible board first make the menu's board the active one.
export function activateBoardMenuTarget() {
  const board = boardMenuTarget();
  if (!board || board.id === state.activeBoardId) return;
  state.activeBoardId = board.id;
  session.releaseViewId = null;
  saveState();
  render();
}

export function openBoardMenu(anchor, boardId, point, toggle = false, keepSwitcher = false) {
  const menu = byId("boardMenuPopover");
  const board = boardById(boardId) || activeBoard();
  if (!board) return;
  if (toggle && !menu.hidden) {
    hidePopovers();
    return;
  }
  hidePopovers();
  if (keepSwitcher) {
    renderBoardSwitcher();
    byId("boardPopover").hidden = false;
    positionPopover(byId("boardPopover"), byId("boardSwitcherButton"));
  }
  session.boardMenuTargetId = board.id;
  byId("boardMenuTitle").textContent = board.name || "Board";
  menu.hidden = false;
  if (keepSwitcher) {
    const switcher = byId("boardPopover").getBoundingClientRect();
    const width = menu.offsetWidth;
    let left = switcher.right + 8;
    if (left + width > window.innerWidth - 8) left = Math.max(8, switcher.left - 8 - width);
    const top = Math.max(8, Math.min((point?.y ?? switcher.top) - 12, window.innerHeight - 8 - menu.offsetHeight));
    menu.style.left = `${Math.round(left)}px`;
    menu.style.top = `${Math.round(top)}px`;
  } else if (point) {
    positionPopoverAtPoint(menu, point.x, point.y);
  } else {
    positionPopover(menu, anchor);
    byId("boardMenuButton").setAttribute("aria-expanded", "true");
  }
  rememberOpener(keepSwitcher ? byId("boardSwitcherButton") : anchor);
  focusFirstMenuItem(menu);
}

const BOARD_ACTIONS = {
  edit: () => {
    activateBoardMenuTarget();
    editBoardDetails();
  },
  duplicate: () => duplicateBoard(session.boardMenuTargetId),
  delete: () => deleteBoard(session.boardMenuTargetId),
};

// Wires the board switcher and board menu, and with them every other menu of the page: the
// context menus, the command palette, the settings popover, and the board view's controls.
export function wireBoardMenus() {
  wirePopoverKeyboard();
  wireBoardView();
  wireContextMenus();
  wireCommandPalette();
  wireSettingsPopover();
  byId("boardSwitcherButton").addEventListener("click", toggleBoardPopover);
  byId("boardMenuButton").addEventListener("click", (event) =>
    openBoardMenu(event.currentTarget, state.activeBoardId, null, true),
  );
  byId("boardMenuPopover").addEventListener("click", (event) => {
    const action = event.target.closest("[data-board-action]")?.dataset.boardAction;
    if (action && BOARD_ACTIONS[action]) BOARD_ACTIONS[action]();
  });
}
