// "Recently deleted" on this device: a deleted card or list is kept apart from the workspace for
// 30 days whatever the sign-in state, listed from the board menu after a reload and restored to
// where it was; old entries expire, the store keeps at most 10,000 cards (the oldest give way),
// a long list opens without a long task, a store that fails never stops a delete, and "Forget
// this device" erases it in every tab.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { recordToastsFromStart, waitForToast, waitForToastShown } from "./support/actions.mjs";
import { launchApp } from "./support/browser.mjs";
import { diagnosticsMatching, injectStorageFaults, reloadApp } from "./support/storage.mjs";
import { plainCard, seedWorkspace, storedWorkspace, visibleTitles, workspaceOf } from "./board-fixtures.mjs";

const DATABASE = "tambry-recently-deleted";
const DAY_MS = 24 * 60 * 60 * 1000;

function plansBoard() {
  return {
    id: "board_plan",
    name: "Plans",
    lists: [
      {
        id: "list_todo",
        name: "Todo",
        cards: [
          plainCard("card_a", "Alpha"),
          plainCard("card_b", "Beta", {
            attachments: [{ id: "attachment_b", label: "Shot", url: "", storagePath: "user/beta.webp" }],
          }),
          plainCard("card_c", "Gamma"),
        ],
      },
      { id: "list_doing", name: "Doing", cards: [plainCard("card_d", "Delta"), plainCard("card_e", "Epsilon")] },
      { id: "list_done", name: "Done", cards: [] },
    ],
    triage: [],
    suggestions: [],
  };
}

let app;
before(async () => {
  app = await launchApp();
  await injectStorageFaults(app.page);
  await recordToastsFromStart(app.page);
});

// Stands in for the private image storage's clean-up: notes the paths it is handed, and fails
// with `failure` when one is given.
function watchCleanUp(page, failure = "") {
  return page.evaluate((failure) => {
    globalThis.cleanedPaths = [];
    globalThis.__tambryStorageFaults.api.defineFeature({
      id: "clean-up-under-test",
      attachmentCleanup: (paths) => {
        globalThis.cleanedPaths.push(...paths);
        return failure ? Promise.reject(new Error(failure)) : undefined;
      },
    });
  }, failure);
}
after(async () => {
  await app.close();
});

// A fresh start with the board and an empty (or, with `version`, unusable) store.
async function startWith(page, { version = 0 } = {}) {
  await seedWorkspace(app, workspaceOf([plansBoard()]));
  await page.evaluate(
    ({ name, version }) =>
      new Promise((resolve) => {
        const removal = indexedDB.deleteDatabase(name);
        removal.onsuccess =
          removal.onerror =
          removal.onblocked =
            () => {
              if (!version) return resolve();
              // A store of another build: this one cannot open it.
              const open = indexedDB.open(name, version);
              open.onsuccess = () => {
                open.result.close();
                resolve();
              };
            };
      }),
    { name: DATABASE, version },
  );
}

// Puts card entries straight into the store: each { id, title, agoMs, storagePaths? } was
// deleted agoMs ago from the list "Done".
function seedEntries(page, cards) {
  return page.evaluate(
    ({ name, cards }) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open(name, 1);
        open.onupgradeneeded = () => {
          open.result.createObjectStore("entries", { keyPath: "key" }).createIndex("deletedAt", "deletedAt");
          open.result.createObjectStore("items", { keyPath: "key" });
        };
        open.onsuccess = () => {
          const database = open.result;
          const transaction = database.transaction(["entries", "items"], "readwrite");
          const now = Date.now();
          for (const { id, title, agoMs, storagePaths } of cards) {
            const key = `board_plan:card:${id}`;
            transaction.objectStore("entries").put({
              key,
              kind: "card",
              itemId: id,
              title,
              boardId: "board_plan",
              boardName: "Plans",
              containerType: "list",
              containerId: "list_done",
              containerName: "Done",
              position: 0,
              cardCount: 1,
              deletedAt: new Date(now - agoMs).toISOString(),
              ...(storagePaths ? { storagePaths } : {}),
            });
            transaction.objectStore("items").put({ key, card: { id, title } });
          }
          transaction.oncomplete = () => {
            database.close();
            resolve();
          };
          transaction.onabort = () => reject(transaction.error);
        };
      }),
    { name: DATABASE, cards },
  );
}

