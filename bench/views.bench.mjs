// The workflow and secondary views on a 5,000-card board. First the triage insights and the My
// Work counters together, against a floor of one pass that only reads every card's title and
// dates, on an unchanged board and after one edit. Then, in real Chromium, switching between
// Board, Bug Triage and Table: each switch should cost at most one long task; the longest is
// reported.
import { moveCardData } from "../web/model/moves.js";
import { ensureBoardTriage } from "../web/model/normalize.js";
import { myWorkSummary } from "../web/model/my-work.js";
import { triageInsights } from "../web/model/triage-insights.js";
import { launchApp } from "../tests/e2e/support/browser.mjs";
import { seedWorkspace, workspaceOf } from "../tests/e2e/board-fixtures.mjs";
import { largeBoard } from "./lib/large-workspace.mjs";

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

// One edit per round, as a user makes them between two redraws: a due date, a priority, a move
// between triage stages, in turn.
function oneEdit(board) {
  let round = 0;
  return () => {
    round += 1;
    const list = board.lists[round % board.lists.length];
    const stage = board.triage[round % board.triage.length];
    if (round % 3 === 0) list.cards[round % list.cards.length].dueDate = round % 2 ? "2026-01-06" : "";
    else if (round % 3 === 1) stage.cards[0].priority = round % 2 ? "p0" : "p3";
    else moveCardData(board, stage.cards[0].id, board.triage[(round + 1) % board.triage.length].id, 0);
  };
}

function countersFigures() {
  const board = largeBoard(5000);
  ensureBoardTriage(board);
  const now = new Date(Date.UTC(2026, 0, 4));
  const counters = () => {
    triageInsights(board, now.getTime());
    myWorkSummary(board, [board], now);
  };
  const edit = oneEdit(board);
  // Per round: the floor, the counters on the unchanged board, then one edit (not timed) and
  // the counters again.
  const samples = [[], [], []];
  const timed = (index, task) => {
    const start = performance.now();
    task();
    samples[index].push(performance.now() - start);
  };
  for (let round = 0; round < ROUNDS; round += 1) {
    timed(0, () => readTitlesAndDates(board));
    timed(1, counters);
    edit();
    timed(2, counters);
  }
  const [floor, unchanged, edited] = samples.map((times) => times.sort((a, b) => a - b)[Math.floor(times.length / 2)]);
  return [
    `read every card's title and dates (floor): ${floor.toFixed(2)} ms median of ${ROUNDS}`,
    `triage insights + My Work counters, board unchanged: ${unchanged.toFixed(2)} ms, ratio ${(unchanged / floor).toFixed(2)}x (aim <= 3x)`,
    `the same just after one edit (due date, priority or a move, in turn; the edit not timed): ${edited.toFixed(2)} ms, ratio ${(edited / floor).toFixed(2)}x (aim <= 3x)`,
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
