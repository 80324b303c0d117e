// Stored copies the page cannot use as they are: the page still starts, says once what it kept
// aside, never writes over a copy before it is kept, and the kept bytes can be exported from
// Diagnostics after the first edit. Each case seeds the stores from another document of the
// origin, so no page of the product holds them open meanwhile.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { launchApp } from "./support/browser.mjs";
import {
  clearSiteData,
  createBoardThroughDialog,
  storedWorkspace,
  waitForStored,
  waitForToast,
} from "./support/actions.mjs";
import { diagnosticsMatching } from "./support/storage.mjs";

const T = Date.parse("2026-06-01T12:00:00.000Z");
const UNREADABLE =
  "Tambry could not read a copy of your workspace stored on this device. It was kept aside unchanged; you can export it from Diagnostics.";
const REPAIRED =
  "Tambry repaired the workspace stored on this device and kept the original aside; you can export it from Diagnostics.";
const NEWER =
  "This workspace was saved by a newer Tambry. It is left unchanged and your changes are kept in a separate copy; update Tambry to go on with it. You can export it from Diagnostics.";
const OTHER_VERSION =
  "This device’s workspace database belongs to another version of Tambry. It was left unchanged and your changes are kept in a separate copy; you can export it from Diagnostics.";

const workspace = (name, extra = {}) => ({
  schemaVersion: 11,
  boards: [
    { id: `board_${name.toLowerCase()}`, name, lists: [{ id: "list_1", name: "Backlog", cards: [] }], ...extra },
  ],
  activeBoardId: `board_${name.toLowerCase()}`,
});
const at = (offset = 0) => new Date(T + offset).toISOString();

let app;

before(async () => {
  app = await launchApp();
});

after(() => app.close());

// stores: { row, database (version, default 1), legacy, legacyTime, largeRow: { cards, text } }.
// "<lone>" in `legacy` becomes a lone surrogate in the page: the wire to the page would turn it
// into a replacement character.
async function startWithStores(stores, startTimeout = 10000) {
  await clearSiteData(app);
  app.pageErrors.length = 0;
  await app.page.goto(new URL("styles.css", app.url).href);
  await app.page.evaluate(async ({ row, database = 1, legacy, legacyTime, largeRow }) => {
    if (legacy !== undefined)
      localStorage.setItem("progress-board-v1", legacy.replaceAll("<lone>", String.fromCharCode(0xd800)));
    if (legacyTime !== undefined) localStorage.setItem("progress-board-storage-updated", legacyTime);
    if (!row && !largeRow && database === 1) return;
    if (largeRow) {
      // About 50 MB of cards, built here rather than sent over the wire.
      const filler = "x".repeat(largeRow.text);
      const cards = Array.from({ length: largeRow.cards }, (_, index) => ({
        id: `card_${index}`,
        title: `Card ${index}`,
        description: filler,
      }));
      row = {
        key: "current",
        updatedAt: new Date().toISOString(),
        data: {
          schemaVersion: 11,
          boards: [{ id: "board_large", name: "Large", lists: [{ id: "list_1", name: "Backlog", cards }] }],
          activeBoardId: "board_large",
        },
      };
    }
    await new Promise((resolve, reject) => {
      const request = indexedDB.open("tambry-live-state", database);
      request.onupgradeneeded = () => request.result.createObjectStore("state", { keyPath: "key" });
      request.onerror = () => reject(request.error);
      request.onsuccess = () => {
        const transaction = request.result.transaction("state", "readwrite");
        if (row) transaction.objectStore("state").put(row);
        transaction.oncomplete = () => {
          request.result.close();
          resolve();
        };
        transaction.onabort = () => reject(transaction.error);
      };
    });
  }, stores);
  await app.page.goto(app.url);
  await app.page.waitForSelector("#startupSplash", { state: "detached", timeout: startTimeout });
}

// The recovery rows of the live-state database, read without changing its version.
function keptRecords(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const request = indexedDB.open("tambry-live-state");
        request.onsuccess = () => {
          const database = request.result;
          if (!database.objectStoreNames.contains("state")) {
            database.close();
            resolve([]);
            return;
          }
          const read = database
            .transaction("state")
            .objectStore("state")
            .getAll(IDBKeyRange.bound("recovery:", "recovery;", false, true));
          read.onsuccess = () => {
            database.close();
            resolve(read.result);
          };
        };
      }),
  );
}

// Opens Diagnostics and exports every kept copy; returns the files' texts (none when the
// section is not there).
async function exportKeptCopies(page) {
  await page.click("#settingsButton");
  await page.click("#diagnosticsButton");
  const listed = await page
    .waitForSelector("#diagnosticsKeptList li", { timeout: 2000 })
    .then(() => true)
    .catch(() => false);
  const texts = [];
  if (listed) {
    const buttons = page.locator("#diagnosticsKeptList button");
    for (let index = 0; index < (await buttons.count()); index += 1) {
      const [download] = await Promise.all([page.waitForEvent("download"), buttons.nth(index).click()]);
      texts.push(readFileSync(await download.path(), "utf8"));
    }
  }
  assert.equal(await page.isHidden("#diagnosticsKeptSection"), !listed);
  await page.click("#diagnosticsClose");
  return texts;
}

