// One card edited in the card editor on a generated 50,000-card workspace in real Chromium,
// while a probe timer asks for a turn every 10 ms: from the click on Save until the edit is in
// the stored copy and its revision is recorded, the longest gap between probe turns, against
// the same probe on the idle page (the floor). Three edits in a row: the first one after
// loading starts the board's history, the next ones update it.
import { largeWorkspace } from "./lib/large-workspace.mjs";
import { launchApp } from "../tests/e2e/support/browser.mjs";
import { seedDatabase } from "../tests/e2e/support/large-seed.mjs";
import { injectStorageFaults } from "../tests/e2e/support/storage.mjs";
import { describeProbe, startProbe, stopProbe } from "./lib/page-probe.mjs";

const CARDS = 50000;
const EDITS = 3;

// Resolves once the edit's save has landed and its revision is recorded, and half a second
// more, so the tasks that write the revision rows fall inside the probe's window too.
function saved(title) {
  return (async () => {
    const { localStore, revisionRecordingSettled } = globalThis.__tambryStorageFaults.api;
    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    do {
      await revisionRecordingSettled();
      await pause(20);
    } while (localStore.pendingEdits > 0);
    await pause(500);
    return document.querySelector(".task-card .card-title")?.textContent === title;
  })();
}

export async function run() {
  const app = await launchApp();
  try {
    const { page } = app;
    // No faults: this only hands the page's own state to the bench.
    await injectStorageFaults(page);
    await seedDatabase(app, largeWorkspace(CARDS), { splashTimeout: 300000 });
    await page.waitForTimeout(2000);
    await page.evaluate(startProbe);
    await page.waitForTimeout(2000);
    const lines = [describeProbe("idle page (floor)", await page.evaluate(stopProbe))];
    let worst = 0;
    for (let edit = 1; edit <= EDITS; edit += 1) {
      const title = `Edited card ${edit}`;
      await page.locator(".task-card .card-title").first().click();
      await page.waitForSelector("#cardDialog[open]");
      await page.fill("#cardTitleInput", title);
      await page.evaluate(startProbe);
      const start = Date.now();
      await page.click("#cardSaveButton");
      if (!(await page.evaluate(saved, title))) throw new Error("the edit did not reach the board");
      const figures = await page.evaluate(stopProbe);
      worst = Math.max(worst, figures.longestGap);
      lines.push(describeProbe(`edit ${edit}, saved and recorded within ${Date.now() - start} ms`, figures));
    }
    lines.push(`longest gap over the ${EDITS} edits: ${worst.toFixed(0)} ms`);
    return lines;
  } finally {
    await app.close();
  }
}
