// Moving cards with the keyboard alone: picking a card up, walking the drop marker across
// positions and columns while the live region says where it would land, dropping through the
// same gate as a pointer drop, cancelling, and the shortcuts help in the palette.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { reloadApp } from "./support/storage.mjs";
import { makeCard, seedWorkspace, storedWorkspace, waitForStored, workspaceOf } from "./board-fixtures.mjs";
import { idsIn } from "./support/moves.mjs";

const card = (id, title) => makeCard(1, { id, title, label: "", priority: "", dueDate: "" });

function keyboardBoard() {
  return {
    id: "board_keys",
    name: "Keys",
    lists: [
      { id: "list_backlog", name: "Backlog", cards: [card("card_a", "Alpha"), card("card_b", "Beta")] },
      { id: "list_planned", name: "Planned", cards: [card("card_x", "Ex")] },
      {
        id: "list_doing",
        name: "Doing",
        cards: [card("card_p", "Pe"), card("card_q", "Cue"), card("card_r", "Ar")],
      },
      { id: "list_done", name: "Completed", cards: [] },
    ],
    triage: [],
    suggestions: [],
  };
}

let app;
before(async () => {
  app = await launchApp();
});
after(async () => {
  await app.close();
});

const announced = (page) => page.textContent("#moveAnnouncer");
const focusedCard = (page) => page.evaluate(() => document.activeElement?.dataset.cardId ?? null);

async function press(page, key, expected) {
  await page.keyboard.press(key);
  if (expected !== undefined) assert.equal(await announced(page), expected, key);
}

describe("keyboard moves", () => {
  test("a card goes two columns right and one place down with keys only, and stays there after a reload", async () => {
    const { page } = app;
    await seedWorkspace(app, workspaceOf([keyboardBoard()]));
    await page.focus('.task-card[data-card-id="card_a"]');
    await press(
      page,
      "Control+Enter",
      "Picked up Alpha. Position 1 of 2 in Backlog. Use the arrow keys to move it, Enter to drop it, Escape to cancel.",
    );
    assert.equal(await page.locator(".task-card.lifted").getAttribute("data-card-id"), "card_a");
    await press(page, "ArrowRight", "Position 1 of 2 in Planned");
    await press(page, "ArrowRight", "Position 1 of 4 in Doing");
    await press(page, "ArrowDown", "Position 2 of 4 in Doing");
    // The marker shows the gap the card would drop into: above Cue.
    assert.equal(await page.locator(".drop-before").getAttribute("data-card-id"), "card_q");
    assert.equal(await page.locator(".list-column.keyboard-target").getAttribute("data-list-id"), "list_doing");
    await press(page, "End", "Position 4 of 4 in Doing");
    assert.equal(await page.locator(".drop-after").getAttribute("data-card-id"), "card_r");
    await press(page, "ArrowDown", "Position 4 of 4 in Doing");
    await press(page, "Home", "Position 1 of 4 in Doing");
    await press(page, "ArrowDown");
    await press(page, "Enter", "Dropped Alpha. Position 2 of 4 in Doing.");
    await waitForStored(page, (workspace) => idsIn(workspace, "list_doing").includes("card_a"));
    await page.waitForFunction(() => document.activeElement?.dataset.cardId === "card_a");
    assert.equal(await page.locator(".lifted, .drop-before, .drop-after, .keyboard-target").count(), 0);

    await reloadApp(page);
    const stored = await storedWorkspace(page);
    assert.deepEqual(idsIn(stored, "list_doing"), ["card_p", "card_a", "card_q", "card_r"]);
    assert.deepEqual(idsIn(stored, "list_backlog"), ["card_b"]);
    assert.deepEqual(app.pageErrors, []);
  });

  test("Escape puts the card back; an empty column shows where the card would go", async () => {
    const { page } = app;
    await page.focus('.task-card[data-card-id="card_b"]');
    await press(page, "Control+Space");
    await press(page, "ArrowRight");
    await press(page, "ArrowRight");
    await press(page, "ArrowRight", "Position 1 of 1 in Completed");
    assert.equal(await page.locator(".card-list.drop-into").count(), 1);
    await press(page, "Escape", "Move cancelled. Beta stays where it was.");
    assert.equal(await focusedCard(page), "card_b");
    assert.equal(await page.locator(".drop-into, .lifted").count(), 0);
    assert.deepEqual(idsIn(await storedWorkspace(page), "list_backlog"), ["card_b"]);
  });

  test("a drop into finished work goes through the changelog-category gate", async () => {
    const { page } = app;
    await page.focus('.task-card[data-card-id="card_b"]');
    await press(page, "Control+Enter");
    for (const key of ["ArrowRight", "ArrowRight", "ArrowRight"]) await press(page, key);
    await press(page, "Enter", "Choose a changelog category to finish moving Beta.");
    await page.waitForSelector("#completedCategoryDialog[open]");
    await page.waitForFunction(() => document.activeElement?.id === "completedCategorySelect");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => document.activeElement?.dataset.cardId === "card_b");
    assert.deepEqual(idsIn(await storedWorkspace(page), "list_done"), []);
  });

  test("the palette offers the keyboard shortcuts, which give the focus back when closed", async () => {
    const { page } = app;
    await page.focus('.task-card[data-card-id="card_b"]');
    await page.keyboard.press("Control+k");
    await page.waitForSelector("#commandPaletteDialog[open]");
    await page.keyboard.type("keyboard");
    await page.waitForFunction(() => document.querySelectorAll(".palette-option").length === 1);
    await page.keyboard.press("Enter");
    await page.waitForSelector("#keyboardHelpDialog[open]");
    await page.waitForFunction(() => document.activeElement?.id === "keyboardHelpDone");
    const keys = await page.$$eval("#keyboardHelpDialog dt", (nodes) => nodes.map((node) => node.textContent));
    assert.ok(keys.includes("Ctrl+Enter or Ctrl+Space"), keys.join(", "));
    assert.ok(keys.includes("Ctrl+Z outside a text field"), keys.join(", "));
    await page.keyboard.press("Enter");
    // Back where the user was before the palette.
    await page.waitForFunction(() => document.activeElement?.dataset.cardId === "card_b");
    assert.equal(await page.locator("#keyboardHelpDialog[open]").count(), 0);
  });
});
