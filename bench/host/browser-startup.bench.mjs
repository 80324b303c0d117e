// The browser edition's start-up in real Chromium: navigation to the first card visible and
// clickable on a stored board of a few hundred cards, step by step, against navigation to the
// first paint of a static page showing as many tiles. Rounds alternate between the two.
import { showcaseWorkspace, seedWorkspace } from "../../tests/e2e/board-fixtures.mjs";
import { launchApp } from "../../tests/e2e/support/browser.mjs";
import { startupSteps, stepLines } from "./startup-steps.mjs";
import { staticTilesPage } from "./static-tiles.mjs";

const ROUNDS = 5;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Waits for the page to mark the board usable, then for that frame to be painted.
function usableReport(page) {
  return page.evaluate(
    () =>
      new Promise((done) => {
        const marks = () =>
          Object.fromEntries(
            performance
              .getEntriesByType("mark")
              .filter((mark) => mark.name.startsWith("tambry:"))
              .map((mark) => [mark.name.slice(7), mark.startTime]),
          );
        const read = () => {
          if (!("usable" in marks())) return void setTimeout(read, 4);
          requestAnimationFrame(() =>
            requestAnimationFrame(() =>
              done({
                origin: performance.timeOrigin,
                splashShown: window.__tambrySplashShownAt,
                painted: performance.now(),
                marks: marks(),
                cards: document.querySelectorAll(".task-card").length,
              }),
            ),
          );
        };
        read();
      }),
  );
}

// Navigation to the first paint after the load of a page without start-up marks.
async function firstPaint(page, url) {
  await page.goto(url);
  return page.evaluate(
    () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now())))),
  );
}

export async function run() {
  const app = await launchApp();
  try {
    await seedWorkspace(app, showcaseWorkspace());
    const floorUrl = new URL("bench-static-tiles.html", app.url).href;
    let tiles = 0;
    await app.context.route(floorUrl, (route) =>
      route.fulfill({ contentType: "text/html; charset=utf-8", body: staticTilesPage(tiles) }),
    );
    const runs = [];
    const floors = [];
    for (let round = -1; round < ROUNDS; round += 1) {
      await app.page.goto("about:blank");
      await app.page.goto(app.url);
      const report = await usableReport(app.page);
      tiles = report.cards;
      if (tiles < 1) throw new Error("the stored board showed no card");
      const floor = await firstPaint(app.page, floorUrl);
      if (round < 0) continue; // warms the caches
      runs.push({ ms: report.painted, ...startupSteps(report) });
      floors.push(floor);
    }
    const usable = median(runs.map((one) => one.ms));
    const floor = median(floors);
    return [
      `navigation to first card visible and clickable (${tiles} tiles drawn): ${usable.toFixed(0)} ms, a static ` +
        `page of ${tiles} tiles ${floor.toFixed(0)} ms (median of ${ROUNDS}): ratio ${(usable / floor).toFixed(2)}`,
      ...stepLines(runs, median),
    ];
  } finally {
    await app.close();
  }
}