function waitForKeyValueBoards(page, count) {
  return page.waitForFunction(
    (expected) => JSON.parse(localStorage.getItem("progress-board-v1") || "null")?.boards?.length === expected,
    count,
  );
}

test("damaged stores: the page starts, keeps the copy aside, says so, and the bytes survive the first edit", async () => {
  const texted = JSON.stringify(workspace("Texted"));
  const truncated = JSON.stringify(workspace("Truncated")).slice(0, 41);
  const cases = [
    {
      name: "JSON text in data",
      stores: { row: { key: "current", data: texted, updatedAt: at() } },
      shows: "Texted",
      message: REPAIRED,
      kept: ["row:repaired"],
      exported: [texted],
    },
    {
      name: "truncated text in data",
      stores: { row: { key: "current", data: truncated, updatedAt: at() } },
      shows: "No board selected",
      message: UNREADABLE,
      kept: ["row:unreadable"],
      exported: [truncated],
    },
    {
      name: "boards not a list",
      stores: { row: { key: "current", data: { schemaVersion: 11, boards: { one: workspace("One").boards[0] } } } },
      shows: "No board selected",
      message: UNREADABLE,
      kept: ["row:unreadable"],
    },
    {
      name: "a row without data, beside a readable key-value copy",
      stores: { row: { key: "current", updatedAt: at(5000) }, legacy: JSON.stringify(workspace("Legacy")) },
      shows: "Legacy",
      message: UNREADABLE,
      kept: ["row:unreadable"],
    },
    {
      name: "an empty key-value copy newer than a good row",
      stores: {
        row: { key: "current", data: workspace("Row"), updatedAt: at() },
        legacy: JSON.stringify({ schemaVersion: 11, boards: [], activeBoardId: null }),
        legacyTime: String(T + 60000),
      },
      shows: "Row",
      message: null,
      kept: [],
    },
    {
      name: "a key-value copy that is not a workspace",
      stores: { legacy: "[]" },
      shows: "No board selected",
      message: UNREADABLE,
      kept: ["key-value:unreadable"],
      exported: ["[]"],
    },
    // Every level of a board is judged, not only the boards.
    {
      name: "lists stored as an object",
      stores: {
        row: {
          key: "current",
          data: workspace("Listless", { lists: { l1: { id: "l1", name: "A", cards: [] } } }),
          updatedAt: at(),
        },
      },
      shows: "Listless",
      message: REPAIRED,
      kept: ["row:repaired"],
    },
    {
      name: "cards stored as an object",
      stores: {
        row: {
          key: "current",
          data: workspace("Cardless", { lists: [{ id: "list_1", name: "Backlog", cards: { c1: { id: "c1" } } }] }),
          updatedAt: at(),
        },
      },
      shows: "Cardless",
      message: REPAIRED,
      kept: ["row:repaired"],
    },
    {
      name: "null, text and numbers among lists and cards",
      stores: {
        row: {
          key: "current",
          data: workspace("Mixed", {
            lists: [
              null,
              "text",
              7,
              { id: "list_1", name: "Backlog", cards: [{ id: "c1", title: "Kept" }, null, "x", 3] },
            ],
          }),
          updatedAt: at(),
        },
      },
      shows: "Mixed",
      message: REPAIRED,
      kept: ["row:repaired"],
    },
    {
      name: "a newer schema with fields this version does not know",
      stores: {
        row: {
          key: "current",
          data: { ...workspace("Future"), schemaVersion: 99, futureField: { a: 1 } },
          updatedAt: at(),
        },
      },
      shows: "Future",
      message: NEWER,
      kept: ["row:newer"],
      writesTo: "key-value",
    },
    {
      name: "fields this version does not know, in a current row",
      stores: { row: { key: "current", data: { ...workspace("Known"), futureField: { a: 1 } }, updatedAt: at() } },
      shows: "Known",
      message: null,
      kept: [],
      keepsField: true,
    },
    {
      name: "values of the wrong type, kept as stored and shown as text",
      stores: {
        row: {
          key: "current",
          data: workspace("Typed", {
            lists: [{ id: "list_1", name: { odd: 1 }, cards: [{ id: "c1", title: ["a", 2] }] }],
          }),
          updatedAt: at(),
        },
      },
      shows: "Typed",
      message: null,
      kept: [],
      showsText: ['{"odd":1}', '["a",2]'],
    },
  ];
  for (const { name, stores, shows, message, kept, exported, writesTo, keepsField, showsText } of cases) {
    await startWithStores(stores);
    const { page } = app;
    assert.equal(await page.textContent("#activeBoardName"), shows, name);
    if (showsText) {
      const text = await page.innerText("#mainContent");
      for (const shown of showsText) assert.ok(text.includes(shown), `${name}: shows ${shown} in ${text}`);
      assert.ok(!text.includes("[object Object]"), `${name}: ${text}`);
    }
    if (message) await waitForToast(page, message);
    const records = await keptRecords(page);
    assert.deepEqual(
      records.map((record) => `${record.source}:${record.kept}`),
      kept,
      name,
    );
    const events = await diagnosticsMatching(page, /kept aside as "recovery:/);
    assert.deepEqual(
      events.map((event) => event.message.match(/"(recovery:[^"]+)"/)[1]),
      records.map((record) => record.key),
      `${name}: the diagnostics entry names the record`,
    );

    await createBoardThroughDialog(page, "First edit");
    if (writesTo === "key-value") {
      // Nothing is written over a newer version's row: the edit goes to the key-value copy.
      await waitForKeyValueBoards(page, 2);
      assert.deepEqual(await storedWorkspace(page), stores.row.data, `${name}: the row is unchanged`);
    } else {
      const stored = await waitForStored(page, (copy) => copy.boards.some((board) => board.name === "First edit"));
      if (keepsField) assert.deepEqual(stored.futureField, { a: 1 }, `${name}: the unknown field stays`);
    }
    const original = stores.row ?? stores.legacy;
    const after = await keptRecords(page);
    for (const record of after) {
      assert.deepEqual(record.content, record.source === "row" ? original : stores.legacy, `${name}: bytes kept`);
    }
    const files = await exportKeptCopies(page);
    const expected =
      exported ??
      after.map((record) =>
        typeof record.content === "string" ? record.content : JSON.stringify(record.content, null, 2),
      );
    assert.deepEqual(files, expected, `${name}: exported as stored`);
    assert.deepEqual(app.pageErrors, [], name);
  }
});

test("a database of another version is read, never changed, and the edits go to the key-value copy", async () => {
  const row = { key: "current", data: workspace("Newer"), updatedAt: at() };
  await startWithStores({ row, database: 3 });
  const { page } = app;
  assert.equal(await page.textContent("#activeBoardName"), "Newer");
  await waitForToast(page, OTHER_VERSION);
  await createBoardThroughDialog(page, "First edit");
  await waitForKeyValueBoards(page, 2);
  const [file] = await exportKeptCopies(page);
  const exported = JSON.parse(file);
  assert.equal(exported.version, 3);
  assert.deepEqual(exported.stores.state, [row], "the other version's database is unchanged");

  await page.reload();
  await page.waitForSelector("#startupSplash", { state: "detached", timeout: 10000 });
  assert.equal(await page.textContent("#activeBoardName"), "First edit", "the edit came back from the key-value copy");
  assert.deepEqual(app.pageErrors, []);
});

test("bad input: a 50 MB workspace, 100,000 nested levels, invalid UTF-16", async () => {
  const deep = `{"schemaVersion":11,"boards":[{"id":"board_deep","name":"Deep","lists":[],"x":${'{"a":'.repeat(100000)}1${"}".repeat(100000)}}]}`;
  const lone = JSON.stringify(workspace("Lone")).replace('"Lone"', '"Lone<lone>"');
  const cases = [
    {
      name: "a row holding 100,000 nested levels as text",
      stores: { row: { key: "current", data: deep, updatedAt: at() } },
      shows: "No board selected",
      message: UNREADABLE,
      kept: "row:unreadable",
    },
    {
      name: "a key-value copy with a lone surrogate",
      stores: { legacy: lone },
      shows: "Lone<lone>",
      message: REPAIRED,
      kept: "key-value:repaired",
      exported: lone.replace("<lone>", "\\ud800"),
    },
    {
      name: "a stored workspace of 50 MB",
      stores: { largeRow: { cards: 16000, text: 3200 } },
      shows: "Large",
      message: null,
      kept: null,
    },
  ];
  for (const { name, stores, shows, message, kept, exported } of cases) {
    await startWithStores(stores, 60000);
    const { page } = app;
    const shown = await page.evaluate(
      (expected) =>
        document.getElementById("activeBoardName").textContent ===
        expected.replaceAll("<lone>", String.fromCharCode(0xd800)),
      shows,
    );
    assert.ok(shown, `${name}: shows ${shows}`);
    if (message) await waitForToast(page, message);
    // The page answers at once: the settings open and close.
    await page.click("#settingsButton");
    await page.waitForSelector("#settingsPopover:not([hidden])");
    await page.keyboard.press("Escape");
    const records = (await keptRecords(page)).map((record) => `${record.source}:${record.kept}`);
    assert.deepEqual(records, kept ? [kept] : [], name);
    if (exported) assert.deepEqual(await exportKeptCopies(page), [exported], name);
    if (stores.largeRow) {
      assert.equal(await page.textContent(".list-count"), "16000", "every card of the large workspace is there");
      const storedCards = await page.evaluate(
        () =>
          new Promise((resolve) => {
            const request = indexedDB.open("tambry-live-state");
            request.onsuccess = () => {
              const read = request.result.transaction("state").objectStore("state").get("current");
              read.onsuccess = () => {
                request.result.close();
                resolve(read.result.data.boards[0].lists[0].cards.length);
              };
            };
          }),
      );
      assert.equal(storedCards, 16000, "and still stored");
    }
    assert.deepEqual(app.pageErrors, [], name);
  }
});
