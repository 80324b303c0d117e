// Every dialog and floating panel of the shell, each with the keyboard steps that open it on the
// board of release-fixtures.mjs: the focus tests and the accessibility pass walk the same list.
import { releasesWorkspace } from "../release-fixtures.mjs";

// The releases board in the given theme, its bug reports shown on the main board.
export function shellWorkspace(theme = "foundry") {
  const workspace = releasesWorkspace();
  const [board] = workspace.boards;
  board.theme = theme;
  for (const stage of board.triage) stage.showOnMainBoard = true;
  return workspace;
}

export const TILE = '.task-card[data-card-id="card_release_1"]';
export const TRIAGE_TILE = '.task-card[data-card-id="card_release_7"]';
export const LIST_MENU_BUTTON = '[data-list-id="list_progress"] .list-menu-button';

export async function press(page, selector, key = "Enter") {
  await page.locator(selector).first().focus();
  await page.keyboard.press(key);
}

// Opens a menu from its control and runs one of its entries from the keyboard.
export async function chooseFrom(page, opener, entry, key = "Enter") {
  await press(page, opener, key);
  await page.waitForFunction((selector) => document.activeElement?.matches(`${selector} *`), entry.split(" ")[0]);
  await press(page, entry);
}

const surface = (name, open, container, modal, opener) => ({ name, open, container, modal, opener });

// name, how it opens, the panel or dialog that takes the focus, whether it is modal, and the
// control that has the focus back once it is closed (the menu's button when an entry opened it).
export const SHELL_SURFACES = [
  surface(
    "board switcher",
    (page) => press(page, "#boardSwitcherButton"),
    "#boardPopover",
    false,
    "#boardSwitcherButton",
  ),
  surface("settings", (page) => press(page, "#settingsButton"), "#settingsPopover", false, "#settingsButton"),
  surface("filter", (page) => press(page, "#filterButton"), "#filterPopover", false, "#filterButton"),
  surface("cloud sync", (page) => press(page, "#syncStatusButton"), "#accountPopover", false, "#syncStatusButton"),
  surface("board menu", (page) => press(page, "#boardMenuButton"), "#boardMenuPopover", false, "#boardMenuButton"),
  surface("card menu", (page) => press(page, TILE, "Shift+F10"), "#cardContextMenu", false, TILE),
  surface("list menu", (page) => press(page, LIST_MENU_BUTTON), ".list-menu:not([hidden])", false, LIST_MENU_BUTTON),
  surface(
    "create board",
    (page) => chooseFrom(page, "#boardSwitcherButton", "#boardPopover #createBoardButton"),
    "#createBoardDialog",
    true,
    "#boardSwitcherButton",
  ),
  surface(
    "board details",
    (page) => press(page, "#editModLinkButton"),
    "#boardDetailsDialog",
    true,
    "#editModLinkButton",
  ),
  surface(
    "diagnostics",
    (page) => chooseFrom(page, "#settingsButton", "#settingsPopover #diagnosticsButton"),
    "#diagnosticsDialog",
    true,
    "#settingsButton",
  ),
  surface(
    "confirmation",
    (page) => chooseFrom(page, TILE, '#cardContextMenu [data-card-action="delete"]', "Shift+F10"),
    "#actionConfirmDialog",
    true,
    TILE,
  ),
  surface(
    "text dialog",
    (page) => chooseFrom(page, TILE, '#cardContextMenu [data-card-action="rename"]', "Shift+F10"),
    "#textDialog",
    true,
    TILE,
  ),
  surface(
    "board tools",
    (page) => chooseFrom(page, "#boardMenuButton", '#boardMenuPopover [data-board-action="board-tools"]'),
    "#boardSetupDialog",
    true,
    "#boardMenuButton",
  ),
  surface(
    "revision history",
    (page) => chooseFrom(page, "#boardMenuButton", '#boardMenuPopover [data-board-action="history"]'),
    "#revisionHistoryDialog",
    true,
    "#boardMenuButton",
  ),
  surface("command palette", (page) => press(page, TILE, "Control+k"), "#commandPaletteDialog", true, TILE),
  surface("card editor", (page) => press(page, TILE), "#cardDialog", true, TILE),
  surface("card editor of a bug report", (page) => press(page, TRIAGE_TILE), "#cardDialog", true, TRIAGE_TILE),
  // These two open from other views; they come last, as they leave that view shown.
  surface(
    "triage assistant",
    async (page) => {
      await page.click('.view-tab[data-view="triage"]');
      await press(page, "#openTriageAssistantButton");
    },
    "#triageAssistantDialog",
    true,
    "#openTriageAssistantButton",
  ),
  surface(
    "activity timeline",
    async (page) => {
      await page.click('.view-tab[data-view="overview"]');
      await press(page, "#openActivityTimelineButton");
    },
    "#activityTimelineDialog",
    true,
    "#openActivityTimelineButton",
  ),
];
