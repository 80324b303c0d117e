// Rendering a list of 5,000 cards against a list of 100 in real Chromium: both lists are
// virtualised, so the long one should cost little more than the short one. Each sample is one
// full render() (a view-tab click) with the layout it forces; the figure is the ratio of the
// medians. Also reports the most live DOM nodes seen while scrolling the long list end to end.
import { launchApp } from "../tests/e2e/support/browser.mjs";
import { longListWorkspace, scrollThrough, seedWorkspace } from "../tests/e2e/board-fixtures.mjs";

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

export async function run() {
  const app = await launchApp();
  try {
    await seedWorkspace(app, longListWorkspace(100));
    const floor = await medianRenderMs(app.page);
    await seedWorkspace(app, longListWorkspace(5000));
    const long = await medianRenderMs(app.page);
    const scrolled = await scrollThrough(app.page, ".card-list");
    const ratio = long / floor;
    return [
      `render a 100-card list (floor): ${floor.toFixed(2)} ms median of ${SAMPLES}`,
      `render a 5,000-card list: ${long.toFixed(2)} ms median of ${SAMPLES}`,
      `ratio 5,000 / 100: ${ratio.toFixed(2)}x (aim <= 2x)`,
      `live DOM nodes while scrolling 5,000 cards: at most ${scrolled.maxNodes} (limit < ${NODE_LIMIT}), ` +
        `${scrolled.seen} of 5000 cards reached`,
    ];
  } finally {
    await app.close();
  }
}
