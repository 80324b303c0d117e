// Board files in the browser edition: export and import round trip, the size limit, and no
// trace of the desktop edition without its host.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { validBoardFile } from "../../web/model/board-file-fixture.js";
import { launchApp } from "./support/browser.mjs";
import { makeCard, seedWorkspace, workspaceOf } from "./board-fixtures.mjs";
import { clearSiteData, storedWorkspace } from "./support/actions.mjs";
import { injectStorageFaults } from "./support/storage.mjs";

const LIMIT = 20 * 1024 * 1024;

function sourceBoard() {
  const workspace = workspaceOf([]);
  const board = {
    id: "board_main",
    name: "Main board",
    lists: [{ id: "list_a", name: "Backlog", cards: [makeCard(1), makeCard(2)] }],
  };
  workspace.boards.push(board);
  workspace.activeBoardId = board.id;
  return workspace;
}

const UNCHANGED = "Nothing was added or changed.";
const INVALID = "This is not a valid Tambry board export.";

function fileOf(name, text) {
  return { name, mimeType: "application/json", buffer: Buffer.from(text) };
}

// What the page holds and what the device stored, to show that a refused import changed neither.
async function workspaceSnapshot(page) {
  const held = await page.evaluate(() => {
    const { state } = globalThis.__tambryStorageFaults.api;
    return JSON.stringify({ boards: state.boards, activeBoardId: state.activeBoardId });
  });
  return { held, stored: JSON.stringify(await storedWorkspace(page)) };
}

function manyCardsFile(count) {
  const file = validBoardFile();
  file.lists[0].cards = Array.from({ length: count }, (_, index) => ({ id: `c${index}`, title: `Card ${index}` }));
  return JSON.stringify(file);
}

async function importFile(page, file, { timeout = 30_000 } = {}) {
  await page.click("#boardSwitcherButton");
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#importBoardButton")]);
  await chooser.setFiles(file);
  await page.waitForSelector("#importResultDialog[open]", { timeout });
  return {
    title: await page.textContent("#importResultTitle"),
    status: await page.textContent("#importResultStatus"),
  };
}

