// Focus around every dialog and floating panel of the shell, driven by the keyboard alone: each
// takes the focus when it opens, a modal one keeps Tab and Shift+Tab inside, and Escape gives
// the focus back to the control that opened it (the menu's button when a menu entry opened it).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { seedWorkspace } from "./board-fixtures.mjs";
import {
  chooseFrom,
  LIST_MENU_BUTTON,
  press,
  SHELL_SURFACES,
  shellWorkspace,
  TILE,
} from "./support/shell-surfaces.mjs";

let app;
before(async () => {
  app = await launchApp();
  await seedWorkspace(app, shellWorkspace());
});
after(async () => {
  await app.close();
});

const holdsFocus = (page, container) =>
  page.evaluate((selector) => document.querySelector(selector)?.contains(document.activeElement), container);

describe("focus of dialogs and menus", () => {
  for (const { name, open, container, modal, opener } of SHELL_SURFACES) {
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
      if (!(await page.$(TILE))) await page.click('.view-tab[data-view="board"]');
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
