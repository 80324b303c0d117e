// The board switcher ("Your boards") and the board menu, whose entries the features provide.
import { featureAction, featureEntries } from "../app/features.js";
import { normalizeTheme } from "../core/constants.js";
import { activeBoard, boardById } from "../model/lookups.js";
import { state } from "../model/state.js";
import { switchBoard } from "./board-lifecycle.js";
import { byId, element } from "./dom.js";
import {
  focusFirstMenuItem,
  hidePopovers,
  positionPopover,
  positionPopoverAtPoint,
  rememberOpener,
  togglePopover,
} from "./popovers.js";

// The board the open menu acts on.
let boardMenuTargetId = null;

export function renderBoardSwitcher() {
  byId("importBoardButton").hidden = !featureAction("boardActions", "importBoard");
  byId("importOtherToolButton").hidden = !featureAction("boardActions", "importFromOtherTool");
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
            element("span", { className: "board-list-name", userText: board.name }),
          ],
        ),
      ]),
    ),
  );
}

export function toggleBoardPopover() {
  togglePopover("boardPopover", "boardSwitcherButton", renderBoardSwitcher);
}

// The menu's order, whichever feature provides an entry (entries not named here come last).
const BOARD_MENU_ORDER = [
  "edit",
  "board-tools",
  "share",
  "duplicate",
  "export",
  "history",
  "recently-deleted",
  "delete",
];

function menuRank(entry) {
  const rank = BOARD_MENU_ORDER.indexOf(entry.id);
  return rank < 0 ? BOARD_MENU_ORDER.length : rank;
}

function renderBoardMenuEntries() {
  const entries = [...featureEntries("boardMenuEntries")].sort((a, b) => menuRank(a) - menuRank(b));
  byId("boardMenuItems").replaceChildren(
    ...entries.map((entry) =>
      element("button", {
        className: `menu-item${entry.danger ? " danger" : ""}`,
        text: entry.label,
        attrs: { type: "button", role: "menuitem" },
        dataset: { boardAction: entry.id },
      }),
    ),
  );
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
  boardMenuTargetId = board.id;
  byId("boardMenuTitle").textContent = board.name || "Board";
  renderBoardMenuEntries();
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

export function wireBoardMenus() {
  byId("boardSwitcherButton").addEventListener("click", toggleBoardPopover);
  byId("boardMenuButton").addEventListener("click", (event) =>
    openBoardMenu(event.currentTarget, state.activeBoardId, null, true),
  );
  byId("boardMenuPopover").addEventListener("click", (event) => {
    const action = event.target.closest("[data-board-action]")?.dataset.boardAction;
    const entry = featureEntries("boardMenuEntries").find((candidate) => candidate.id === action);
    if (entry && boardById(boardMenuTargetId)) entry.run(boardMenuTargetId);
  });
  byId("importBoardButton").addEventListener("click", () => featureAction("boardActions", "importBoard")?.());
  byId("importOtherToolButton").addEventListener("click", () =>
    featureAction("boardActions", "importFromOtherTool")?.(),
  );
}