describe("board files", { timeout: 420_000 }, () => {
  let app;
  before(async () => {
    app = await launchApp();
    // Inert until a test sets a fault; it also hands the tests the page's state.
    await injectStorageFaults(app.page);
  });
  after(async () => app?.close());

  test("an exported board imports as a second board, named apart, with the same content and every id new", async () => {
    const { page } = app;
    await seedWorkspace(app, sourceBoard());
    await page.click("#boardMenuButton");
    const [download] = await Promise.all([page.waitForEvent("download"), page.click('[data-board-action="export"]')]);
    const text = readFileSync(await download.path(), "utf8");
    const result = await importFile(page, {
      name: "Main-board.json",
      mimeType: "application/json",
      buffer: Buffer.from(text),
    });
    assert.deepEqual(result, { title: "Board imported", status: "Validation passed · 0 cards dropped" });
    const figures = await page.$$eval("#importResultFigures dd", (nodes) => nodes.map((n) => n.textContent));
    assert.deepEqual(figures.slice(0, 4), ["2", "1", "0", "0"]);
    // The switcher could not tell two "Main board" apart: the copy's name says it was imported.
    assert.equal(await page.textContent("#importResultIntro"), "Main board (imported)");
    assert.equal(
      await page.textContent("#importResultRenamed"),
      "A board named “Main board” already exists, so this one is named “Main board (imported)”.",
    );
    await page.click("#importResultDone");
    const stored = await storedWorkspace(page);
    assert.equal(stored.boards.length, 2);
    const [source, copy] = stored.boards;
    assert.equal(stored.activeBoardId, copy.id);
    assert.notEqual(copy.id, source.id);
    assert.equal(copy.name, "Main board (imported)");
    assert.equal(await page.textContent("#activeBoardName"), "Main board (imported)");
    assert.deepEqual(
      copy.lists[0].cards.map((card) => card.title),
      source.lists[0].cards.map((card) => card.title),
    );
    const oldIds = new Set([source.lists[0].id, ...source.lists[0].cards.map((card) => card.id)]);
    for (const fresh of [copy.lists[0].id, ...copy.lists[0].cards.map((card) => card.id)])
      assert.ok(!oldIds.has(fresh));

    // The same file once more counts on; a name nobody has is kept as it is, with no note.
    await importFile(page, fileOf("Main-board.json", text));
    assert.equal(await page.textContent("#importResultIntro"), "Main board (imported 2)");
    await page.click("#importResultDone");
    await importFile(page, fileOf("Fresh.json", text.replace('"name":"Main board"', '"name":"Fresh"')));
    assert.equal(await page.textContent("#importResultIntro"), "Fresh");
    assert.equal(await page.locator("#importResultRenamed").count(), 0);
    await page.click("#importResultDone");
    await page.click("#boardSwitcherButton");
    assert.deepEqual(
      await page.$$eval("#boardList [data-board-id]", (nodes) => nodes.map((node) => node.textContent.trim())),
      ["Main board", "Main board (imported)", "Main board (imported 2)", "Fresh"],
    );
    await page.keyboard.press("Escape");
    assert.deepEqual(app.pageErrors, []);
  });

  test("an import is one undo step: the dialog's Undo import removes the board, redo brings it back", async () => {
    const { page } = app;
    await seedWorkspace(app, sourceBoard());
    await importFile(page, fileOf("board.json", JSON.stringify(validBoardFile())));
    await page.click("#importResultUndo");
    await page.waitForFunction(() => !document.getElementById("importResultDialog").open);
    await page.waitForFunction(() => document.getElementById("toastMessage").textContent.startsWith("Undid Import "));
    const afterUndo = await storedWorkspace(page);
    assert.deepEqual(
      afterUndo.boards.map((board) => board.id),
      ["board_main"],
    );
    assert.equal(afterUndo.activeBoardId, "board_main");
    await page.evaluate(() => document.activeElement?.blur());
    await page.keyboard.press("Control+Shift+z");
    await page.waitForFunction(() => document.getElementById("toastMessage").textContent.startsWith("Redid Import "));
    const afterRedo = await storedWorkspace(page);
    assert.equal(afterRedo.boards.length, 2);
    assert.equal(afterRedo.activeBoardId, afterRedo.boards[1].id);
    assert.deepEqual(app.pageErrors, []);
  });

  test("a file of exactly 20 MB is read; one byte more is refused before it is read", async () => {
    const { page } = app;
    await seedWorkspace(app, sourceBoard());
    const board = JSON.parse(await page.evaluate(() => "{}"));
    Object.assign(board, sourceBoard().boards[0], { schemaVersion: 11 });
    board.triage = [];
    const text = JSON.stringify(board);
    const exact = Buffer.from(text + " ".repeat(LIMIT - Buffer.byteLength(text)));
    // The exact file reaches validation (it has no triage stages); one byte more never does.
    const directory = mkdtempSync(join(tmpdir(), "tambry-board-files-"));
    writeFileSync(join(directory, "a.json"), exact);
    writeFileSync(join(directory, "b.json"), Buffer.concat([exact, Buffer.from(" ")]));
    const atLimit = await importFile(page, join(directory, "a.json"));
    assert.match(atLimit.status, /^This is not a valid Tambry board export\. /);
    await page.click("#importResultDone");
    const over = await importFile(page, join(directory, "b.json"));
    assert.deepEqual(over, {
      title: "Import rejected",
      status: "That file is larger than Tambry’s 20 MB import limit. Nothing was added or changed.",
    });
    await page.click("#importResultDone");
    assert.equal((await storedWorkspace(page)).boards.length, 1);
  });

  test("when the local store refuses the commit write no board appears and the dialog says so", async () => {
    const { page } = app;
    await seedWorkspace(app, sourceBoard());
    const before = await workspaceSnapshot(page);
    await page.evaluate(() =>
      Object.assign(globalThis.__tambryStorageFaults, { failWrites: true, keyValueQuota: true }),
    );
    try {
      const result = await importFile(page, fileOf("board.json", JSON.stringify(validBoardFile())));
      assert.deepEqual(result, {
        title: "Import rejected",
        status: `The offline board cache could not save the imported board. ${UNCHANGED}`,
      });
    } finally {
      await page.evaluate(() =>
        Object.assign(globalThis.__tambryStorageFaults, { failWrites: false, keyValueQuota: false }),
      );
    }
    await page.click("#importResultDone");
    assert.deepEqual(await workspaceSnapshot(page), before);
    assert.equal(await page.textContent("#activeBoardName"), "Main board");
  });

  test("bad files get a clear message and change nothing; odd but valid ones import safely", async () => {
    const { page } = app;
    const deepBoard = JSON.stringify({ ...validBoardFile(), settings: "deep" }).replace(
      '"settings":"deep"',
      `"settings":${'{"a":'.repeat(100_000)}1${"}".repeat(100_000)}`,
    );
    const protoKeys = JSON.stringify(validBoardFile())
      .replace('"name":"Mod work"', '"__proto__":{"polluted":true},"name":"Mod work"')
      .replace('"title":"Dark mode"', '"title":"Dark mode","__proto__":{"polluted":true}');
    const markup = validBoardFile();
    markup.name = '<img src=x onerror="window.__injected=1">Board';
    markup.lists[0].cards[0].title = '<img src=x onerror="window.__injected=1"><b>Bold</b> title';
    const cases = [
      { name: "not JSON", text: "{ not json", status: `The file is not valid JSON. ${UNCHANGED}` },
      { name: "a list", text: "[1, 2]", status: `${INVALID} Export the board from Tambry and try again. ${UNCHANGED}` },
      { name: "a number", text: "42", status: `${INVALID} Export the board from Tambry and try again. ${UNCHANGED}` },
      {
        name: "100,000 levels deep",
        text: `${"[".repeat(100_000)}${"]".repeat(100_000)}`,
        status: `The file nests deeper than any Tambry board. ${UNCHANGED}`,
      },
      {
        name: "a board with a field 100,000 levels deep",
        text: deepBoard,
        status: `The file nests deeper than any Tambry board. ${UNCHANGED}`,
      },
      {
        name: "__proto__ keys",
        text: protoKeys,
        imported: "Mod work",
        check: () =>
          page.evaluate(() => {
            const { state } = globalThis.__tambryStorageFaults.api;
            const board = state.boards.at(-1);
            const card = board.suggestions[0].cards[0];
            return [
              {}.polluted,
              Object.getPrototypeOf(board) === Object.prototype,
              Object.getPrototypeOf(card) === Object.prototype,
            ];
          }),
        expect: [undefined, true, true],
      },
      {
        name: "markup in names and card text",
        text: JSON.stringify(markup),
        imported: markup.name,
        check: () =>
          page.evaluate(() => [
            document.querySelectorAll("#importResultDialog img, .board-canvas img[src='x'], .task-card img[src='x']")
              .length,
            window.__injected,
            [...document.querySelectorAll(".task-card")].some((tile) => tile.textContent.includes("<b>Bold</b> title")),
          ]),
        expect: [0, undefined, true],
      },
      { name: "200,000 cards", text: manyCardsFile(200_000), imported: "Mod work", cards: "200002" },
    ];
    for (const row of cases) {
      await seedWorkspace(app, sourceBoard());
      const before = await workspaceSnapshot(page);
      // 200,000 cards take the page a while on a busy machine.
      const result = await importFile(page, fileOf("board.json", row.text), { timeout: 300_000 });
      if (!row.imported) {
        assert.deepEqual(result, { title: "Import rejected", status: row.status }, row.name);
        await page.click("#importResultDone");
        assert.deepEqual(await workspaceSnapshot(page), before, `${row.name} left the workspace as it was`);
        continue;
      }
      assert.deepEqual(result, { title: "Board imported", status: "Validation passed · 0 cards dropped" }, row.name);
      assert.equal(await page.textContent("#importResultIntro"), row.imported, row.name);
      if (row.cards) assert.equal(await page.textContent('[data-figure="Cards"] dd'), row.cards, row.name);
      if (row.check) assert.deepEqual(await row.check(), row.expect, row.name);
      await page.click("#importResultDone");
    }
    assert.deepEqual(app.pageErrors, []);
    // The next test starts without the 200,000-card board to load.
    await clearSiteData(app);
  });

  test("without the desktop host there is no bridge, no desktop class, no desktop section and links are plain", async () => {
    const { page } = app;
    await seedWorkspace(app, sourceBoard());
    assert.deepEqual(
      await page.evaluate(() => [
        typeof globalThis.TambryDesktop,
        document.documentElement.classList.contains("tambry-desktop"),
        Boolean(document.querySelector("#desktopNotificationSettings, #desktopUpdateSettings")),
        window.open.toString().includes("[native code]"),
      ]),
      ["undefined", false, false, true],
    );
  });
});
