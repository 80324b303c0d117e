// Two tabs of one browser on the same workspace: an edit in one reaches the other at once and
// neither undoes the other's work; when both changed it before either heard of the other, the
// one whose save came second asks which version to keep; and "Forget this device" in one tab
// leaves nothing behind, whatever the other tab does next.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import {
  clearSiteData,
  createBoardThroughDialog,
  keptVersions,
  restoreKeptVersion,
  storedWorkspace,
  waitForStored,
  waitForToast,
} from "./support/actions.mjs";
import { putStoredRowBuiltInPage } from "./support/large-seed.mjs";
import { injectStorageFaults, putLiveRow, readLiveRow, reloadApp } from "./support/storage.mjs";

const UPDATED = "Updated from another tab";

let app;
let first;
let second;

before(async () => {
  app = await launchApp();
  first = app.page;
  second = await app.context.newPage();
  second.on("pageerror", (error) => app.pageErrors.push(error));
  // A device whose object database cannot be opened keeps the workspace in the key-value store.
  const databaseOff = () => {
    try {
      return { openFails: localStorage.getItem("test-database-off") === "1" };
    } catch {
      return {};
    }
  };
  for (const page of [first, second]) await injectStorageFaults(page, databaseOff);
});

after(() => app.close());

async function waitForStart(page) {
  await page.waitForSelector("#startupSplash", { state: "detached", timeout: 10000 });
}

// Both tabs on an empty device, then a board "Plan" made in the first and seen in the second.
async function freshTabs({ databaseOff = false } = {}) {
  await second.goto("about:blank");
  await clearSiteData(app);
  app.pageErrors.length = 0;
  if (databaseOff) {
    await first.goto(new URL("styles.css", app.url).href);
    await first.evaluate(() => localStorage.setItem("test-database-off", "1"));
  }
  for (const page of [first, second]) {
    await page.goto(app.url);
    await waitForStart(page);
  }
  await createBoardThroughDialog(first, "Plan", "Mod development");
  await boardNamed(second, "Plan");
}

function boardNamed(page, name) {
  return page.waitForFunction((expected) => document.getElementById("activeBoardName").textContent === expected, name);
}

async function renameBoard(page, name) {
  await page.click("#editModLinkButton");
  await page.fill("#boardDetailsName", name);
  await page.locator('#boardDetailsDialog button[type="submit"]').click();
  await boardNamed(page, name);
}

function boardsOf(page) {
  return page.evaluate(() =>
    globalThis.__tambryStorageFaults.api.state.boards.map((board) => ({
      name: board.name,
      compact: board.compactMode,
    })),
  );
}

test("an edit in one tab reaches the other, and both tabs' edits stay", async () => {
  const cases = [
    {
      name: "compact mode",
      act: () => second.locator("#compactModeToggle + .switch-track").click(),
      expected: [{ name: "Plan v2", compact: true }],
    },
    {
      name: "compact mode, with the key-value store only",
      databaseOff: true,
      act: () => second.locator("#compactModeToggle + .switch-track").click(),
      expected: [{ name: "Plan v2", compact: true }],
    },
    {
      name: "a new board",
      act: () => createBoardThroughDialog(second, "Second board"),
      expected: [
        { name: "Plan v2", compact: false },
        { name: "Second board", compact: false },
      ],
    },
  ];
  for (const { name, databaseOff, act, expected } of cases) {
    await freshTabs({ databaseOff });
    await renameBoard(first, "Plan v2");
    await boardNamed(second, "Plan v2");
    await waitForToast(second, UPDATED);

    await act();
    await waitForToast(first, UPDATED);
    assert.deepEqual(await boardsOf(first), expected, `${name}: the first tab took up the second's edit`);
    assert.deepEqual(await boardsOf(second), expected, name);
    assert.equal(await first.textContent("#activeBoardName"), "Plan v2", `${name}: each tab keeps its board`);
    await waitForStored(first, (stored) => stored.boards.length === expected.length);
    for (const page of [first, second]) {
      await reloadApp(page);
      assert.deepEqual(await boardsOf(page), expected, `${name}: after a reload`);
    }
    assert.deepEqual(app.pageErrors, [], name);
  }
});

