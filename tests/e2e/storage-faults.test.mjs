// A scripted session of 200 edits while both stores fail at random (seeded, so every run is
// the same), followed by a reload: the reloaded workspace is the snapshot of the last write
// that reported success, no edit the database saved is lost, writes (the retries that follow a
// refused write among them) land one at a time in call order, and the warning toast is shown
// at most once per 30 seconds.
import { test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { createBoard, injectStorageFaults, openPage, reloadApp } from "./support/storage.mjs";

const EDITS = 200;
const BATCH = 8;
const WARNING_PREFIX = "Tambry could not update this device’s offline copy.";

function randomFaults(seed) {
  try {
    if (sessionStorage.getItem("test-faults-off")) return {};
  } catch {
    return {}; // the blank document before the page has no storage
  }
  // mulberry32: a small seeded generator, so the failures are the same on every run.
  let value = seed >>> 0;
  const random = () => {
    value = (value + 0x6d2b79f5) >>> 0;
    let t = value;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    decideWrite: () => {
      const roll = random();
      if (roll < 0.2) return "fail";
      if (roll < 0.35) return "abort";
      return null;
    },
    decideKeyValue: (key) => (key === "progress-board-v1" && random() < 0.45 ? "quota" : null),
  };
}

async function runEdits(page, from, to) {
  return page.evaluate(
    ({ from, to }) => {
      const { api } = globalThis.__tambryStorageFaults;
      const board = api.state.boards[0];
      const results = [];
      for (let edit = from; edit < to; edit += 1) {
        board.name = `Edit ${edit}`;
        if (edit % 3 === 0) board.lists.push({ id: `list_e${edit}`, name: `List ${edit}`, cards: [] });
        if (edit % 7 === 0 && board.lists.length > 2) board.lists.shift();
        if (edit % 5 === 0) board.compactMode = !board.compactMode;
        results.push(api.saveState({ revisionChanges: [`Edit ${edit}`] }).then((ok) => ({ edit, ok })));
      }
      return Promise.all(results);
    },
    { from, to },
  );
}

test("200 edits with random failures in both stores, then a reload", async () => {
  const app = await launchApp();
  try {
    await injectStorageFaults(app.page, randomFaults, 20260816);
    await app.page.clock.install();
    await openPage(app);
    await app.page.evaluate(() => {
      globalThis.shownToasts = [];
      new MutationObserver(() =>
        globalThis.shownToasts.push({
          at: Date.now(),
          text: document.getElementById("toastMessage").textContent,
        }),
      ).observe(document.getElementById("toastMessage"), { childList: true });
    });
    await createBoard(app.page, "Fault session");
    const logStart = await app.page.evaluate(() => globalThis.__tambryStorageFaults.log.length);

    const results = [];
    for (let from = 0; from < EDITS; from += BATCH) {
      results.push(...(await runEdits(app.page, from, Math.min(EDITS, from + BATCH))));
      await app.page.clock.fastForward(4000);
    }
    // The stores work again: a write refused last is retried within moments, and then nothing
    // is waiting, so the log below holds every write this session will make.
    await app.page.evaluate(() => {
      const faults = globalThis.__tambryStorageFaults;
      faults.decideWrite = () => null;
      faults.decideKeyValue = () => null;
    });
    await app.page.clock.fastForward(4000);
    await app.page.waitForFunction(() => {
      const { localStore } = globalThis.__tambryStorageFaults.api;
      return !localStore.fallbackActive && !localStore.degraded && localStore.pendingEdits === 0;
    });

    const { log, toasts } = await app.page.evaluate(() => ({
      log: globalThis.__tambryStorageFaults.log.map((entry) => ({ ...entry, text: JSON.stringify(entry.snapshot) })),
      toasts: globalThis.shownToasts,
    }));
    const sessionLog = log.slice(logStart).filter((entry) => !entry.retry);
    assert.equal(sessionLog.length, EDITS, "every save made exactly one write");
    for (let index = 1; index < log.length; index += 1) {
      assert.equal(log[index].sequence, log[index - 1].sequence + 1, "writes land one at a time in call order");
    }
    assert.deepEqual(
      sessionLog.map((entry) => (entry.ok ? entry.store : false)),
      results.map((result) => result.ok),
      "each save reports the outcome of its own write",
    );
    sessionLog.forEach((entry, index) => assert.match(entry.text, new RegExp(`"name":"Edit ${index}"`)));

    const stores = new Set(sessionLog.map((entry) => entry.store));
    console.log(
      "# outcomes:",
      ["database", "fallback", "none"]
        .map((store) => `${store} ${sessionLog.filter((e) => e.store === store).length}`)
        .join(", "),
    );
    assert.deepEqual([...stores].sort(), ["database", "fallback", "none"], "the session met every outcome");

    const warnings = toasts.filter((shown) => shown.text.startsWith(WARNING_PREFIX));
    assert.ok(warnings.length >= 2, `warnings were shown (${warnings.length})`);
    for (let index = 1; index < warnings.length; index += 1) {
      assert.ok(warnings[index].at - warnings[index - 1].at >= 30000, "at most one warning per 30 seconds");
    }

    const lastSuccess = [...log].reverse().find((entry) => entry.ok);
    const lastSaved = Math.max(...results.filter((result) => result.ok === "database").map((result) => result.edit));

    await app.page.evaluate(() => sessionStorage.setItem("test-faults-off", "1"));
    await reloadApp(app.page);
    const reloaded = await app.page.evaluate(() => {
      const { state } = globalThis.__tambryStorageFaults.api;
      return JSON.parse(JSON.stringify(globalThis.TambryCore.compactStoredState(state)));
    });
    assert.deepEqual(reloaded, JSON.parse(lastSuccess.text), "the reload shows the last write that reported success");
    const shownEdit = Number(/^Edit (\d+)$/.exec(reloaded.boards[0].name)?.[1]);
    assert.ok(shownEdit >= lastSaved, `no saved edit is lost (shows Edit ${shownEdit}, saved Edit ${lastSaved})`);
    assert.deepEqual(app.pageErrors, []);
  } finally {
    await app.close();
  }
});