function storedKeys(page) {
  return page.evaluate(
    (name) =>
      new Promise((resolve) => {
        const open = indexedDB.open(name, 1);
        open.onsuccess = () => {
          const request = open.result.transaction("entries").objectStore("entries").getAllKeys();
          request.onsuccess = () => {
            open.result.close();
            resolve(request.result);
          };
        };
      }),
    DATABASE,
  );
}

async function deleteCardFromMenu(page, title) {
  await page.locator(".task-card", { hasText: title }).first().click({ button: "right" });
  await page.locator("#cardContextMenu button", { hasText: "Delete" }).click();
  await page.waitForSelector("#actionConfirmDialog[open]");
  await page.click("#actionConfirmSubmit");
}

async function openRecentlyDeleted(page) {
  await page.click("#boardMenuButton");
  await page.click('[data-board-action="recently-deleted"]');
  await page.waitForSelector("#recentlyDeletedDialog[open]");
  await page.waitForFunction(
    () => !document.getElementById("recentlyDeletedMessage").textContent.startsWith("Loading"),
  );
}

function rows(page) {
  return page.$$eval("#recentlyDeletedList .deleted-row", (nodes) =>
    nodes.map((node) => [
      node.querySelector(".deleted-title").textContent,
      node.querySelector(".deleted-where").textContent,
    ]),
  );
}

const columnTitles = (page) =>
  page.$$eval(".list-column .list-title", (nodes) => nodes.map((node) => node.textContent));

