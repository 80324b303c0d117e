// Board files in the browser edition: export and import round trip, the size limit, and no
// trace of the desktop edition without its host.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp } from "./support/browser.mjs";
import { makeCard, seedWorkspace, workspaceOf } from "./board-fixtures.mjs";
import { storedWorkspace } from "./support/actions.mjs";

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

async function importFile(page, file) {
  await page.click("#boardSwitcherButton");
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#importBoardButton")]);
  await chooser.setFiles(file);
  await page.waitForSelector("#importResultDialog[open]");
  return {
    title: await page.textContent("#importResultTitle"),
    status: await page.textContent("#importResultStatus"),
  };
}

describe("board files", { timeout: 180_000 }, () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(async () => app?.close());

  test("an exported board imports as a second board with the same content and every id new", async () => {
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
    await page.click("#importResultDone");
    const stored = await storedWorkspace(page);
    assert.equal(stored.boards.length, 2);
    const [source, copy] = stored.boards;
    assert.equal(stored.activeBoardId, copy.id);
    assert.notEqual(copy.id, source.id);
    assert.equal(copy.name, source.name);
    assert.deepEqual(
      copy.lists[0].cards.map((card) => card.title),
      source.lists[0].cards.map((card) => card.title),
    );
    const oldIds = new Set([source.lists[0].id, ...source.lists[0].cards.map((card) => card.id)]);
    for (const fresh of [copy.lists[0].id, ...copy.lists[0].cards.map((card) => card.id)])
      assert.ok(!oldIds.has(fresh));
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