test("undo after taking up another tab's change does not take back that tab's work", async () => {
  await freshTabs();
  const cardId = "card_undo";
  await first.evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    api.state.boards[0].lists[0].cards.push({ id: "card_undo", title: "Lantern" });
    api.saveState();
    api.render();
  });
  await waitForToast(second, UPDATED);
  const listOf = (page) =>
    page.evaluate(
      (id) =>
        globalThis.__tambryStorageFaults.api.state.boards[0].lists.findIndex((list) =>
          list.cards.some((card) => card.id === id),
        ),
      cardId,
    );
  // An undoable move in the first tab, by keyboard.
  await first.focus(`.task-card[data-card-id="${cardId}"]`);
  for (const key of ["Control+Enter", "ArrowRight", "Enter"]) await first.keyboard.press(key);
  await waitForToast(first, "Card moved");
  assert.equal(await listOf(first), 1);
  await second.waitForFunction(
    (id) => globalThis.__tambryStorageFaults.api.state.boards[0].lists[1].cards.some((card) => card.id === id),
    cardId,
  );
  await renameBoard(second, "Renamed in the second tab");
  await boardNamed(first, "Renamed in the second tab");
  await waitForToast(first, UPDATED);

  await first.evaluate(() => document.activeElement?.blur());
  await first.keyboard.press("Control+z");
  await waitForToast(first, "Nothing to undo");
  assert.equal(await first.textContent("#activeBoardName"), "Renamed in the second tab");
  assert.equal(await listOf(first), 1, "the move is not taken back with an older copy either");
  await waitForStored(second, (stored) => stored.boards[0].name === "Renamed in the second tab");
  assert.deepEqual(app.pageErrors, []);
});

// The first tab alone on a stored board "Plan" of 2,500 cards, the second tab closed: from 2,000
// cards the page's saves are written by its storage worker.
async function largeBoardInFirstTab() {
  await second.goto("about:blank");
  app.pageErrors.length = 0;
  await putStoredRowBuiltInPage(
    app,
    (count) => ({
      schemaVersion: 11,
      boards: [
        {
          id: "board_large",
          name: "Plan",
          lists: [
            {
              id: "list_large",
              name: "Backlog",
              cards: Array.from({ length: count }, (_, index) => ({ id: `card_${index}`, title: `Card ${index}` })),
            },
          ],
        },
      ],
      activeBoardId: "board_large",
    }),
    2500,
  );
  await first.goto(app.url);
  await waitForStart(first);
}

// The first tab's save is held back (a slow disk) while the second tab saves: the first tab's
// save then meets the newer copy and the choice opens there.
async function editBothTabs() {
  await freshTabs();
  await first.evaluate(() => {
    const faults = globalThis.__tambryStorageFaults;
    faults.holdWrites = new Promise((resolve) => (faults.releaseWrites = resolve));
  });
  await renameBoard(first, "From the first tab");
  await renameBoard(second, "From the second tab");
  await waitForStored(second, (stored) => stored.boards[0].name === "From the second tab");
  const versionBefore = (await readLiveRow(first)).version;
  await first.evaluate(() => {
    // Marks what had the focus, to see it come back when the choice closes.
    document.activeElement.dataset.focusBeforeChoice = "yes";
    const faults = globalThis.__tambryStorageFaults;
    faults.holdWrites = null;
    faults.releaseWrites();
  });
  await first.waitForSelector("#tabConflictDialog[open]");
  assert.equal(await first.textContent("#tabConflictTitle"), "Two tabs changed Tambry");
  assert.equal(await first.textContent("#tabConflictIntro"), "Tambry stopped before overwriting either version.");
  assert.deepEqual(await first.locator("#tabConflictDialog button").allTextContents(), [
    "Use other tab",
    "Keep this tab",
  ]);
  await first.waitForFunction(() => document.activeElement?.id === "tabConflictKeepThis");
  assert.notEqual(await first.textContent("#toastMessage"), "Board details saved", "the held edit was not reported");
  return versionBefore;
}

function focusCameBack(page) {
  return page.waitForFunction(() => document.activeElement?.dataset.focusBeforeChoice === "yes");
}

