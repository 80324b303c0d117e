// A 50,000-card workspace in the page: it loads from the device, draws, scrolls to its last
// card, takes an edit and comes back after a reload with every card it held.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { largeWorkspace } from "../../bench/lib/large-workspace.mjs";
import { launchApp } from "./support/browser.mjs";
import { seedDatabase } from "./support/large-seed.mjs";
import { injectStorageFaults } from "./support/storage.mjs";
import { toastText, waitForStored } from "./board-fixtures.mjs";

const CARD_COUNT = 50000;

let app;
before(async () => {
  app = await launchApp();
  // No faults: this only hands the page's workspace to the test.
  await injectStorageFaults(app.page);
});
after(async () => {
  await app.close();
});

// The cards and their content as the page holds them, revision lists aside (they load apart).
function workspaceFingerprint(page) {
  return page.evaluate(() => {
    const { state } = globalThis.__tambryStorageFaults.api;
    // Keys in order: an edited card may hold its fields in another order than a loaded one.
    const text = JSON.stringify(state.boards, (key, value) => {
      if (key === "revisions") return undefined;
      if (!value || typeof value !== "object" || Array.isArray(value)) return value;
      return Object.fromEntries(
        Object.keys(value)
          .sort()
          .map((name) => [name, value[name]]),
      );
    });
    let hash = 2166136261;
    for (let index = 0; index < text.length; index += 1) {
      hash ^= text.charCodeAt(index);
      hash = Math.imul(hash, 16777619) >>> 0;
    }
    let cards = 0;
    for (const board of state.boards)
      for (const field of ["lists", "triage", "suggestions"])
        for (const list of board[field]) cards += list.cards.length;
    return { hash: hash.toString(36), cards, length: text.length };
  });
}

// The newest revision of the first board as the revision store holds it, with the SHA-256 of its
// snapshot. On a board with no history before, that revision is a checkpoint holding the board.
function newestStoredRevision(page) {
  return page.evaluate(async () => {
    const { state, revisionRecordingSettled } = globalThis.__tambryStorageFaults.api;
    await revisionRecordingSettled();
    const board = state.boards[0];
    const entry = board.revisions[0];
    const database = await new Promise((resolve, reject) => {
      const request = indexedDB.open("tambry-revision-history");
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const row = await new Promise((resolve, reject) => {
      const request = database.transaction("revisions").objectStore("revisions").get(`${board.id}:${entry.id}`);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    database.close();
    const text = JSON.stringify(row.data.snapshot);
    const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
    return {
      fingerprint: entry.fingerprint,
      stored: Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join(""),
      holdsRename: text.includes("The very last card, renamed"),
    };
  });
}

test("50,000 cards load, draw, scroll to the last card, take an edit and survive a reload", async () => {
  const { page } = app;
  const workspace = largeWorkspace(CARD_COUNT);
  const lastList = workspace.boards[0].lists.at(-1);
  const lastCard = lastList.cards.at(-1);
  await seedDatabase(app, workspace);
  assert.equal((await workspaceFingerprint(page)).cards, CARD_COUNT);

  const column = page.locator(`.list-column[data-list-id="${lastList.id}"]`);
  await column.scrollIntoViewIfNeeded();
  await column.locator(".card-list").evaluate((list) => {
    list.scrollTop = list.scrollHeight;
  });
  const tile = column.locator(`.task-card[data-card-id="${lastCard.id}"]`);
  await tile.waitFor();
  assert.ok((await page.$$(".task-card")).length < 1400, "only a window of tiles is mounted");

  await tile.locator(".card-title").click();
  await page.waitForSelector("#cardDialog[open]");
  await page.fill("#cardTitleInput", "The very last card, renamed");
  await page.click("#cardSaveButton");
  // The toast follows the save: the edit is in the store once it shows.
  assert.equal(await toastText(page), "Card saved");
  const renamed = (stored) =>
    stored.boards[0].lists.at(-1).cards.some((card) => card.title === "The very last card, renamed");
  await waitForStored(page, renamed, 20000);
  const edited = await workspaceFingerprint(page);
  // A board this large has its rows written and its revision text hashed by the storage worker:
  // the stored newest revision holds the board as edited, and the hash is that snapshot's.
  const newest = await newestStoredRevision(page);
  assert.equal(newest.stored, newest.fingerprint);
  assert.ok(newest.holdsRename, "the stored revision holds the edit");

  await page.reload();
  await page.waitForSelector("#startupSplash", { state: "detached", timeout: 60000 });
  assert.deepEqual(await workspaceFingerprint(page), edited);
  assert.equal(edited.cards, CARD_COUNT);
  assert.equal(
    await page.locator(`.task-card[data-card-id="${lastList.cards[0].id}"] .card-title`).textContent(),
    lastList.cards[0].title,
  );
  assert.deepEqual(app.pageErrors, []);
});
