// Start-up hydration in Chromium: which stored copy becomes the workspace when the object
// database row and the key-value copy disagree, and that bad stored data never blocks start-up.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { createBoard, diagnosticsMatching, openPage, putLiveRow, readLiveRow, reloadApp } from "./support/storage.mjs";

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

async function startWith({ row, legacy, legacyTime }) {
  await app.page.evaluate(() => {
    localStorage.clear();
    sessionStorage.clear();
  });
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
    assert.deepEqual(await legacyKeys(app.page), [], `${name}: the key-value copy is removed`);
    assert.equal((await readLiveRow(app.page)).data.boards[0].name, expected, `${name}: the row holds it`);
    const movedEvents = await diagnosticsMatching(app.page, /moved from the key-value store to the object database/);
    assert.equal(movedEvents.length, moved ? 1 : 0, name);
    assert.equal(movedEvents[0]?.kind ?? "info", "info");
  }
});

test("bad stored data starts an empty workspace that the next save overwrites", async () => {
  const cases = [
    { name: "unparsable key-value copy", legacy: "{not json" },
    { name: "key-value copy without boards", legacy: JSON.stringify({ schemaVersion: 11, boards: "many" }) },
    { name: "database row without boards", row: { data: { schemaVersion: 11, boards: null } } },
    { name: "database row holding text", row: { data: "garbage" }, legacy: "[]" },
  ];
  for (const { name, ...stores } of cases) {
    await startWith(stores);
    assert.equal(await app.page.textContent("#activeBoardName"), "No board selected", name);
    assert.deepEqual(await diagnosticsMatching(app.page, /Offline cache startup failed/), [], name);
  }
  await createBoard(app.page, "Fresh start");
  await app.page.waitForFunction(() => localStorage.getItem("progress-board-v1") === null);
  await reloadApp(app.page);
  assert.equal(await app.page.textContent("#activeBoardName"), "Fresh start");
  assert.equal((await readLiveRow(app.page)).data.boards[0].name, "Fresh start");
  assert.deepEqual(app.pageErrors, []);
});
