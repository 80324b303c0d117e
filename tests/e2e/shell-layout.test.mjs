// Layout at the edges: a narrow window keeps the header inside it, a short one does not cut off
// a list's menu, compact rows keep their due dates whole, and user text in a right-to-left
// script reads right to left wherever it is shown.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { seedWorkspace } from "./board-fixtures.mjs";
import { LIST_MENU_BUTTON, press, shellWorkspace, TILE } from "./support/shell-surfaces.mjs";

const RTL_NAME = "لوحة المشروع الرئيسية";

let app;
before(async () => {
  app = await launchApp({ viewport: { width: 640, height: 700 } });
});
after(async () => {
  await app.close();
});

async function showBoard(change = () => {}) {
  const workspace = shellWorkspace();
  change(workspace.boards[0]);
  await seedWorkspace(app, workspace);
  await app.page.waitForSelector(TILE);
}

// A resize closes open menus, and the browser delivers its event at the next frame, which on a
// loaded machine can come after the next key press: wait until it has been delivered.
async function resizeTo(page, size) {
  await page.setViewportSize(size);
  await page.evaluate(
    (height) =>
      new Promise((resolve) => {
        const settle = () => requestAnimationFrame(() => requestAnimationFrame(resolve));
        if (window.innerHeight === height) settle();
        else window.addEventListener("resize", settle, { once: true });
      }),
    size.height,
  );
}

// The parts of `selector` that stick out of it or of the window, by name.
function overflowing(page, selectors) {
  return page.evaluate(
    (list) =>
      list.filter((selector) => {
        const node = document.querySelector(selector);
        return node.scrollWidth > node.clientWidth || node.getBoundingClientRect().right > window.innerWidth;
      }),
    selectors,
  );
}

describe("shell layout", () => {
  test("at 640 pixels the header and the board header stay inside the window, long names included", async () => {
    await showBoard((board) => {
      board.name = "A board whose name goes on for much longer than the header has room for";
      board.modLinkText = "The project page on the mod site";
      board.modUrl = "https://example.com/project";
    });
    const parts = [".app-header", ".header-actions", ".board-header", ".board-tools", "#viewTabs"];
    assert.deepEqual(await overflowing(app.page, parts), []);
    assert.equal(await app.page.evaluate(() => document.documentElement.scrollWidth), 640);
  });

  test("a list menu opened on a short window is shown whole, above the board", async () => {
    const { page } = app;
    await showBoard();
    for (const height of [700, 260]) {
      await resizeTo(page, { width: 640, height });
      await press(page, LIST_MENU_BUTTON);
      const menu = page.locator(".list-menu:not([hidden])");
      await menu.waitFor();
      // Each entry is what the pointer finds at its centre: nothing clips or covers it.
      const hits = await menu.locator(".menu-item").evaluateAll((items) =>
        items.map((item) => {
          const rect = item.getBoundingClientRect();
          return item.contains(document.elementFromPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
        }),
      );
      assert.deepEqual(hits, [true, true], `height ${height}`);
      await page.keyboard.press("Escape");
    }
    await page.setViewportSize({ width: 640, height: 700 });
  });

  test("compact rows show their due dates and checklists whole; nothing in a row is cut", async () => {
    const { page } = app;
    // Whatever today is: one row overdue since late December of last year and two due in late
    // December of the years ahead; the overdue date from another year is as whole as the others.
    const year = new Date().getFullYear();
    const dueDates = [year - 1, year + 1, year + 2].map((dueYear) => `${dueYear}-12-30`);
    await showBoard((board) => {
      board.compactMode = true;
      for (const [index, card] of board.lists[0].cards.entries()) {
        card.dueDate = dueDates[index];
        card.title = "A compact row whose title is long enough to need the whole width";
        card.checklist = [{ id: `check_${card.id}`, text: "Step", done: false }];
        card.comments = [{ id: `comment_${card.id}`, text: "Noted", createdAt: "2026-08-01T10:00:00.000Z" }];
      }
    });
    await page.waitForSelector(".compact-mode .meta-due");
    const rows = await page.$$eval('[data-list-id="list_progress"] .task-card', (tiles) =>
      tiles.map((tile) => {
        const box = tile.getBoundingClientRect();
        const shown = [...tile.querySelectorAll(".meta-item")].filter((item) => item.getClientRects().length);
        const cut = shown.filter((item) => {
          const rect = item.getBoundingClientRect();
          const meta = item.parentElement.getBoundingClientRect();
          return item.scrollWidth > item.clientWidth || rect.right > Math.min(meta.right, box.right) + 0.5;
        });
        return { shown: shown.map((item) => item.className.replace("meta-item ", "")), cut: cut.length };
      }),
    );
    assert.deepEqual(rows, [
      { shown: ["meta-due overdue", "meta-checklist"], cut: 0 },
      { shown: ["meta-due", "meta-checklist"], cut: 0 },
      { shown: ["meta-due", "meta-checklist"], cut: 0 },
    ]);
  });

  test("board, list and card names in a right-to-left script read right to left", async () => {
    const { page } = app;
    await showBoard((board) => {
      board.name = RTL_NAME;
      board.lists[0].name = RTL_NAME;
      board.lists[0].cards[0].title = RTL_NAME;
    });
    const directions = await page.evaluate(() =>
      [
        "#activeBoardName",
        '[data-list-id="list_progress"] .list-title',
        '[data-card-id="card_release_1"] .card-title',
      ].map((selector) => getComputedStyle(document.querySelector(selector)).direction),
    );
    assert.deepEqual(directions, ["rtl", "rtl", "rtl"]);
    await press(page, TILE);
    await page.waitForSelector("#cardDialog[open]");
    assert.equal(
      await page.evaluate(() => getComputedStyle(document.getElementById("cardTitleInput")).direction),
      "rtl",
    );
    await page.keyboard.press("Escape");
  });
});
