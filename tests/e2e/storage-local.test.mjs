// The local workspace store in Chromium: the object database keeps the workspace across
// reloads, the key-value fallback takes over when the database cannot be used (and is never
// called saved), and the warning when both stores refuse is shown at most once every 30 seconds.
import { test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import {
  createBoard,
  diagnosticsMatching,
  injectStorageFaults,
  openPage,
  readLiveRow,
  reloadApp,
} from "./support/storage.mjs";

const SWITCH_MESSAGE = /object database is unavailable/;
const TEMPORARY = "Saved in a temporary copy only — export your boards";
const SIGNED_OUT_WARNING =
  "Tambry could not update this device’s offline copy. This change may be lost if you close the tab. Export the board or sign in.";

async function renameActiveBoard(page, name) {
  await page.click("#editModLinkButton");
  await page.fill("#boardDetailsName", name);
  await page.locator('#boardDetailsDialog button[type="submit"]').click();
  await page.waitForFunction((expected) => document.getElementById("activeBoardName").textContent === expected, name);
}

async function toggleCompactMode(page) {
  await page.locator("#compactModeToggle + .switch-track").click();
}

// Opens the page with neither store accepting writes and records every toast text shown;
// returns a function that reads the record.
async function openWithBothStoresFull(app) {
  await injectStorageFaults(app.page, () => ({ openFails: true, keyValueQuota: true }));
  await app.page.clock.install();
  await openPage(app);
  await app.page.evaluate(() => {
    globalThis.shownToasts = [];
    new MutationObserver(() =>
      globalThis.shownToasts.push(document.getElementById("toastMessage").textContent),
    ).observe(document.getElementById("toastMessage"), { childList: true });
  });
  return () => app.page.evaluate(() => globalThis.shownToasts);
}

async function waitForWritesToLand(page) {
  await page.evaluate(() => globalThis.__tambryStorageFaults.api.writeLocalState(undefined, { notify: false }));
}

test("a board created, edited and reloaded comes back from the object database", async () => {
  const app = await launchApp();
  try {
    await injectStorageFaults(app.page);
    await openPage(app);
    await createBoard(app.page, "Launch plan", "mod");
    await renameActiveBoard(app.page, "Launch plan v2");
    await toggleCompactMode(app.page);
    await waitForWritesToLand(app.page);
    const row = await readLiveRow(app.page);
    assert.equal(row.data.boards[0].name, "Launch plan v2");
    assert.equal(row.data.boards[0].compactMode, true);
    assert.ok(!Number.isNaN(Date.parse(row.updatedAt)));
    assert.equal(await app.page.evaluate(() => localStorage.getItem("progress-board-v1")), null);

    await app.context.setOffline(true);
    await toggleCompactMode(app.page);
    // Without a cloud project nothing waits for the network: the indicator stays "Local".
    assert.equal(await app.page.textContent("#syncStatusText"), "Local");
    await app.context.setOffline(false);
    await toggleCompactMode(app.page);

    await reloadApp(app.page);
    assert.equal(await app.page.textContent("#activeBoardName"), "Launch plan v2");
    assert.equal(await app.page.isChecked("#compactModeToggle"), true);
    assert.deepEqual(await diagnosticsMatching(app.page, /offline board cache|object database/i), []);
    assert.deepEqual(app.pageErrors, []);
  } finally {
    await app.close();
  }
});

test("without the object database the workspace survives a reload through the fallback", async () => {
  const app = await launchApp();
  try {
    await injectStorageFaults(app.page, () => ({ openFails: true }));
    await openPage(app);
    await createBoard(app.page, "Offline board");
    await renameActiveBoard(app.page, "Offline board renamed");
    await toggleCompactMode(app.page);
    await waitForWritesToLand(app.page);
    assert.equal((await diagnosticsMatching(app.page, SWITCH_MESSAGE)).length, 1, "one diagnostic for the switch");
    const fallback = await app.page.evaluate(() => JSON.parse(localStorage.getItem("progress-board-v1")));
    assert.equal(fallback.boards[0].name, "Offline board renamed");
    assert.equal(fallback.schemaVersion, 11);
    assert.ok(Number(await app.page.evaluate(() => localStorage.getItem("progress-board-storage-updated"))) > 0);
    assert.equal(await app.page.textContent("#toastMessage"), TEMPORARY, "the fallback is not called saved");

    await reloadApp(app.page);
    assert.equal(await app.page.textContent("#activeBoardName"), "Offline board renamed");
    // The database could not be read, so nothing was written over it; the copy is known newer.
    assert.equal(
      (await diagnosticsMatching(app.page, /could not be read .*the key-value copy was opened\./)).length,
      1,
    );
    assert.deepEqual(app.pageErrors, []);
  } finally {
    await app.close();
  }
});

test("with both stores refusing, the warning appears at most once every 30 seconds, worded for the account", async () => {
  const app = await launchApp();
  try {
    const shown = await openWithBothStoresFull(app);
    const warnings = async () => (await shown()).filter((text) => text === SIGNED_OUT_WARNING).length;

    await createBoard(app.page, "Unsaved board");
    await waitForWritesToLand(app.page);
    assert.equal(await warnings(), 1);
    assert.equal(await app.page.textContent("#toastMessage"), SIGNED_OUT_WARNING);
    assert.equal(await app.page.locator("#toast.error").count(), 1, "shown as an error toast");

    // From here the page's time moves only when the test moves it, however busy the machine.
    await app.page.clock.pauseAt(await app.page.evaluate(() => Date.now() + 50));
    await app.page.clock.fastForward(10000);
    await toggleCompactMode(app.page);
    await waitForWritesToLand(app.page);
    await app.page.clock.fastForward(19000);
    await toggleCompactMode(app.page);
    await waitForWritesToLand(app.page);
    assert.equal(await warnings(), 1, "not repeated within 30 seconds");

    await app.page.clock.fastForward(2000);
    await toggleCompactMode(app.page);
    await waitForWritesToLand(app.page);
    assert.equal(await warnings(), 2, "shown again once 30 seconds have passed and a save fails");

    await app.page.evaluate(() => (globalThis.__tambryStorageFaults.api.cloud.user = { id: "user_1" }));
    await app.page.clock.fastForward(31000);
    await toggleCompactMode(app.page);
    await waitForWritesToLand(app.page);
    assert.equal(
      await app.page.textContent("#toastMessage"),
      "Tambry could not update this device’s offline copy. Cloud sync will keep trying; do not close this tab until it shows Synced.",
      "the signed-in wording",
    );
    await app.page.evaluate(() => (globalThis.__tambryStorageFaults.api.cloud.user = null));

    const failures = await diagnosticsMatching(
      app.page,
      /^Offline board cache write failed: browser storage quota exceeded\.$/,
    );
    assert.ok(failures.length >= 4, `every failed save is recorded (${failures.length})`);
    assert.equal(await app.page.textContent("#activeBoardName"), "Unsaved board", "the change stays in memory");
    assert.deepEqual(app.pageErrors, []);
  } finally {
    await app.close();
  }
});

test("messages follow the save: no edit is confirmed until the database keeps it, and the warning stays until then", async () => {
  const app = await launchApp();
  try {
    const shown = await openWithBothStoresFull(app);
    const showing = () =>
      app.page.evaluate(() =>
        document.getElementById("toast").hidden ? null : document.getElementById("toastMessage").textContent,
      );

    await createBoard(app.page, "Full disk");
    await waitForWritesToLand(app.page);
    // The next failure must fall inside the warning's 30 seconds however busy the machine.
    await app.page.clock.pauseAt(await app.page.evaluate(() => Date.now() + 50));
    await toggleCompactMode(app.page);
    await waitForWritesToLand(app.page);
    assert.deepEqual(await shown(), [SIGNED_OUT_WARNING], "neither edit was confirmed");
    await app.page.clock.fastForward(60000);
    assert.equal(await showing(), SIGNED_OUT_WARNING, "the warning stays while saves fail");

    // The key-value copy takes writes again: a temporary copy only, still no confirmation.
    await app.page.evaluate(() => (globalThis.__tambryStorageFaults.keyValueQuota = false));
    await toggleCompactMode(app.page);
    await waitForWritesToLand(app.page);
    assert.equal(await showing(), TEMPORARY);

    // The database opens again: the retry writes the workspace and says so, and edits are saved.
    await app.page.evaluate(() => (globalThis.__tambryStorageFaults.openFails = false));
    await app.page.clock.fastForward(2500);
    await app.page.waitForFunction(() => document.getElementById("toastMessage").textContent === "Saving works again");
    await toggleCompactMode(app.page);
    await app.page.waitForFunction(
      () => document.getElementById("toastMessage").textContent === "Compact mode enabled",
    );
    await app.page.clock.fastForward(3000);
    assert.equal(await showing(), null, "the warning went with the first saved write");
    assert.deepEqual(await shown(), [SIGNED_OUT_WARNING, TEMPORARY, "Saving works again", "Compact mode enabled"]);
    assert.deepEqual(app.pageErrors, []);
  } finally {
    await app.close();
  }
});
