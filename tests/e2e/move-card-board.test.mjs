// Moving a card to another board with the keyboard alone: the card menu's "Move to board…",
// the dialog's board and list, and after a reload the card is on the other board with its
// activity, a revision on each board and links that would dangle dropped and told.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { reloadApp } from "./support/storage.mjs";
import { makeCard, seedWorkspace, storedWorkspace, workspaceOf } from "./board-fixtures.mjs";

const card = (id, title, extra = {}) => makeCard(1, { id, title, label: "", priority: "", dueDate: "", ...extra });

function boards() {
  return [
    {
      id: "board_from",
      name: "From",
      lists: [
        {
          id: "list_from",
          name: "Backlog",
          cards: [
            card("card_move", "Travelling card", {
              activity: [{ id: "act_1", text: "Card created", createdAt: "2026-08-01T10:00:00.000Z" }],
              linkedCards: [{ cardId: "card_stay", type: "related" }],
            }),
            card("card_stay", "Staying card", { linkedCards: [{ cardId: "card_move", type: "related" }] }),
          ],
        },
      ],
      triage: [],
      suggestions: [],
    },
    {
      id: "board_to",
      name: "To",
      lists: [
        { id: "list_inbox", name: "Inbox", cards: [] },
        { id: "list_later", name: "Later", cards: [] },
      ],
      triage: [],
      suggestions: [],
    },
  ];
}

const focused = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.textContent.trim());

async function pressUntil(page, key, wanted, limit = 30) {
  for (let step = 0; step < limit; step += 1) {
    if ((await focused(page))?.includes(wanted)) return;
    await page.keyboard.press(key);
  }
  assert.fail(`${wanted} was never focused`);
}

// Every change text in the active board's History.
async function historyChanges(page) {
  await page.click("#boardMenuButton");
  await page.click('[data-board-action="history"]');
  await page.waitForSelector("#revisionHistoryDialog[open] :is(.revision-row, .revision-empty)");
  const changes = await page.$$eval("#revisionHistoryDialog .revision-changes li", (items) =>
    items.map((item) => item.textContent),
  );
  await page.keyboard.press("Escape");
  return changes;
}

describe("move a card to another board", { timeout: 120_000 }, () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(async () => app?.close());

  test("by keyboard only, and after a reload it is there with its activity", async () => {
    const { page } = app;
    await seedWorkspace(app, workspaceOf(boards()));
    await page.focus('.task-card[data-card-id="card_move"]');
    await page.keyboard.press("Shift+F10");
    await pressUntil(page, "ArrowDown", "Move to board");
    await page.keyboard.press("Enter");
    await page.waitForSelector("#cardTransferDialog[open]");
    assert.equal(await focused(page), "cardTransferBoard");
    await page.keyboard.press("Tab");
    assert.equal(await focused(page), "cardTransferContainer");
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.inputValue("#cardTransferContainer"), "list_later");
    await pressUntil(page, "Tab", "cardTransferRun");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.getElementById("toastMessage").textContent.startsWith("Card moved"));
    assert.equal(
      await page.textContent("#toastMessage"),
      "Card moved to “To”. 1 link to cards not on that board was dropped.",
    );

    await reloadApp(page);
    const stored = await storedWorkspace(page);
    const [from, to] = stored.boards;
    assert.deepEqual(
      from.lists[0].cards.map((entry) => [entry.id, entry.linkedCards ?? []]),
      [["card_stay", []]],
    );
    const moved = to.lists[1].cards[0];
    assert.equal(moved.id, "card_move");
    assert.deepEqual(
      moved.activity.map((entry) => entry.text),
      ["Card created", "Moved from board “From” to “To”"],
    );
    assert.ok(!(moved.linkedCards ?? []).length);
    assert.ok((await historyChanges(page)).includes("Moved 1 card to board “To”"));
    await page.click("#boardSwitcherButton");
    await page.click('#boardList [data-board-id="board_to"]');
    assert.ok((await historyChanges(page)).includes("Moved 1 card from board “From”"));
    assert.deepEqual(app.pageErrors, []);
  });

  test("bulk selection moves the picked reports to another board's stage in one go", async () => {
    const { page } = app;
    const [from, to] = boards();
    from.triage = [{ id: "raw", name: "Raw Intake", cards: ["r1", "r2", "r3"].map((id) => card(id, `Report ${id}`)) }];
    await seedWorkspace(app, workspaceOf([from, to]));
    await page.click('.view-tab[data-view="triage"]');
    await page.waitForSelector('#mainContent[data-view="triage"] .workflow-canvas');
    await page.click("#bulkSelectionToggle");
    for (const id of ["r1", "r3"]) await page.locator(`.task-card[data-card-id="${id}"]`).click();
    await page.click("#bulkMoveToBoardButton");
    await page.waitForSelector("#cardTransferDialog[open]");
    assert.equal(await page.textContent("#cardTransferTitle"), "Move 2 cards to another board");
    await page.selectOption("#cardTransferContainer", "review");
    await page.click("#cardTransferRun");
    await page.waitForFunction(() => document.getElementById("toastMessage").textContent === "2 cards moved to “To”");
    const stored = await storedWorkspace(page);
    const stage = (board, id) => board.triage.find((entry) => entry.id === id).cards.map((entry) => entry.id);
    assert.deepEqual(stage(stored.boards[0], "raw"), ["r2"]);
    assert.deepEqual(stage(stored.boards[1], "review"), ["r1", "r3"]);
    assert.deepEqual(app.pageErrors, []);
  });

  test("a copy from the card editor leaves the original and closes the editor", async () => {
    const { page } = app;
    await seedWorkspace(app, workspaceOf(boards()));
    await page.locator('.task-card[data-card-id="card_stay"]').click();
    await page.waitForSelector("#cardDialog[open]");
    await page.click('[data-editor-action="copy-to-board"]');
    await page.waitForSelector("#cardTransferDialog[open]");
    await page.click("#cardTransferRun");
    await page.waitForFunction(() => document.getElementById("toastMessage").textContent.startsWith("Card copied"));
    assert.equal(await page.locator("#cardDialog[open]").count(), 0);
    const [from, to] = (await storedWorkspace(page)).boards;
    assert.deepEqual(
      from.lists[0].cards.map((entry) => entry.id),
      ["card_move", "card_stay"],
    );
    const [copy] = to.lists[0].cards;
    assert.equal(copy.title, "Staying card");
    assert.notEqual(copy.id, "card_stay");
    assert.equal(copy.activity.at(-1).text, "Copied from board “From” to “To”");
    assert.equal(from.lists[0].cards[1].activity.at(-1).text, "Copied to board “To”");
    assert.deepEqual(app.pageErrors, []);
  });
});
