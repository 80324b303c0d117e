// The virtualised card list and the board canvas around it: the 100-card threshold, a small
// DOM for a 5,000-card list with every card still reachable, kept scroll positions, the
// canvas's column order and keyboard use of the tiles.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { longListWorkspace, makeCard, scrollThrough, seedWorkspace, workspaceOf } from "./board-fixtures.mjs";

let app;
before(async () => {
  app = await launchApp();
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

  test("a scroll step keeps the tiles that stay in the window and mounts only those that enter", async () => {
    await seedWorkspace(app, longListWorkspace(5000));
    const { page } = app;
    const kept = await page.evaluate(async () => {
      const list = document.querySelector(".card-list");
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      list.scrollTop = 20000;
      await frame();
      const before = new Set(list.querySelectorAll(".task-card"));
      const start = list.dataset.virtualStart;
      list.scrollTop += 300;
      await frame();
      const after = [...list.querySelectorAll(".task-card")];
      return {
        moved: list.dataset.virtualStart !== start,
        kept: after.filter((tile) => before.has(tile)).length,
        made: after.filter((tile) => !before.has(tile)).length,
        ordered: after.every((tile, index) => index === 0 || tile.previousElementSibling === after[index - 1]),
      };
    });
    assert.equal(kept.moved, true, "the window shifted");
    assert.ok(kept.kept > kept.made, JSON.stringify(kept));
    assert.equal(kept.ordered, true, "the tiles stay in card order between the spacers");
  });

  test("the list's height follows an edit that makes one tile taller", async () => {
    await seedWorkspace(app, longListWorkspace(200));
    const { page } = app;
    const total = () => page.$eval(".card-list", (list) => Number(list.dataset.virtualTotal));
    const before = await total();
    await page.locator('.task-card[data-card-id="card_long_0"] .card-title').click();
    await page.waitForSelector("#cardDialog[open]");
    // Three more title lines and a due date: the meta row.
    await page.fill("#cardTitleInput", "A long title ".repeat(10).trim());
    await page.fill("#cardDueDateInput", "2026-09-30");
    await page.click("#cardSaveButton");
    await page.waitForFunction(
      (was) => Number(document.querySelector(".card-list").dataset.virtualTotal) !== was,
      before,
    );
    const grown = (await total()) - before;
    assert.ok(grown >= 19 * 3, `the list grew by ${grown}px`);
  });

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
  test("promoted stages come first and take part in moves; a board without lists offers its first list", async () => {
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
    assert.deepEqual(await columns(), [
      ["list-column promoted-column", "Raw Intake"],
      ["add-list-tile", "+ Create your first list"],
    ]);
    await page.click(".add-list-button");
    await page.waitForSelector("#textDialog[open]");
    assert.equal(await page.textContent("#textDialogTitle"), "Create a list");
    await page.keyboard.press("Escape");
    assert.equal(await page.textContent(".promoted-column .list-note"), "Shown from Bug Triage");
    assert.equal(await page.getAttribute(".promoted-card", "draggable"), "true");
    assert.equal(
      await page.locator(".promoted-column .add-card-button, .promoted-column .list-menu-button").count(),
      0,
      "cards are added and stages managed in the workflow's own view",
    );
  });

  test("a column is one tab stop; its tiles are walked with the arrow keys and keep the focus through a redraw", async () => {
    await seedWorkspace(app, longListWorkspace(150));
    const { page } = app;
    await page.click("#searchInput");
    // The search box, then the column's one tab stop, past the view tab and the board tools.
    for (let step = 0; step < 20; step += 1) {
      await page.keyboard.press("Tab");
      if (await page.evaluate(() => document.activeElement?.classList.contains("task-card"))) break;
    }
    assert.equal(await page.evaluate(() => document.activeElement.dataset.cardId), "card_long_0");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.cardId), "card_long_2");
    // Tab leaves the column at once, and Shift+Tab comes back to the tile last used.
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.className), "add-card-button");
    await page.keyboard.press("Shift+Tab");
    assert.equal(await page.evaluate(() => document.activeElement.dataset.cardId), "card_long_2");
    const ring = await page.$eval(".task-card:focus-visible", (tile) => getComputedStyle(tile).outlineStyle);
    assert.equal(ring, "solid");
    await page.keyboard.press("Enter");
    await page.waitForSelector("#cardDialog[open]");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => document.activeElement?.dataset.cardId === "card_long_2");
    await page.evaluate(() => document.querySelector('.view-tab[data-view="board"]').click());
    await page.waitForFunction(() => document.activeElement?.dataset.cardId === "card_long_2");
  });
});
