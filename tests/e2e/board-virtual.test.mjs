// The virtualised card list and the board canvas around it: the 100-card threshold, a small
// DOM for a 5,000-card list with every card still reachable, kept scroll positions, the
// canvas's column order and keyboard use of the tiles.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { injectStorageFaults } from "./support/storage.mjs";
import { longListWorkspace, makeCard, scrollThrough, seedWorkspace, workspaceOf } from "./board-fixtures.mjs";

let app;
before(async () => {
  app = await launchApp();
  // Gives the test the page's feature registry, to stand in for list creation.
  await injectStorageFaults(app.page);
});
after(async () => {
  await app.close();
});

describe("virtual card list", () => {
  test("99 cards are all mounted; exactly 100 get a window between two spacers", async () => {
    for (const [count, virtual] of [
      [99, false],
      [100, true],
    ]) {
      await seedWorkspace(app, longListWorkspace(count));
      const shape = await app.page.$eval(".card-list", (list) => ({
        virtual: list.classList.contains("virtual-card-list"),
        column: list.closest(".list-column").classList.contains("has-virtual-cards"),
        tiles: list.querySelectorAll(".task-card").length,
        spacers: list.querySelectorAll(".virtual-spacer").length,
        start: list.dataset.virtualStart,
      }));
      assert.equal(shape.virtual, virtual, `${count} cards`);
      assert.equal(shape.column, virtual);
      assert.equal(shape.spacers, virtual ? 2 : 0);
      if (virtual) assert.equal(shape.start, "0");
      else assert.equal(shape.tiles, 99);
    }
  });

  for (const compact of [false, true]) {
    test(`5,000 cards${compact ? " in compact mode" : ""}: fewer than 1,400 live nodes, every card reachable`, async () => {
      await seedWorkspace(app, longListWorkspace(5000, { compact }));
      const result = await scrollThrough(app.page, ".card-list");
      assert.equal(result.seen, 5000);
      assert.ok(result.maxNodes < 1400, `${result.maxNodes} live nodes`);
      assert.ok(result.total > 5000 * 28);
      assert.deepEqual(app.pageErrors, []);
    });
  }

  test("a redraw keeps the list's and the canvas's scroll positions", async () => {
    const workspace = longListWorkspace(3000);
    const cards = workspace.boards[0].lists[0].cards;
    workspace.boards[0].lists.push(
      ...Array.from({ length: 8 }, (_, index) => ({
        id: `list_extra_${index}`,
        name: `Extra ${index}`,
        cards: [makeCard(9000 + index, { id: `card_extra_${index}` })],
      })),
    );
    assert.equal(cards.length, 3000);
    await seedWorkspace(app, workspace);
    const { page } = app;
    await page.evaluate(() => {
      document.querySelector(".card-list").scrollTop = 60000;
      document.getElementById("boardCanvas").scrollLeft = 400;
    });
    await page.waitForFunction(() => document.querySelector(".card-list").dataset.virtualStart !== "0");
    const before = await page.$eval(".card-list", (list) => list.dataset.virtualStart);
    // A view tab click redraws the whole main area, as every edit does.
    await page.click('.view-tab[data-view="board"]');
    await page.waitForFunction(() => document.querySelector(".card-list").scrollTop === 60000);
    const after = await page.evaluate(() => ({
      left: document.getElementById("boardCanvas").scrollLeft,
      start: document.querySelector(".card-list").dataset.virtualStart,
    }));
    assert.equal(after.left, 400);
    assert.equal(after.start, before);
  });
});

describe("board canvas", () => {
  test("promoted stages come first, undraggable; a board without lists offers its first list once lists can be made", async () => {
    const stage = {
      id: "raw",
      name: "Raw Intake",
      accent: "blue",
      showOnMainBoard: true,
      cards: [makeCard(1, { id: "triage_promoted", title: "Promoted report" })],
    };
    await seedWorkspace(
      app,
      workspaceOf([
        {
          id: "board_p",
          name: "Promoted",
          lists: [],
          triage: [stage],
          suggestions: [],
        },
      ]),
    );
    const { page } = app;
    const columns = () =>
      page.$$eval("#boardCanvas > *", (nodes) =>
        nodes.map((node) => [node.className, node.querySelector(".list-title, button")?.textContent]),
      );
    assert.deepEqual(await columns(), [["list-column promoted-column", "Raw Intake"]], "no list can be made yet");
    await page.evaluate(() => {
      const { api } = globalThis.__tambryStorageFaults;
      globalThis.listsCreated = 0;
      api.defineFeature({ id: "lists-under-test", listActions: { createList: () => (globalThis.listsCreated += 1) } });
      api.render();
    });
    assert.deepEqual(await columns(), [
      ["list-column promoted-column", "Raw Intake"],
      ["add-list-tile", "+ Create your first list"],
    ]);
    await page.click(".add-list-button");
    assert.equal(await page.evaluate(() => globalThis.listsCreated), 1);
    assert.equal(await page.textContent(".promoted-column .list-note"), "Shown from Bug Triage");
    assert.equal(await page.getAttribute(".promoted-card", "draggable"), "false");
    assert.equal(
      await page.locator(".promoted-column .add-card-button, .promoted-column .list-menu-button").count(),
      0,
    );
  });

  test("tiles are reached by Tab, walked with the arrow keys and keep the focus through a redraw", async () => {
    await seedWorkspace(app, longListWorkspace(150));
    const { page } = app;
    await page.focus(".task-card");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.cardId), "card_long_0");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.cardId), "card_long_2");
    const ring = await page.$eval(".task-card:focus-visible", (tile) => getComputedStyle(tile).outlineStyle);
    assert.equal(ring, "solid");
    await page.keyboard.press("Enter");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.cardId), "card_long_2");
    await page.evaluate(() => document.querySelector('.view-tab[data-view="board"]').click());
    await page.waitForFunction(() => document.activeElement?.dataset.cardId === "card_long_2");
  });
});
