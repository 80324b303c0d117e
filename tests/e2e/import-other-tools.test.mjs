// Importing from other tools through the import dialog: a Trello board, GitHub issues and a CSV
// of bug reports each become a board with a report of what came over; the CSV mapping can be
// changed first; a refused file adds nothing; the import is one undo step.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { launchApp } from "./support/browser.mjs";
import { seedWorkspace, workspaceOf } from "./board-fixtures.mjs";
import { storedWorkspace } from "./support/actions.mjs";

const fixture = (name) => readFileSync(new URL(`../../web/model/importers/fixtures/${name}`, import.meta.url));

async function chooseFile(page, kind, name, buffer) {
  await page.click("#boardSwitcherButton");
  await page.click("#importOtherToolButton");
  await page.waitForSelector("#foreignImportDialog[open]");
  await page.check(`input[name=foreignKind][value=${kind}]`);
  await page.setInputFiles("#foreignImportFile", { name, mimeType: "application/octet-stream", buffer });
  await page.waitForSelector("#foreignImportRun:not([disabled])");
}

async function runImport(page) {
  await page.click("#foreignImportRun");
  await page.waitForSelector("#importResultDialog[open]", { timeout: 60_000 });
  return {
    title: await page.textContent("#importResultTitle"),
    cameOver: await page.$$eval("#importReportCameOver li", (nodes) => nodes.map((node) => node.textContent)),
    leftOut: await page.$$eval("#importReportLeftOut li", (nodes) => nodes.map((node) => node.textContent)),
    status: await page.textContent("#importResultStatus"),
  };
}

const cardTitles = (board) =>
  [...board.lists, ...board.triage].flatMap((container) => container.cards.map((card) => card.title));

describe("import from other tools", { timeout: 300_000 }, () => {
  let app;
  before(async () => {
    app = await launchApp();
  });
  after(async () => app?.close());

  const cases = [
    {
      kind: "trello",
      file: "trello-board.json",
      titles: ["Sketch beds", "Buy seeds", "Dig"],
      leftOut: ["1 archived lists", "2 archived cards", "1 cards in archived lists"],
    },
    {
      kind: "github",
      file: "github-issues-pages.json",
      titles: ["Crash when saving an empty file", "Typo in the About box"],
      leftOut: ["1 pull requests (they are not issues)"],
    },
  ];
  for (const { kind, file, titles, leftOut } of cases) {
    test(`a ${kind} file imports from the dialog with its report, and Undo import takes it back`, async () => {
      const { page } = app;
      await seedWorkspace(app, workspaceOf([]));
      await chooseFile(page, kind, file, fixture(file));
      const result = await runImport(page);
      assert.equal(result.title, "Board imported");
      assert.deepEqual(result.leftOut, leftOut);
      const stored = await storedWorkspace(page);
      assert.equal(stored.boards.length, 1);
      assert.deepEqual(cardTitles(stored.boards[0]), titles);
      await page.click("#importResultUndo");
      await page.waitForFunction(() => document.getElementById("toastMessage").textContent.startsWith("Undid Import "));
      assert.equal((await storedWorkspace(page)).boards.length, 0);
      assert.deepEqual(app.pageErrors, []);
    });
  }

  test("a CSV shows its header and first rows with the guessed mapping, which can be changed before import", async () => {
    const { page } = app;
    await seedWorkspace(app, workspaceOf([]));
    await chooseFile(page, "csv", "bug-reports.csv", fixture("bug-reports.csv"));
    assert.deepEqual(await page.$$eval("#foreignImportPreview th", (nodes) => nodes.map((node) => node.textContent)), [
      "Title",
      "Description",
      "Status",
      "Severity",
      "Reported by",
      "Created",
    ]);
    assert.equal(await page.inputValue("#foreignMap-title"), "0");
    assert.equal(await page.inputValue("#foreignMap-reporter"), "4");
    // By keyboard: the reporter column is left out of this import.
    await page.focus("#foreignMap-reporter");
    await page.keyboard.press("Home");
    const result = await runImport(page);
    assert.ok(result.cameOver.includes("3 bug reports"), result.cameOver.join(" | "));
    assert.deepEqual(result.leftOut, ["Columns not mapped to a card field: Reported by"]);
    const imported = (await storedWorkspace(page)).boards[0];
    assert.deepEqual(cardTitles(imported), ["Crash on save", "Plain title", "=cmd|' /C calc'!A0"]);
    assert.ok(imported.triage.every((stage) => stage.cards.every((card) => !card.reporter)));
    await page.click("#importResultDone");
    // Written back to CSV, the formula-like title opens as text in a spreadsheet.
    await page.click("#boardMenuButton");
    const [download] = await Promise.all([
      page.waitForEvent("download"),
      page.click('[data-board-action="export-csv"]'),
    ]);
    assert.equal(download.suggestedFilename(), "bug-reports.csv");
    const written = readFileSync(await download.path(), "utf8").split("\r\n");
    assert.equal(written[0], "Title,Description,Status,Priority,Created,Reporter,URL");
    assert.ok(
      written.some((line) => line.startsWith("'=cmd|' /C calc'!A0,")),
      written.join("\n"),
    );
    assert.deepEqual(app.pageErrors, []);
  });

  test("a refused file names the line and adds nothing", async () => {
    const { page } = app;
    await seedWorkspace(app, workspaceOf([]));
    await chooseFile(page, "csv", "broken.csv", Buffer.from('Title,Body\n"open,quote\n'));
    assert.match(await page.textContent("#foreignImportStatus"), /Line 2: a quoted cell opened here is never closed/);
    const result = await runImport(page);
    assert.equal(result.title, "Import rejected");
    assert.equal(result.status, "Line 2: a quoted cell opened here is never closed. Nothing was added or changed.");
    await page.click("#importResultDone");
    assert.equal((await storedWorkspace(page)).boards.length, 0);
  });

  test("GitHub issues join the triage of a chosen board as one undo step", async () => {
    const { page } = app;
    const home = {
      id: "board_home",
      name: "Home",
      lists: [{ id: "list_home", name: "Todo", cards: [] }],
      triage: [{ id: "raw", name: "Raw Intake", cards: [{ id: "card_old", title: "Earlier report" }] }],
      suggestions: [],
    };
    await seedWorkspace(app, workspaceOf([home]));
    await chooseFile(page, "github", "issues.json", fixture("github-issues-pages.json"));
    await page.selectOption("#foreignImportInto", "board_home");
    const result = await runImport(page);
    assert.equal(result.title, "Bug reports imported");
    const [stored] = (await storedWorkspace(page)).boards;
    const stage = (board, id) => board.triage.find((entry) => entry.id === id).cards.map((card) => card.title);
    assert.deepEqual(stage(stored, "raw"), ["Earlier report", "Crash when saving an empty file"]);
    assert.deepEqual(stage(stored, "resolved"), ["Typo in the About box"]);
    await page.click("#importResultUndo");
    await page.waitForFunction(() => document.getElementById("toastMessage").textContent.startsWith("Undid Import "));
    const [undone] = (await storedWorkspace(page)).boards;
    assert.deepEqual(stage(undone, "raw"), ["Earlier report"]);
    assert.deepEqual(app.pageErrors, []);
  });
});
