// Reloading the page on a stored workspace of 200,000 cards (titles alone, the size a 20 MB
// board file gives) in real Chromium while a probe timer asks for a turn every 10 ms: the
// longest gap between probe turns from navigation until the board is drawn, against the same
// probe on the idle page (the floor). Aim: the page keeps answering; no gap beyond a moment.
import { launchApp } from "../tests/e2e/support/browser.mjs";
import { putStoredRowBuiltInPage } from "../tests/e2e/support/large-seed.mjs";
import { describeProbe, startProbe, stopProbe } from "./lib/page-probe.mjs";

const CARDS = 200000;

function titlesOnly(cards) {
  return {
    schemaVersion: 11,
    boards: [
      {
        id: "board_large",
        name: "Large board",
        lists: [
          {
            id: "list_large",
            name: "Backlog",
            cards: Array.from({ length: cards }, (_, index) => ({ id: `card_${index}`, title: `Card ${index}` })),
          },
        ],
      },
    ],
    activeBoardId: "board_large",
  };
}

export async function run() {
  const app = await launchApp();
  try {
    const { page } = app;
    await putStoredRowBuiltInPage(app, titlesOnly, CARDS);
    await page.evaluate(startProbe);
    await page.waitForTimeout(1000);
    const idle = await page.evaluate(stopProbe);

    await page.goto("about:blank");
    await page.addInitScript(startProbe);
    const start = Date.now();
    await page.goto(app.url);
    await page.waitForSelector("#startupSplash", { state: "detached", timeout: 600000 });
    await page.waitForSelector(".task-card");
    const loading = await page.evaluate(stopProbe);
    return [
      describeProbe("idle page (floor)", idle),
      describeProbe(
        `loading ${CARDS.toLocaleString("en")} stored cards (${((Date.now() - start) / 1000).toFixed(1)} s to the board)`,
        loading,
      ),
      `ratio longest gap load / idle: ${(loading.longestGap / Math.max(1, idle.longestGap)).toFixed(1)}x`,
    ];
  } finally {
    await app.close();
  }
}
