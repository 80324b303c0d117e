// The workflow and secondary views on a 5,000-card board. First the triage insights and the My
// Work counters together, against a floor of one pass that only reads every card's title and
// dates. Then, in real Chromium, switching between Board, Bug Triage and Table: each switch
// should cost at most one long task; the longest is reported.
import { ensureBoardTriage } from "../web/model/normalize.js";
import { myWorkSummary } from "../web/model/my-work.js";
import { triageInsights } from "../web/model/triage-insights.js";
import { launchApp } from "../tests/e2e/support/browser.mjs";
import { seedWorkspace, workspaceOf } from "../tests/e2e/board-fixtures.mjs";
import { largeBoard, medianTimes } from "./lib/large-workspace.mjs";

const ROUNDS = 40;
const SWITCHES = ["triage", "table", "board", "triage", "table", "board"];

function readTitlesAndDates(board) {
  let sum = 0;
  for (const field of ["lists", "triage", "suggestions"]) {
    for (const container of board[field]) {
      for (const card of container.cards) {
        sum += card.title.length + String(card.createdAt).length + String(card.dueDate || "").length;
      }
    }
  }
  return sum;
}

function countersFigures() {
  const board = largeBoard(5000);
  ensureBoardTriage(board);
  const now = new Date(Date.UTC(2026, 0, 4));
  const [floor, counted] = medianTimes(
    [
      () => readTitlesAndDates(board),
      () => {
        triageInsights(board, now.getTime());
        myWorkSummary(board, [board], now);
      },
    ],
    ROUNDS,
  );
  return [
    `read every card's title and dates (floor): ${floor.toFixed(2)} ms median of ${ROUNDS}`,
    `triage insights + My Work counters: ${counted.toFixed(2)} ms median of ${ROUNDS}`,
    `ratio: ${(counted / floor).toFixed(2)}x (aim <= 3x)`,
  ];
}

async function switchFigures() {
  const app = await launchApp();
  try {
    await seedWorkspace(app, workspaceOf([largeBoard(5000)]));
    const { page } = app;
    // Every card on one view: all releases, so the table lists every main-list card.
    await page.selectOption("#releaseFilterSelect", "__all__").catch(() => {});
    const results = [];
    for (const view of SWITCHES) {
      const tasks = await page.evaluate(async (target) => {
        const seen = [];
        const observer = new PerformanceObserver((list) =>
          seen.push(...list.getEntries().map((entry) => entry.duration)),
        );
        observer.observe({ type: "longtask" });
        const start = performance.now();
        document.querySelector(`.view-tab[data-view="${target}"]`).click();
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 300)));
        observer.takeRecords().forEach((entry) => seen.push(entry.duration));
        observer.disconnect();
        return { tasks: seen, elapsed: performance.now() - start };
      }, view);
      results.push({ view, ...tasks });
    }
    const longest = Math.max(0, ...results.flatMap((result) => result.tasks));
    return [
      ...results.map(
        ({ view, tasks }) =>
          `switch to ${view}: ${tasks.length} long task${tasks.length === 1 ? "" : "s"}` +
          (tasks.length ? ` (${tasks.map((duration) => duration.toFixed(0)).join(", ")} ms)` : ""),
      ),
      `longest task while switching: ${longest.toFixed(0)} ms; at most one long task per switch: ${results.every((result) => result.tasks.length <= 1)}`,
    ];
  } finally {
    await app.close();
  }
}

export async function run() {
  return [...countersFigures(), ...(await switchFigures())];
}
