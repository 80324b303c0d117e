// Importing a board file of 200,000 cards in real Chromium while a probe timer asks for a turn
// every 10 ms: the figures are the longest gap between two probe turns (the page was frozen for
// that long) and the long tasks seen, against the same probe on the idle page (the floor).
// Aim: the page keeps answering; no gap beyond a moment.
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchApp } from "../tests/e2e/support/browser.mjs";
import { describeProbe, startProbe, stopProbe } from "./lib/page-probe.mjs";
import { longListWorkspace, seedWorkspace } from "../tests/e2e/board-fixtures.mjs";
import { TRIAGE_STAGES, SUGGESTION_STAGES } from "../web/core/constants.js";

const CARDS = 200000;

export function boardFileText() {
  return JSON.stringify({
    exportFormat: "tambry-board",
    exportVersion: 2,
    id: "board_file",
    name: "Mod work",
    schemaVersion: 11,
    createdAt: "2026-01-01T00:00:00.000Z",
    lists: [
      {
        id: "list_file",
        name: "Backlog",
        cards: Array.from({ length: CARDS }, (_, index) => ({ id: `c${index}`, title: `Card ${index}` })),
      },
    ],
    triage: TRIAGE_STAGES.map((stage) => ({ ...stage, cards: [] })),
    suggestions: SUGGESTION_STAGES.map((stage) => ({ ...stage, cards: [] })),
    releases: [{ id: "release_file", version: "1.0.0", status: "draft", createdAt: "2026-01-01T00:00:00.000Z" }],
    activeReleaseId: "release_file",
  });
}

export async function run() {
  const app = await launchApp();
  try {
    const { page } = app;
    await seedWorkspace(app, longListWorkspace(10));
    await page.evaluate(startProbe);
    await page.waitForTimeout(1000);
    const idle = await page.evaluate(stopProbe);

    const path = join(mkdtempSync(join(tmpdir(), "tambry-import-bench-")), "board.json");
    writeFileSync(path, boardFileText());
    const start = Date.now();
    await page.evaluate(startProbe);
    await page.click("#boardSwitcherButton");
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#importBoardButton")]);
    // From a file on disk: a buffer would reach the page as base64 decoded by a script of the
    // test driver, a long task that is not the page's.
    await chooser.setFiles(path);
    await page.waitForSelector("#importResultDialog[open]", { timeout: 600000 });
    const importing = await page.evaluate(stopProbe);
    return [
      describeProbe("idle page (floor)", idle),
      describeProbe(
        `importing ${CARDS.toLocaleString("en")} cards (${((Date.now() - start) / 1000).toFixed(1)} s to the report)`,
        importing,
      ),
      `ratio longest gap import / idle: ${(importing.longestGap / Math.max(1, idle.longestGap)).toFixed(1)}x`,
    ];
  } finally {
    await app.close();
  }
}
