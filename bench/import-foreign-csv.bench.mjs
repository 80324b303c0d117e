// Importing a CSV of 200,000 bug reports through the import dialog in real Chromium, beside the
// board-file import of 200,000 cards, while a probe timer asks for a turn every 10 ms. The
// figures are the longest gap between two probe turns for each; aim: the CSV import's longest
// gap stays within the board file's.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp } from "../tests/e2e/support/browser.mjs";
import { describeProbe, startProbe, stopProbe } from "./lib/page-probe.mjs";
import { longListWorkspace, seedWorkspace } from "../tests/e2e/board-fixtures.mjs";
import { boardFileText } from "./import-board-file.bench.mjs";

const ROWS = 200000;
const STATUSES = ["NEW", "UNCONFIRMED", "RESOLVED", "ASSIGNED"];

function csvFileText() {
  const lines = ["Summary,Status,Priority,Created,Description"];
  for (let index = 0; index < ROWS; index += 1) {
    lines.push(
      `Report ${index} crashes on start,${STATUSES[index % 4]},P${(index % 5) + 1},2026-01-01 10:00:00,"Steps, then ""crash"" ${index}"`,
    );
  }
  return `${lines.join("\r\n")}\r\n`;
}

// Each import starts from the same small workspace, so neither pays for the other's board.
async function measure(app, importFrom) {
  const { page } = app;
  await seedWorkspace(app, longListWorkspace(10));
  const start = Date.now();
  await page.evaluate(startProbe);
  await importFrom();
  await page.waitForSelector("#importResultDialog[open]", { timeout: 600000 });
  const probe = await page.evaluate(stopProbe);
  await page.click("#importResultDone");
  return { probe, seconds: (Date.now() - start) / 1000 };
}

export async function run() {
  const app = await launchApp();
  try {
    const { page } = app;
    const folder = mkdtempSync(join(tmpdir(), "tambry-csv-bench-"));
    const boardPath = join(folder, "board.json");
    const csvPath = join(folder, "reports.csv");
    writeFileSync(boardPath, boardFileText());
    writeFileSync(csvPath, csvFileText());
    const board = await measure(app, async () => {
      await page.click("#boardSwitcherButton");
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#importBoardButton")]);
      await chooser.setFiles(boardPath);
    });
    const csv = await measure(app, async () => {
      await page.click("#boardSwitcherButton");
      await page.click("#importOtherToolButton");
      await page.check("input[name=foreignKind][value=csv]");
      // Through the file chooser from a file on disk, as the board file: a buffer would reach
      // the page as base64 decoded by a script of the test driver.
      const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#foreignImportFile")]);
      await chooser.setFiles(csvPath);
      await page.click("#foreignImportRun:not([disabled])");
    });
    const status = await page.textContent("#importResultStatus");
    return [
      describeProbe(`board file of 200,000 cards (${board.seconds.toFixed(1)} s to the report)`, board.probe),
      describeProbe(`CSV of ${ROWS.toLocaleString("en")} rows (${csv.seconds.toFixed(1)} s to the report)`, csv.probe),
      `CSV import: ${status}`,
      `longest gap CSV / board file: ${(csv.probe.longestGap / Math.max(1, board.probe.longestGap)).toFixed(2)}x (aim: at most 1)`,
    ];
  } finally {
    await app.close();
  }
}
