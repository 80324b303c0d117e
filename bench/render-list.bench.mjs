// Rendering one long list against a list of 100 in real Chromium, with the growth row 5,000 /
// 20,000 / 50,000: both are virtualised, so the long one should cost little more than the short
// one. Each sample is one full render() (a view-tab click) with the layout it forces; the figure
// is the ratio of the medians. Also reports the most live DOM nodes seen while scrolling each
// long list end to end, and the page's memory after loading the 50,000-card generated
// workspace against the size of its stored JSON text.
import { launchApp } from "../tests/e2e/support/browser.mjs";
import { longListWorkspace, scrollThrough } from "../tests/e2e/board-fixtures.mjs";
import { seedDatabase, storedText } from "../tests/e2e/support/large-seed.mjs";
import { GROWTH_SIZES, largeWorkspace } from "./lib/large-workspace.mjs";

const SAMPLES = 25;
const NODE_LIMIT = 1400;

async function medianRenderMs(page) {
  return page.evaluate((samples) => {
    const tab = document.querySelector('.view-tab[data-view="board"]');
    const times = [];
    for (let index = 0; index < samples + 3; index += 1) {
      const start = performance.now();
      tab.click();
      void document.body.offsetHeight;
      if (index >= 3) times.push(performance.now() - start);
    }
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)];
  }, SAMPLES);
}

// The page's live JavaScript heap after a full collection.
async function heapBytes(app) {
  const cdp = await app.context.newCDPSession(app.page);
  try {
    await cdp.send("HeapProfiler.collectGarbage");
    const { usedSize } = await cdp.send("Runtime.getHeapUsage");
    return usedSize;
  } finally {
    await cdp.detach();
  }
}

const mb = (bytes) => `${(bytes / 1048576).toFixed(1)} MB`;

export async function run() {
  const app = await launchApp();
  try {
    await seedDatabase(app, longListWorkspace(100));
    const floor = await medianRenderMs(app.page);
    const lines = [`render a 100-card list (floor): ${floor.toFixed(2)} ms median of ${SAMPLES}`];
    const growth = [];
    for (const count of GROWTH_SIZES) {
      await seedDatabase(app, longListWorkspace(count));
      const long = await medianRenderMs(app.page);
      const scrolled = await scrollThrough(app.page, ".card-list");
      growth.push(`${(long / floor).toFixed(2)}x`);
      lines.push(
        `render a ${count.toLocaleString("en")}-card list: ${long.toFixed(2)} ms, ratio ${(long / floor).toFixed(2)}x; ` +
          `at most ${scrolled.maxNodes} live DOM nodes while scrolling it (limit < ${NODE_LIMIT}), ` +
          `${scrolled.seen} of ${count} cards reached`,
      );
    }
    lines.push(`growth row 5k / 20k / 50k: ${growth.join(" / ")} (aim <= 2x at 50k)`);

    const empty = await heapBytes(app);
    const workspace = largeWorkspace(50000);
    const text = storedText(workspace);
    await seedDatabase(app, text);
    const loaded = await heapBytes(app);
    const stored = Buffer.byteLength(text);
    lines.push(
      `page memory after loading the generated 50,000-card workspace: ${mb(loaded)} heap ` +
        `(${mb(loaded - empty)} above the 100-card page) against ${mb(stored)} of stored JSON text: ` +
        `${(loaded / stored).toFixed(2)}x`,
    );
    return lines;
  } finally {
    await app.close();
  }
}
