// Start-up to a usable board in Chromium: the steps happen in their order, the splash animation
// (fetched early, its source still held back) plays its minimum time, and the first card takes a
// click as soon as the splash starts to fade.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { longListWorkspace, seedWorkspace } from "./board-fixtures.mjs";

const MINIMUM_SPLASH_VISIBLE_MS = 1600;

let app;

before(async () => {
  app = await launchApp();
  await seedWorkspace(app, longListWorkspace(40));
  // Notes when the animated mark loads and what the page looks like at the first frame after the
  // board is marked usable, before any test code can run.
  await app.context.addInitScript(() => {
    const seen = { motionSrcAtParse: null };
    window.__startupSeen = seen;
    document.addEventListener("DOMContentLoaded", () => {
      seen.motionSrcAtParse = document.getElementById("startupMotion")?.getAttribute("src") ?? null;
    });
    document.addEventListener(
      "load",
      (event) => {
        if (event.target.id === "startupMotion") seen.motionLoadedAt = performance.now();
      },
      true,
    );
    new PerformanceObserver((list) => {
      if (!list.getEntriesByName("tambry:usable").length) return;
      requestAnimationFrame(() => {
        const tile = document.querySelector(".task-card");
        const box = tile.getBoundingClientRect();
        const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        seen.tileTakesClicks = tile.contains(hit);
        seen.splashStillThere = !!document.getElementById("startupSplash");
      });
    }).observe({ type: "mark" });
  });
});

after(() => app.close());

test("start-up reaches a usable board in order, after the splash's minimum, with the first card clickable", async () => {
  await app.page.goto("about:blank");
  await app.page.goto(app.url);
  await app.page.waitForFunction(() => window.__startupSeen.tileTakesClicks !== undefined);
  const seen = await app.page.evaluate(() => {
    const marks = Object.fromEntries(performance.getEntriesByType("mark").map((mark) => [mark.name, mark.startTime]));
    const motion = document.getElementById("startupMotion")?.src ?? null;
    const preload = document.querySelector('link[rel="preload"][as="image"]')?.href ?? null;
    return { ...window.__startupSeen, marks, motion, preload, fetches: performance.getEntriesByName(motion).length };
  });
  const order = ["main-script", "script-ready", "hydrated", "rendered", "usable"].map(
    (step) => seen.marks[`tambry:${step}`],
  );
  assert.ok(
    order.every((time, index) => Number.isFinite(time) && (index === 0 || time >= order[index - 1])),
    `${order}`,
  );
  assert.ok(seen.motionLoadedAt > seen.marks["tambry:rendered"], "the animation was shown before the first render");
  assert.ok(seen.marks["tambry:usable"] - seen.motionLoadedAt >= MINIMUM_SPLASH_VISIBLE_MS - 1);
  assert.equal(seen.motionSrcAtParse, null, "the animated mark's source is held back until start-up sets it");
  assert.equal(seen.preload, seen.motion, "the preloaded file is the one start-up shows");
  assert.ok(seen.fetches <= 1, "the animation was fetched twice");
  assert.deepEqual([seen.tileTakesClicks, seen.splashStillThere], [true, true]);
});
