// Screenshots of every board view at 1440×900 on the realistic views board, in two themes, for
// a look by eye: `node scripts/dev/view-screenshots.mjs [OUT_DIR]` (default build/screenshots).
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { launchApp } from "../../tests/e2e/support/browser.mjs";
import { seedWorkspace } from "../../tests/e2e/board-fixtures.mjs";
import { viewsWorkspace } from "../../tests/e2e/view-fixtures.mjs";

const out = process.argv[2] || "build/screenshots";
mkdirSync(out, { recursive: true });
const VIEWS = ["overview", "board", "triage", "suggestions", "table", "calendar", "releases"];
const app = await launchApp({ viewport: { width: 1440, height: 900 } });
try {
  for (const theme of ["foundry", "obsidian"]) {
    await seedWorkspace(app, viewsWorkspace({ theme }));
    const { page } = app;
    for (const view of VIEWS) {
      await page.click(`.view-tab[data-view="${view}"]`);
      if (view === "triage") await page.click("#triageInsights summary");
      await page.evaluate(() => document.fonts.ready);
      await page.waitForTimeout(250);
      await page.screenshot({ path: join(out, `${view}-${theme}.png`) });
    }
    await page.click(".view-tab[data-view='overview']");
    await page.click("#openActivityTimelineButton");
    await page.waitForSelector("#activityTimelineDialog[open] .timeline-row");
    await page.screenshot({ path: join(out, `timeline-${theme}.png`) });
    await page.keyboard.press("Escape");
    await page.click(".view-tab[data-view='triage']");
    await page.click("#bulkSelectionToggle");
    for (const tile of (await page.$$("#triageCanvas .task-card")).slice(0, 3)) await tile.click();
    await page.screenshot({ path: join(out, `triage-selection-${theme}.png`) });
    await page.click("#bulkSelectionToggle");
  }
  for (const error of app.pageErrors) console.error("page error:", error.message);
} finally {
  await app.close();
}
console.log(out);
