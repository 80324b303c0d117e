// The card context menu and the list menu: every action lands on the card that was
// right-clicked and on no other, and the menus work from the keyboard.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { waitForToast } from "./support/actions.mjs";
import { launchApp } from "./support/browser.mjs";
import { makeCard, seedWorkspace, waitForStored, toastText, visibleTitles, workspaceOf } from "./board-fixtures.mjs";

function menuBoard() {
  const card = (index, title, extra = {}) =>
    makeCard(index, { id: `card_menu_${index}`, title, label: "", priority: "", dueDate: "", ...extra });
  return workspaceOf([
    {
      id: "board_menu",
      name: "Menus",
      lists: [
        {
          id: "list_menu",
          name: "Todo",
          cards: [
            card(1, "Alpha"),
            card(2, "Beta", {
              comments: [{ id: "comment_beta", text: "keep me out of the copy", createdAt: "" }],
              activity: [{ id: "activity_beta", text: "Card created", createdAt: "" }],
            }),
            card(3, "Gamma", { priority: "p3" }),
          ],
        },
      ],
      triage: [],
      suggestions: [],
    },
  ]);
}

let app;
before(async () => {
  app = await launchApp();
});
after(async () => {
  await app.close();
});

async function openMenuOn(page, title) {
  await page.locator(".task-card", { hasText: title }).first().click({ button: "right" });
  await page.waitForSelector("#cardContextMenu:not([hidden])");
}

async function chooseEntry(page, name) {
  await page.locator("#cardContextMenu button", { hasText: name }).first().click();
}

describe("card context menu", () => {
  test("shows the card's entries, with Remove priority only for a card that has one", async () => {
    await seedWorkspace(app, menuBoard());
    const { page } = app;
    await openMenuOn(page, "Beta");
    const entries = await page.$$eval(
      "#cardContextMenu h2, #cardContextMenu button, #cardContextMenu .menu-label",
      (nodes) => nodes.map((node) => node.textContent.trim()),
    );
    assert.deepEqual(entries, [
      "Beta",
      "↗Open details",
      "✎Rename card",
      "Priority",
      "P0",
      "P1",
      "P2",
      "P3",
      "⧉Duplicate card",
      "▤Save as template",
      "×Delete card",
    ]);
    await page.keyboard.press("Escape");
    await openMenuOn(page, "Gamma");
    assert.equal(await page.getAttribute('#cardContextMenu [data-card-action="priority:p3"]', "aria-checked"), "true");
    assert.equal(await page.locator("#cardContextMenu button", { hasText: "Remove priority" }).count(), 1);
    await page.mouse.click(5, 880);
    assert.equal(await page.isHidden("#cardContextMenu"), true);
  });

  test("priority, rename, duplicate and delete act on the right card only", async () => {
    const { page } = app;
    await openMenuOn(page, "Beta");
    await chooseEntry(page, "P1");
    assert.equal(await toastText(page), "Priority set to P1");
    // The same priority again is logged again.
    await openMenuOn(page, "Beta");
    await chooseEntry(page, "P1");
    await openMenuOn(page, "Gamma");
    await chooseEntry(page, "Remove priority");
    assert.equal(await toastText(page), "Priority removed");

    await openMenuOn(page, "Alpha");
    await chooseEntry(page, "Rename card");
    assert.equal(await page.textContent("#textDialogTitle"), "Rename card");
    assert.equal(await page.textContent("#textDialogLabel"), "Card title");
    assert.equal(await page.inputValue("#textDialogInput"), "Alpha");
    await page.fill("#textDialogInput", "Alpha renamed");
    await page.click("#textDialogSubmit");
    assert.equal(await toastText(page), "Card renamed");

    await openMenuOn(page, "Beta");
    await chooseEntry(page, "Duplicate card");
    assert.equal(await toastText(page), "Card duplicated");
    assert.deepEqual(await visibleTitles(page), ["Alpha renamed", "Beta", "Beta copy", "Gamma"]);

    // Stored cards drop fields at their defaults, hence the `?? ""` below.
    const stored = await waitForStored(page, (saved) => saved.boards[0].lists[0].cards.length === 4);
    const [alpha, beta, copy, gamma] = stored.boards[0].lists[0].cards;
    assert.equal(alpha.title, "Alpha renamed");
    assert.ok(alpha.activity.some((entry) => entry.text === "Renamed card"));
    assert.equal(alpha.priority ?? "", "");
    assert.equal(beta.priority, "p1");
    assert.equal(beta.activity.filter((entry) => entry.text === "Set priority to P1").length, 2);
    assert.equal(copy.title, "Beta copy");
    assert.equal(copy.priority, "p1");
    assert.notEqual(copy.id, beta.id);
    assert.deepEqual(copy.comments ?? [], []);
    assert.deepEqual(
      copy.activity.map((entry) => entry.text),
      ["Duplicated from Beta"],
    );
    assert.equal(gamma.priority ?? "", "");
    assert.ok(gamma.activity.some((entry) => entry.text === "Removed priority"));
  });

  test("delete asks first, keeps the card on cancel and removes only that card", async () => {
    const { page } = app;
    await openMenuOn(page, "Gamma");
    await chooseEntry(page, "Delete card");
    await page.waitForSelector("#actionConfirmDialog[open]");
    assert.equal(await page.textContent("#actionConfirmTitle"), "Move this card to Recently deleted?");
    assert.equal(await page.textContent("#actionConfirmWarning"), "“Gamma” will leave the live board.");
    assert.equal(
      await page.textContent("#actionConfirmNote"),
      "You can restore it from Recently deleted in the board menu for 30 days.",
    );
    assert.equal(await page.textContent("#actionConfirmSubmit"), "Move to deleted");
    await page.click("#actionConfirmCancel");
    assert.deepEqual(await visibleTitles(page), ["Alpha renamed", "Beta", "Beta copy", "Gamma"]);

    await openMenuOn(page, "Beta copy");
    await chooseEntry(page, "Delete card");
    await page.click("#actionConfirmSubmit");
    // The card is kept for restore first, so the toast comes a moment later.
    await waitForToast(page, "Card moved to Recently deleted");
    assert.deepEqual(await visibleTitles(page), ["Alpha renamed", "Beta", "Gamma"]);
    // Undo brings the card back where it was.
    await page.click("#toastActionButton");
    assert.deepEqual(await visibleTitles(page), ["Alpha renamed", "Beta", "Beta copy", "Gamma"]);
    await openMenuOn(page, "Beta copy");
    await chooseEntry(page, "Delete card");
    await page.click("#actionConfirmSubmit");
    // The reload follows the stored deletion, not just the redrawn board.
    await waitForStored(page, (saved) => saved.boards[0].lists[0].cards.length === 3);
    await page.reload();
    await page.waitForSelector("#startupSplash", { state: "detached" });
    assert.deepEqual(await visibleTitles(page), ["Alpha renamed", "Beta", "Gamma"]);
    assert.deepEqual(app.pageErrors, []);
  });

  test("opens from the keyboard, walks with the arrow keys and gives the focus back on Escape", async () => {
    const { page } = app;
    await page.focus('.task-card[data-card-id="card_menu_3"]');
    await page.keyboard.press("Shift+F10");
    await page.waitForSelector("#cardContextMenu:not([hidden])");
    assert.equal(await page.textContent("#cardContextMenu h2"), "Gamma");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "↗Open details");
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "✎Rename card");
    await page.keyboard.press("End");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "×Delete card");
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "↗Open details");
    await page.keyboard.press("Escape");
    assert.equal(await page.isHidden("#cardContextMenu"), true);
    await page.waitForFunction(() => document.activeElement?.dataset.cardId === "card_menu_3");
  });
});