test("with unsaved edits in both tabs, the choice appears and each answer does what it says", async () => {
  const cases = [
    {
      answer: "Keep this tab",
      keys: ["Enter"],
      kept: "From the first tab",
      message: "This tab’s version kept",
      written: true,
    },
    {
      answer: "Use other tab",
      keys: ["Shift+Tab", "Enter"],
      kept: "From the second tab",
      message: "Other tab’s version kept",
      written: false,
    },
  ];
  for (const { answer, keys, kept, message, written } of cases) {
    const versionBefore = await editBothTabs();
    for (const key of keys) await first.keyboard.press(key);
    await waitForToast(first, message);
    await first.waitForSelector("#tabConflictDialog:not([open])", { state: "attached" });
    await focusCameBack(first);
    await boardNamed(first, kept);
    await boardNamed(second, kept);
    const row = await readLiveRow(first);
    assert.equal(row.data.boards[0].name, kept, answer);
    assert.equal(row.version > versionBefore, written, `${answer}: written over the newer copy only when kept`);
    for (const page of [first, second]) {
      await reloadApp(page);
      assert.equal(await page.textContent("#activeBoardName"), kept, `${answer}: after a reload`);
    }
    if (!written) {
      // The version this tab gave up is kept on the device and comes back whole.
      const label = "This tab’s boards from before another tab’s version replaced them";
      assert.ok((await keptVersions(first)).some((text) => text.startsWith(label)));
      await restoreKeptVersion(first, label);
      await boardNamed(first, "From the first tab");
      await boardNamed(second, "From the first tab");
    }
    assert.deepEqual(app.pageErrors, [], answer);
  }
});

// Another page's write whose word has not arrived yet: the test puts the row itself. A newer
// row holding a different workspace stops the save (the storage worker finds it newer, the page
// finds it different); a newer row holding the same workspace lets the save land.
test("on a workspace whose saves the storage worker writes, a newer stored row is judged before writing", async () => {
  const cases = [
    { name: "a different workspace", rename: "Renamed elsewhere", kept: "Renamed elsewhere", asks: true },
    { name: "the same workspace", rename: null, kept: "Renamed here", asks: false },
  ];
  for (const { name, rename, kept, asks } of cases) {
    await largeBoardInFirstTab();
    const stored = await readLiveRow(first);
    if (rename) stored.data.boards[0].name = rename;
    await putLiveRow(first, { ...stored, version: stored.version + 5 });
    await renameBoard(first, "Renamed here");
    if (asks) await first.waitForSelector("#tabConflictDialog[open]");
    else await waitForStored(first, (workspace) => workspace.boards[0].name === "Renamed here");
    const row = await readLiveRow(first);
    assert.equal(row.data.boards[0].name, kept, name);
    assert.equal(row.data.boards[0].lists[0].cards.length, 2500, name);
    assert.equal(await first.isVisible("#tabConflictDialog[open]"), asks, name);
    assert.deepEqual(app.pageErrors, [], name);
  }
});

test("Escape leaves the choice open and the next edit asks again", async () => {
  await editBothTabs();
  await first.keyboard.press("Escape");
  await focusCameBack(first);
  assert.equal(await first.textContent("#activeBoardName"), "From the first tab", "this tab's edit is still shown");
  assert.equal((await storedWorkspace(first)).boards[0].name, "From the second tab", "and not written");
  await first.locator("#compactModeToggle + .switch-track").click();
  await first.waitForSelector("#tabConflictDialog[open]");
  await first.click("#tabConflictKeepThis");
  await waitForToast(first, "This tab’s version kept");
  const stored = await waitForStored(second, (workspace) => workspace.boards[0].compactMode === true);
  assert.equal(stored.boards[0].name, "From the first tab");
  assert.deepEqual(app.pageErrors, []);
});

test("Forget this device in one tab leaves no data after the other tab's next action", async () => {
  await freshTabs();
  await first.click("#settingsButton");
  await first.click("#forgetDeviceButton");
  const secondReloads = second.waitForEvent("load");
  await Promise.all([first.waitForEvent("load"), first.click("#actionConfirmSubmit")]);
  // The second tab's next action, whether its reload has come yet or not.
  await second.evaluate(() => document.getElementById("compactModeToggle").click()).catch(() => {});
  await secondReloads;
  await waitForStart(second);
  await second.evaluate(() => document.getElementById("compactModeToggle").click());
  await waitForStart(first);
  for (const page of [first, second]) {
    assert.equal(await page.textContent("#activeBoardName"), "No board selected");
    const stored = await storedWorkspace(page);
    assert.deepEqual(stored?.boards ?? [], [], "no board is stored");
  }
  assert.equal(await second.evaluate(() => localStorage.getItem("progress-board-v1")), null);
  assert.deepEqual(app.pageErrors, []);
});