describe("recently deleted", () => {
  test("a card deleted signed out is listed after a reload and restored to its place", async () => {
    const { page } = app;
    await startWith(page);
    await page.locator(".task-card", { hasText: "Beta" }).click({ button: "right" });
    await page.locator("#cardContextMenu button", { hasText: "Delete" }).click();
    assert.equal(await page.textContent("#actionConfirmTitle"), "Move this card to Recently deleted?");
    assert.equal(
      await page.textContent("#actionConfirmNote"),
      "You can restore it from Recently deleted in the board menu for 30 days.",
    );
    await page.click("#actionConfirmSubmit");
    await waitForToast(page, "Card moved to Recently deleted");
    assert.deepEqual(await visibleTitles(page), ["Alpha", "Gamma", "Delta", "Epsilon"]);

    await reloadApp(page);
    await openRecentlyDeleted(page);
    assert.equal(await page.evaluate(() => document.activeElement.id), "recentlyDeletedClose");
    assert.equal(await page.textContent("#recentlyDeletedMessage"), "1 deleted item can be restored.");
    assert.deepEqual(await rows(page), [["Beta", "Plans · Todo"]]);
    assert.ok(await page.textContent("#recentlyDeletedList time"), "when it was deleted");
    await page.click("#recentlyDeletedList .deleted-restore");
    await waitForToast(page, "Restored to Todo");
    assert.equal(await page.textContent("#recentlyDeletedMessage"), "Nothing was deleted in the last 30 days.");
    assert.equal(await page.evaluate(() => document.activeElement.id), "recentlyDeletedDone");
    await page.keyboard.press("Enter");
    assert.equal(await page.isVisible("#recentlyDeletedDialog"), false);
    assert.deepEqual(await visibleTitles(page), ["Alpha", "Beta", "Gamma", "Delta", "Epsilon"]);

    await reloadApp(page);
    const stored = await storedWorkspace(page);
    assert.deepEqual(
      stored.boards[0].lists[0].cards.map((card) => card.title),
      ["Alpha", "Beta", "Gamma"],
    );
    assert.deepEqual(await storedKeys(page), [], "restored entries are forgotten");
    assert.deepEqual(app.pageErrors, []);
  });

  test("a deleted list comes back at its place with its cards; an undone delete is not listed", async () => {
    const { page } = app;
    await startWith(page);
    await page.locator(".list-column", { hasText: "Doing" }).locator(".list-menu-button").click();
    await page.locator(".list-menu:not([hidden]) button", { hasText: "Delete list" }).click();
    assert.equal(await page.textContent("#actionConfirmWarning"), "“Doing” and 2 cards will move to Recently deleted.");
    await page.click("#actionConfirmSubmit");
    await waitForToast(page, "List moved to Recently deleted");
    assert.deepEqual(await columnTitles(page), ["Todo", "Done"]);

    await deleteCardFromMenu(page, "Alpha");
    await waitForToast(page, "Card moved to Recently deleted");
    await page.click("#toastActionButton");
    await waitForToast(page, "Undid Delete Alpha");

    await openRecentlyDeleted(page);
    assert.deepEqual(await rows(page), [["Doing", "Plans · list with 2 cards"]]);
    await page.click("#recentlyDeletedList .deleted-restore");
    await waitForToast(page, "Restored to Doing");
    await page.click("#recentlyDeletedDone");
    assert.deepEqual(await columnTitles(page), ["Todo", "Doing", "Done"]);
    assert.deepEqual(await visibleTitles(page), ["Alpha", "Beta", "Gamma", "Delta", "Epsilon"]);
    assert.deepEqual(app.pageErrors, []);
  });

  test("an entry older than 30 days is gone; a card whose list is gone returns to the first list", async () => {
    const { page } = app;
    await startWith(page);
    await seedEntries(page, [
      { id: "card_old", title: "Too old", agoMs: 31 * DAY_MS },
      { id: "card_kept", title: "Still kept", agoMs: 29 * DAY_MS },
    ]);
    // "Done" goes, so its card falls back to the board's first list.
    await page.locator(".list-column", { hasText: "Done" }).locator(".list-menu-button").click();
    await page.locator(".list-menu:not([hidden]) button", { hasText: "Delete list" }).click();
    await page.click("#actionConfirmSubmit");
    await waitForToast(page, "List moved to Recently deleted");

    await openRecentlyDeleted(page);
    assert.deepEqual(await rows(page), [
      ["Done", "Plans · list with 0 cards"],
      ["Still kept", "Plans · Done"],
    ]);
    assert.ok(!(await storedKeys(page)).includes("board_plan:card:card_old"), "the expired entry is removed");
    await page.locator("#recentlyDeletedList .deleted-row", { hasText: "Still kept" }).locator("button").click();
    await waitForToast(page, "Restored to Todo");
    await page.click("#recentlyDeletedDone");
    assert.deepEqual(await visibleTitles(page), ["Alpha", "Beta", "Gamma", "Still kept", "Delta", "Epsilon"]);
    assert.deepEqual(app.pageErrors, []);
  });

  test("10,000 entries open without a long task, a page at a time, and the cap drops the oldest", async (t) => {
    const { page } = app;
    await startWith(page);
    // "Seeded 0" is the oldest, each next one a second newer.
    const seeded = Array.from({ length: 10000 }, (_, index) => ({
      id: `card_seed_${index}`,
      title: `Seeded ${index}`,
      agoMs: 10 * DAY_MS - index * 1000,
      storagePaths: index === 0 ? ["user/oldest.webp"] : undefined,
    }));
    await seedEntries(page, seeded);
    await page.evaluate(() => {
      globalThis.__longTasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) globalThis.__longTasks.push(Math.round(entry.duration));
      }).observe({ type: "longtask" });
    });
    await openRecentlyDeleted(page);
    await page.waitForTimeout(200);
    const longTasks = await page.evaluate(() => globalThis.__longTasks);
    t.diagnostic(`long tasks while opening (ms): ${longTasks.length ? longTasks.join(", ") : "none"}`);
    assert.deepEqual(longTasks, []);
    assert.equal(await page.textContent("#recentlyDeletedMessage"), "10,000 deleted items can be restored.");
    assert.equal(await page.locator("#recentlyDeletedList .deleted-row").count(), 100);
    assert.deepEqual((await rows(page))[0], ["Seeded 9999", "Plans · Done"], "newest first");
    // The rows scroll inside the dialog; its actions stay in view.
    const done = await page.locator("#recentlyDeletedDone").boundingBox();
    assert.ok(done.y + done.height <= page.viewportSize().height, `Done at ${done.y}`);
    await page.click("#recentlyDeletedMore");
    assert.equal(await page.locator("#recentlyDeletedList .deleted-row").count(), 200);
    await page.click("#recentlyDeletedDone");

    await watchCleanUp(page);
    await deleteCardFromMenu(page, "Gamma");
    await waitForToast(page, "Card moved to Recently deleted");
    assert.deepEqual(await page.evaluate(() => globalThis.cleanedPaths), ["user/oldest.webp"], "its images may go now");
    const keys = await storedKeys(page);
    assert.equal(keys.length, 10000);
    assert.ok(keys.includes("board_plan:card:card_c"), "the new deletion is kept");
    assert.ok(!keys.includes("board_plan:card:card_seed_0"), "the oldest gave way");
    assert.ok(keys.includes("board_plan:card:card_seed_1"));
    assert.deepEqual(app.pageErrors, []);
  });

  test("a store that cannot be opened never stops a delete, and the toast says so", async () => {
    const { page } = app;
    await startWith(page, { version: 5 });
    await watchCleanUp(page, "storage offline");
    await deleteCardFromMenu(page, "Beta");
    await waitForToastShown(page, "Card deleted. It could not be kept for restore on this device.");
    // Nothing keeps the card, so its images go to the clean-up, whose failure is told.
    await waitForToastShown(page, "Could not remove unused images: storage offline");
    assert.deepEqual(await page.evaluate(() => globalThis.cleanedPaths), ["user/beta.webp"]);
    assert.deepEqual(await visibleTitles(page), ["Alpha", "Gamma", "Delta", "Epsilon"]);
    assert.equal((await diagnosticsMatching(page, /Recently deleted store of this device/)).length, 1);
    assert.equal((await diagnosticsMatching(page, /Recently deleted store/))[0].area, "Recently deleted");
    await openRecentlyDeleted(page);
    assert.equal(
      await page.textContent("#recentlyDeletedMessage"),
      "The Recently deleted store of this device could not be opened.",
    );
    await page.click("#recentlyDeletedDone");
    assert.deepEqual(app.pageErrors, []);
  });

  test("Forget this device empties Recently deleted in every tab", async () => {
    const { page } = app;
    await startWith(page);
    await deleteCardFromMenu(page, "Beta");
    await waitForToast(page, "Card moved to Recently deleted");
    // A second tab holds the store open; the reset must not wait on it.
    const other = await app.context.newPage();
    await other.goto(app.url);
    await other.waitForSelector("#startupSplash", { state: "detached", timeout: 10000 });
    await openRecentlyDeleted(other);
    assert.deepEqual(await rows(other), [["Beta", "Plans · Todo"]]);

    await page.click("#settingsButton");
    await page.click("#forgetDeviceButton");
    await Promise.all([page.waitForEvent("load"), other.waitForEvent("load"), page.click("#actionConfirmSubmit")]);
    await page.waitForSelector("#startupSplash", { state: "detached", timeout: 10000 });
    const databases = await page.evaluate(async () => (await indexedDB.databases()).map((database) => database.name));
    assert.ok(!databases.includes(DATABASE), `left: ${databases.join(", ")}`);
    await other.close();
    assert.deepEqual(app.pageErrors, []);
  });
});
