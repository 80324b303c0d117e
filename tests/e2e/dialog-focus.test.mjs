// Focus around every dialog and floating panel of the shell, driven by the keyboard alone: each
// takes the focus when it opens, a modal one keeps Tab and Shift+Tab inside, and Escape gives
// the focus back to the control that opened it (the menu's button when a menu entry opened it).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { seedReleases } from "./release-fixtures.mjs";

const TILE = '.task-card[data-card-id="card_release_1"]';
const LIST_MENU_BUTTON = '[data-list-id="list_progress"] .list-menu-button';

let app;
before(async () => {
  app = await launchApp();
  await seedReleases(app);
});
after(async () => {
  await app.close();
});

async function press(page, selector, key = "Enter") {
  await page.locator(selector).first().focus();
  await page.keyboard.press(key);
}

// Opens a menu from its control and runs one of its entries from the keyboard.
async function chooseFrom(page, opener, entry, key = "Enter") {
  await press(page, opener, key);
  await page.waitForFunction((selector) => document.activeElement?.matches(`${selector} *`), entry.split(" ")[0]);
  await press(page, entry);
}

const holdsFocus = (page, container) =>
  page.evaluate((selector) => document.querySelector(selector)?.contains(document.activeElement), container);

// name, how it opens, the panel or dialog that must hold the focus, whether it is modal, and
// the control that has the focus back once it is closed.
const CASES = [
  ["board switcher", (page) => press(page, "#boardSwitcherButton"), "#boardPopover", false, "#boardSwitcherButton"],
  ["settings", (page) => press(page, "#settingsButton"), "#settingsPopover", false, "#settingsButton"],
  ["filter", (page) => press(page, "#filterButton"), "#filterPopover", false, "#filterButton"],
  ["cloud sync", (page) => press(page, "#syncStatusButton"), "#accountPopover", false, "#syncStatusButton"],
  ["board menu", (page) => press(page, "#boardMenuButton"), "#boardMenuPopover", false, "#boardMenuButton"],
  ["card menu", (page) => press(page, TILE, "Shift+F10"), "#cardContextMenu", false, TILE],
  ["list menu", (page) => press(page, LIST_MENU_BUTTON), ".list-menu:not([hidden])", false, LIST_MENU_BUTTON],
  [
    "create board",
    (page) => chooseFrom(page, "#boardSwitcherButton", "#boardPopover #createBoardButton"),
    "#createBoardDialog",
    true,
    "#boardSwitcherButton",
  ],
  ["board details", (page) => press(page, "#editModLinkButton"), "#boardDetailsDialog", true, "#editModLinkButton"],
  [
    "diagnostics",
    (page) => chooseFrom(page, "#settingsButton", "#settingsPopover #diagnosticsButton"),
    "#diagnosticsDialog",
    true,
    "#settingsButton",
  ],
  [
    "confirmation",
    (page) => chooseFrom(page, TILE, '#cardContextMenu [data-card-action="delete"]', "Shift+F10"),
    "#actionConfirmDialog",
    true,
    TILE,
  ],
  [
    "text dialog",
    (page) => chooseFrom(page, TILE, '#cardContextMenu [data-card-action="rename"]', "Shift+F10"),
    "#textDialog",
    true,
    TILE,
  ],
  [
    "board tools",
    (page) => chooseFrom(page, "#boardMenuButton", '#boardMenuPopover [data-board-action="board-tools"]'),
    "#boardSetupDialog",
    true,
    "#boardMenuButton",
  ],
  [
    "revision history",
    (page) => chooseFrom(page, "#boardMenuButton", '#boardMenuPopover [data-board-action="history"]'),
    "#revisionHistoryDialog",
    true,
    "#boardMenuButton",
  ],
  ["command palette", (page) => press(page, TILE, "Control+k"), "#commandPaletteDialog", true, TILE],
  ["card editor", (page) => press(page, TILE), "#cardDialog", true, TILE],
];

describe("focus of dialogs and menus", () => {
  for (const [name, open, container, modal, opener] of CASES) {
    test(`${name}: takes the focus${modal ? ", keeps Tab inside" : ""} and gives it back`, async () => {
      const { page } = app;
      await page.waitForSelector(TILE);
      await open(page);
      await page.waitForFunction(
        (selector) => document.querySelector(selector)?.contains(document.activeElement),
        container,
      );
      if (modal) {
        for (let step = 0; step < 24; step += 1) {
          await page.keyboard.press(step < 12 ? "Tab" : "Shift+Tab");
          assert.ok(await holdsFocus(page, container), `Tab ${step + 1} left ${container}`);
        }
      }
      await page.keyboard.press("Escape");
      await page.waitForFunction((selector) => document.activeElement?.matches(selector), opener);
      assert.deepEqual(app.pageErrors, []);
    });
  }

  test("a rename redraws the board; the focus goes to the card's new tile, and to the list's new menu button", async () => {
    const { page } = app;
    await chooseFrom(page, TILE, '#cardContextMenu [data-card-action="rename"]', "Shift+F10");
    await page.waitForFunction(() => document.activeElement?.id === "textDialogInput");
    await page.keyboard.press("End");
    await page.keyboard.type(" again");
    await page.keyboard.press("Enter");
    await page.waitForFunction((selector) => document.activeElement?.matches(selector), TILE);
    assert.match(await page.textContent(`${TILE} .card-title`), / again$/);
    await chooseFrom(page, LIST_MENU_BUTTON, ".list-menu:not([hidden]) .menu-item");
    await page.waitForFunction(() => document.activeElement?.id === "textDialogInput");
    await page.keyboard.press("End");
    await page.keyboard.type(" now");
    await page.keyboard.press("Enter");
    await page.waitForFunction((selector) => document.activeElement?.matches(selector), LIST_MENU_BUTTON);
  });

  test("releases: the version dialog of Create release gives the focus back to the button", async () => {
    const { page } = app;
    await press(page, '.view-tab[data-view="releases"]');
    await page.waitForSelector("#createReleaseButton");
    await press(page, "#createReleaseButton");
    await page.waitForFunction(() => document.activeElement?.id === "textDialogInput");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => document.activeElement?.id === "createReleaseButton");
    await press(page, '.view-tab[data-view="board"]');
  });

  test("the command palette does not open over an open dialog", async () => {
    const { page } = app;
    await press(page, "#editModLinkButton");
    await page.waitForSelector("#boardDetailsDialog[open]");
    await page.keyboard.press("Control+k");
    await page.waitForTimeout(100);
    assert.equal(await page.locator("#commandPaletteDialog[open]").count(), 0);
    assert.ok(await holdsFocus(page, "#boardDetailsDialog"));
    await page.keyboard.press("Escape");
  });
});
