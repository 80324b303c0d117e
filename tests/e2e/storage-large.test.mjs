// Stored workspaces far larger than usual: one of 200,000 cards loads whole, one whose cards hold
// text at every limit is beyond what the page holds and gets a clear message; the stored copy
// is never overwritten with less in either case.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { statSync } from "node:fs";
import { launchApp } from "./support/browser.mjs";
import {
  clearSiteData,
  createBoardThroughDialog,
  keptVersions,
  recordToastsFromStart,
  waitForToastShown,
} from "./support/actions.mjs";
import { putStoredRowBuiltInPage } from "./support/large-seed.mjs";
import { injectStorageFaults } from "./support/storage.mjs";

const TOO_LARGE =
  "This device’s saved workspace is too large to open here: about 83 million characters, over Tambry’s limit of 80 million. It was left unchanged; changes you make now are kept in a separate copy.";

// Builds the workspace in the page and puts it as the stored row (sending 50 MB of text from
// the test would take longer than the test itself). `cards` minimal cards, or, with `full`,
// cards whose texts all sit at their limits (32,000 characters each).
async function seedInPage(app, options) {
  await putStoredRowBuiltInPage(
    app,
    ({ cards, full }) => {
      const fill = (length, index) => `${index} `.padEnd(length, "x");
      const card = (index) =>
        full
          ? {
              id: `card_${index}`,
              title: fill(160, index),
              description: fill(12000, index),
              reproductionSteps: fill(8000, index),
              expectedResult: fill(3840, index),
              actualResult: fill(8000, index),
            }
          : { id: `card_${index}`, title: `Card ${index}` };
      const cardList = Array.from({ length: cards }, (_, index) => card(index));
      return {
        schemaVersion: 11,
        boards: [
          { id: "board_large", name: "Large board", lists: [{ id: "list_large", name: "Backlog", cards: cardList }] },
        ],
        activeBoardId: "board_large",
      };
    },
    options,
  );
  const figures = await storedRowFigures(app.page);
  await app.page.goto("about:blank");
  return figures;
}

// What the stored row holds, measured in the page: its version, card count and text length.
async function storedRowFigures(page) {
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const request = indexedDB.open("tambry-live-state");
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const database = request.result;
          const read = database.transaction("state").objectStore("state").get("current");
          read.onsuccess = () => {
            database.close();
            const row = read.result;
            const cards = row.data.boards.reduce(
              (sum, board) => sum + board.lists.reduce((count, list) => count + list.cards.length, 0),
              0,
            );
            resolve({
              version: row.version,
              boards: row.data.boards.length,
              cards,
              length: JSON.stringify(row.data).length,
            });
          };
        };
      }),
  );
}

function heldCards(page) {
  return page.evaluate(() =>
    globalThis.__tambryStorageFaults.api.state.boards.map((board) =>
      ["lists", "triage", "suggestions"].reduce(
        (sum, field) => sum + board[field].reduce((count, list) => count + list.cards.length, 0),
        0,
      ),
    ),
  );
}

describe("large stored workspaces", { timeout: 300_000 }, () => {
  let app;
  before(async () => {
    app = await launchApp();
    await injectStorageFaults(app.page);
    // On a loaded machine the message may have come and gone by the time the splash has.
    await recordToastsFromStart(app.page);
  });
  after(async () => app?.close());

  test("a workspace beyond what the page holds is left unread and unchanged, with a clear message", async () => {
    const { page } = app;
    const seeded = await seedInPage(app, { cards: 2600, full: true });
    assert.equal(seeded.cards, 2600);
    await page.goto(app.url);
    await page.waitForSelector("#startupSplash", { state: "detached", timeout: 60_000 });
    await waitForToastShown(page, TOO_LARGE);
    assert.deepEqual(await heldCards(page), []);

    // Work done meanwhile goes to the separate copy, never over the stored row.
    await createBoardThroughDialog(page, "Meanwhile");
    await page.evaluate(() => globalThis.__tambryStorageFaults.api.writeLocalState(undefined, { notify: false }));
    assert.deepEqual(await storedRowFigures(page), seeded);
    const fallback = await page.evaluate(() => JSON.parse(localStorage.getItem("progress-board-v1")));
    assert.deepEqual(
      fallback.boards.map((board) => board.name),
      ["Meanwhile"],
    );

    await page.reload();
    await page.waitForSelector("#startupSplash", { state: "detached", timeout: 60_000 });
    await waitForToastShown(page, TOO_LARGE);
    assert.equal(await page.textContent("#activeBoardName"), "Meanwhile");
    assert.deepEqual(await storedRowFigures(page), seeded);

    // Diagnostics lists the row left unread, and exports it whole without the page reading it.
    const kept = await keptVersions(page);
    assert.ok(kept.includes("Workspace too large to open here, left unread and unchanged"), `${kept}`);
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      page.locator("#diagnosticsKeptList li", { hasText: "too large" }).getByRole("button", { name: "Export" }).click(),
    ]);
    const { size } = statSync(await download.path());
    assert.ok(size > seeded.length, `the export holds the whole row (${size} bytes)`);
    await page.click("#diagnosticsClose");
    assert.deepEqual(app.pageErrors, []);
  });

  test("200,000 stored cards load whole, and the stored copy keeps every one", async () => {
    const { page } = app;
    const seeded = await seedInPage(app, { cards: 200_000, full: false });
    await page.goto(app.url);
    await page.waitForSelector("#startupSplash", { state: "detached", timeout: 120_000 });
    assert.equal(await page.textContent("#activeBoardName"), "Large board");
    assert.deepEqual(await heldCards(page), [200_000]);
    // Start-up writes the copy once more; it still holds every card.
    const stored = await storedRowFigures(page);
    assert.equal(stored.cards, seeded.cards);
    assert.ok(stored.version >= seeded.version);
    assert.deepEqual(app.pageErrors, []);
    await clearSiteData(app);
  });
});
