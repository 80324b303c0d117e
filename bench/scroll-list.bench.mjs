// Scrolling a long list end to end in real Chromium against the same scroll through a 100-card
// list: 5,000 cards in both densities, and the growth row 5,000 / 20,000 / 50,000 in the
// comfortable one. The list scrolls by a fixed step every frame, as a fast wheel
// or trackpad would; the figures are the longest task the page reported (long tasks are those
// over 50 ms), the share of frames that took longer than 16.7 ms, and how many tiles were made
// on the way (a window that keeps its tiles makes each card's tile about once).
import { launchApp } from "../tests/e2e/support/browser.mjs";
import { longListWorkspace } from "../tests/e2e/board-fixtures.mjs";
import { seedDatabase } from "../tests/e2e/support/large-seed.mjs";

const STEP_PX = 480;
const FRAME_MS = 1000 / 60;

function scrollEndToEnd({ step, frameMs }) {
  return new Promise((resolve) => {
    const list = document.querySelector(".card-list");
    const tasks = [];
    const observer = new PerformanceObserver((entries) => {
      for (const entry of entries.getEntries()) tasks.push(entry.duration);
    });
    observer.observe({ type: "longtask" });
    let tilesMade = 0;
    const mutations = new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) if (node.classList?.contains("task-card")) tilesMade += 1;
      }
    });
    mutations.observe(list, { childList: true });
    const frames = [];
    let last = null;
    const tick = (now) => {
      if (last !== null) frames.push(now - last);
      last = now;
      if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) {
        // One more frame lets the observer hear about the last task.
        requestAnimationFrame(() => {
          observer.disconnect();
          mutations.disconnect();
          resolve({
            tilesMade,
            frames: frames.length,
            slowShare: frames.filter((duration) => duration > frameMs).length / Math.max(1, frames.length),
            longest: Math.max(0, ...tasks),
            longTasks: tasks.length,
          });
        });
        return;
      }
      list.scrollTop += step;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
}

function line(label, result) {
  return (
    `${label}: longest task ${taskText(result.longest)}, ` +
    `${result.longTasks} long task${result.longTasks === 1 ? "" : "s"}, ` +
    `${(result.slowShare * 100).toFixed(1)} % of ${result.frames} frames over 16.7 ms, ` +
    `${result.tilesMade} tiles made`
  );
}

const taskText = (duration) => (duration ? `${duration.toFixed(0)} ms` : "none over 50 ms");

export async function run() {
  const app = await launchApp();
  try {
    const lines = [];
    for (const compact of [false, true]) {
      const density = compact ? "compact" : "comfortable";
      const counts = compact ? [100, 5000] : [100, 5000, 20000, 50000];
      let floor = null;
      for (const count of counts) {
        await seedDatabase(app, longListWorkspace(count, { compact }));
        const result = await app.page.evaluate(scrollEndToEnd, { step: STEP_PX, frameMs: FRAME_MS });
        const label = `scroll a ${count.toLocaleString("en")}-card list, ${density}${count === 100 ? " (floor)" : ""}`;
        if (count === 100) floor = result;
        lines.push(
          count === 100
            ? line(label, result)
            : `${line(label, result)}; the floor's longest: ${taskText(floor.longest)}`,
        );
      }
    }
    lines.push(
      "aim: no task over 50 ms while scrolling the long lists (a loaded machine shows in the floor's longest task)",
    );
    return lines;
  } finally {
    await app.close();
  }
}