describe("list menu", () => {
  test("toggles from its button, closes on a click outside and runs its entries from the keyboard", async () => {
    const { page } = app;
    await seedWorkspace(app, menuBoard());
    await page.click('.list-menu-button[aria-label="List menu"]');
    const entries = await page.$$eval(".list-menu:not([hidden]) button", (nodes) =>
      nodes.map((node) => node.textContent),
    );
    assert.deepEqual(entries, ["Rename list", "Delete list"]);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "Rename list");
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "Delete list");
    await page.mouse.click(1000, 600);
    assert.equal(await page.locator(".list-menu:not([hidden])").count(), 0);
    await page.click(".list-menu-button");
    await page.click(".list-menu-button");
    assert.equal(await page.locator(".list-menu:not([hidden])").count(), 0);
    await page.click(".list-menu-button");
    // The first entry takes the focus a frame after the menu opens.
    await page.waitForFunction(() => document.activeElement?.textContent === "Rename list");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await page.waitForSelector("#actionConfirmDialog[open]");
    assert.equal(await page.textContent("#actionConfirmWarning"), "“Todo” and 3 cards will move to Recently deleted.");
    await page.keyboard.press("Escape");
    assert.deepEqual(await visibleTitles(page), ["Alpha", "Beta", "Gamma"]);
  });
});

describe("the search box's hint", () => {
  test("opens the palette by pointer and by keyboard, and the focus comes back to it", async () => {
    const { page } = app;
    await seedWorkspace(app, menuBoard());
    const paletteOpen = () => page.waitForFunction(() => document.activeElement?.id === "commandPaletteInput");
    const closedBackOnHint = async () => {
      await page.keyboard.press("Escape");
      await page.waitForSelector("#commandPaletteDialog", { state: "hidden" });
      await page.waitForFunction(() => document.activeElement?.id === "searchHintButton");
    };
    // Named by what it shows and what it does.
    assert.equal(
      await page.getByRole("button", { name: "Search every card or run an action, Ctrl K", exact: true }).count(),
      1,
    );
    // The search field keeps its own name, without the hint's text.
    assert.equal(await page.locator("#searchInput").getAttribute("aria-label"), null);
    assert.equal(await page.textContent('label[for="searchInput"]'), "Search cards");
    await page.click("#searchHintButton");
    await paletteOpen();
    await closedBackOnHint();
    await page.focus("#searchInput");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "searchHintButton");
    await page.keyboard.press("Enter");
    await paletteOpen();
    await closedBackOnHint();
    await page.keyboard.press("Space");
    await paletteOpen();
    await page.keyboard.press("Escape");
    assert.deepEqual(app.pageErrors, []);
  });
});
