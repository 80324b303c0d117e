// Start-up hydration in Chromium: which stored copy becomes the workspace when the object
// database row and the key-value copy disagree, and that the key-value copy outlives a move
// into the database until a later start has read the database back.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import {
  diagnosticsMatching,
  injectStorageFaults,
  openPage,
  putLiveRow,
  readLiveRow,
  reloadApp,
} from "./support/storage.mjs";

const T = Date.parse("2026-06-01T12:00:00.000Z");
const workspace = (name) => ({
  schemaVersion: 11,
  boards: [{ id: `board_${name.toLowerCase()}`, name, lists: [{ id: "list_1", name: "Backlog", cards: [] }] }],
  activeBoardId: `board_${name.toLowerCase()}`,
});

let app;

before(async () => {
  app = await launchApp();
  await openPage(app);
});

after(() => app.close());

async function startWith({ row, legacy, legacyTime, faults }) {
  await app.page.evaluate((faults) => {
    localStorage.clear();
    sessionStorage.clear();
    if (faults) sessionStorage.setItem("test-faults", JSON.stringify(faults));
  }, faults ?? null);
  await putLiveRow(app.page, row ?? null);
  await app.page.evaluate(
    ([text, time]) => {
      if (text !== null) localStorage.setItem("progress-board-v1", text);
      if (time !== null) localStorage.setItem("progress-board-storage-updated", time);
    },
    [legacy ?? null, legacyTime ?? null],
  );
  await reloadApp(app.page);
}

const legacyKeys = (page) =>
  page.evaluate(() =>
    ["progress-board-v1", "progress-board-storage-updated"].filter((key) => localStorage.getItem(key) !== null),
  );

test("start-up takes the copy the stores agree on, and moves a key-value copy into the database", async () => {
  const cases = [
    {
      name: "an older version's key-value copy and an empty database",
      legacy: JSON.stringify(workspace("Legacy")),
      expected: "Legacy",
      moved: true,
    },
    {
      name: "a fallback copy newer than the database row",
      row: { data: workspace("Row"), updatedAt: new Date(T).toISOString() },
      legacy: JSON.stringify(workspace("Fallback")),
      legacyTime: String(T + 1000),
      expected: "Fallback",
      moved: true,
    },
    {
      name: "a key-value copy older than the database row",
      row: { data: workspace("Row"), updatedAt: new Date(T).toISOString() },
      legacy: JSON.stringify(workspace("Old")),
      legacyTime: String(T - 1000),
      expected: "Row",
      moved: false,
    },
    {
      name: "a key-value copy without a time and a database row",
      row: { data: workspace("Row"), updatedAt: new Date(T).toISOString() },
      legacy: JSON.stringify(workspace("Untimed")),
      expected: "Row",
      moved: false,
    },
    {
      name: "a database row without boards and a key-value copy",
      row: { data: { schemaVersion: 11 }, updatedAt: new Date(T + 5000).toISOString() },
      legacy: JSON.stringify(workspace("Legacy")),
      expected: "Legacy",
      moved: true,
    },
  ];
  for (const { name, expected, moved, ...stores } of cases) {
    await startWith(stores);
    assert.equal(await app.page.textContent("#activeBoardName"), expected, name);
    assert.equal((await readLiveRow(app.page)).data.boards[0].name, expected, `${name}: the row holds it`);
    const movedEvents = await diagnosticsMatching(app.page, /copied from the key-value store to the object database/);
    assert.equal(movedEvents.length, moved ? 1 : 0, name);
    assert.equal(movedEvents[0]?.kind ?? "info", "info");
    if (moved) {
      assert.ok((await legacyKeys(app.page)).includes("progress-board-v1"), `${name}: kept until read back`);
      await reloadApp(app.page);
      assert.equal(await app.page.textContent("#activeBoardName"), expected, `${name}: read back`);
    }
    assert.deepEqual(await legacyKeys(app.page), [], `${name}: the key-value copy is removed`);
  }
});

test("the key-value copy outlives a database that failed or was discarded", async () => {
  // Faults for one load at a time, read from the session store at load.
  await injectStorageFaults(app.page, () => {
    try {
      return JSON.parse(sessionStorage.getItem("test-faults") || "{}");
    } catch {
      return {};
    }
  });
  const legacy = JSON.stringify(workspace("Legacy"));
  const loadShows = async (name, faults = {}) => {
    await app.page.evaluate((text) => sessionStorage.setItem("test-faults", text), JSON.stringify(faults));
    await reloadApp(app.page);
    assert.equal(await app.page.textContent("#activeBoardName"), name);
  };

  // Every commit of the object database fails while the start moves the copy.
  await startWith({ legacy, faults: { abortWrite: true } });
  assert.equal(await app.page.textContent("#activeBoardName"), "Legacy");
  assert.ok((await legacyKeys(app.page)).includes("progress-board-v1"), "kept after the failed commits");
  assert.equal((await readLiveRow(app.page))?.data, undefined, "nothing reached the database");
  await loadShows("Legacy");
  assert.ok((await legacyKeys(app.page)).includes("progress-board-v1"), "kept until a later start reads it back");

  // The move is committed, then the browser discards the database (a disk that was full).
  await app.page.evaluate(
    () =>
      new Promise((resolve) => {
        const request = indexedDB.deleteDatabase("tambry-live-state");
        request.onsuccess = request.onerror = () => resolve();
      }),
  );
  await loadShows("Legacy");
  await loadShows("Legacy");
  assert.deepEqual(await legacyKeys(app.page), [], "removed once the database kept the workspace through a restart");
  assert.equal((await readLiveRow(app.page)).data.boards[0].name, "Legacy");
  assert.deepEqual(app.pageErrors, []);
});
