// Card and list moves by real pointer drags in Chromium: the insertion point, appending, a drop
// deep in a 5,000-card virtual list, list reordering, the changelog-category gate and its
// answers, duplicates settled by a resolution, and drops whose card or target went away.
// Every move is read back from the device's store, and Undo puts the board back in one step.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { injectStorageFaults, reloadApp } from "./support/storage.mjs";
import { makeCard, seedWorkspace, storedWorkspace, toastText, waitForStored, workspaceOf } from "./board-fixtures.mjs";
import { below, between, cardIn, column, drag, idsIn, middleOf, tile } from "./support/moves.mjs";

const RELEASE = { id: "release_move", version: "1.0.0", status: "draft", createdAt: "2026-01-01T00:00:00.000Z" };

function card(id, title, extra = {}) {
  return makeCard(1, { id, title, label: "", priority: "", dueDate: "", checklist: [], comments: [], ...extra });
}

function stage(id, name, accent, cards, showOnMainBoard = true) {
  return { id, name, accent, cards, showOnMainBoard };
}

function moveBoard(extra = {}) {
  return {
    id: "board_moves",
    name: "Moves",
    lists: [
      {
        id: "list_todo",
        name: "Todo",
        cards: [card("card_a", "Alpha"), card("card_b", "Beta"), card("card_c", "Gamma")],
      },
      { id: "list_empty", name: "Empty", cards: [] },
      { id: "list_done", name: " completed ", cards: [] },
      { id: "list_four", name: "Four", cards: [] },
    ],
    triage: [],
    suggestions: [],
    releases: [RELEASE],
    activeReleaseId: RELEASE.id,
    ...extra,
  };
}

let app;
before(async () => {
  app = await launchApp();
  // Gives the tests the page's workspace, to take a card or a list away in the middle of a move.
  await injectStorageFaults(app.page);
});
after(async () => {
  await app.close();
});

async function storedOrder(page, containerId, expected) {
  const stored = await waitForStored(page, (workspace) =>
    expected ? JSON.stringify(idsIn(workspace, containerId)) === JSON.stringify(expected) : true,
  );
  return idsIn(stored, containerId);
}

// A reload as a user makes it once the edit is kept: a write queued now lands after every earlier one.
async function storedAfterReload(page) {
  await page.evaluate(() => globalThis.__tambryStorageFaults.api.writeLocalState(undefined, { notify: false }));
  await reloadApp(page);
  return storedWorkspace(page);
}

describe("dropping cards", () => {
  test("the first of three dropped between the second and third lands between them; Undo puts it back", async () => {
    const { page } = app;
    await seedWorkspace(app, workspaceOf([moveBoard()]));
    await drag(page, tile(page, "card_a"), await between(tile(page, "card_b"), tile(page, "card_c")));
    assert.equal(await toastText(page), "Card moved");
    assert.deepEqual(await storedOrder(page, "list_todo", ["card_b", "card_a", "card_c"]), [
      "card_b",
      "card_a",
      "card_c",
    ]);
    const moved = cardIn(await storedWorkspace(page), "list_todo", "card_a");
    assert.equal(moved.activity, undefined, "a reorder logs no activity");
    await page.click("#toastActionButton");
    assert.equal(await toastText(page), "Undid Move Alpha");
    assert.deepEqual(idsIn(await storedAfterReload(page), "list_todo"), ["card_a", "card_b", "card_c"]);
  });

  test("below the last tile and onto an empty column the card is appended, with the move logged", async () => {
    const { page } = app;
    await drag(page, tile(page, "card_a"), await below(tile(page, "card_c")));
    await storedOrder(page, "list_todo", ["card_b", "card_c", "card_a"]);
    await drag(page, tile(page, "card_b"), await middleOf(column(page, "list_empty")));
    await storedOrder(page, "list_empty", ["card_b"]);
    await drag(page, tile(page, "card_c"), await below(tile(page, "card_b")));
    // Reload only once the move is kept, as a user would after its confirmation.
    await storedOrder(page, "list_empty", ["card_b", "card_c"]);
    const stored = await storedAfterReload(page);
    assert.deepEqual(idsIn(stored, "list_empty"), ["card_b", "card_c"]);
    assert.deepEqual(idsIn(stored, "list_todo"), ["card_a"]);
    assert.deepEqual(
      cardIn(stored, "list_empty", "card_c").activity.map((entry) => entry.text),
      ["Moved from Todo to Empty"],
    );
    assert.equal(await page.locator(".drag-over, .task-card.dragging").count(), 0);
  });

  test("a drop onto a scrolled 5,000-card list lands at the index under the pointer", async () => {
    const { page } = app;
    const long = Array.from({ length: 5000 }, (_, index) => card(`card_long_${index}`, `Long ${index}`));
    const board = moveBoard();
    board.lists[1] = { id: "list_long", name: "Long", cards: long };
    await seedWorkspace(app, workspaceOf([board]));
    await page.$eval('.list-column[data-list-id="list_long"] .card-list', (list) => {
      list.scrollTop = 150000;
    });
    await page.waitForFunction(
      () =>
        Number(document.querySelector('.list-column[data-list-id="list_long"] .card-list').dataset.virtualStart) > 0,
    );
    // Two neighbouring tiles in the middle of the visible part of the list.
    const [upperId, lowerId] = await page.$eval('.list-column[data-list-id="list_long"] .card-list', (list) => {
      const middle = list.getBoundingClientRect().top + list.clientHeight / 2;
      const tiles = [...list.querySelectorAll(".task-card")];
      const lower = tiles.findIndex((candidate) => candidate.getBoundingClientRect().top > middle);
      return [tiles[lower - 1].dataset.cardId, tiles[lower].dataset.cardId];
    });
    const expectedIndex = Number(lowerId.split("_").pop());
    assert.ok(expectedIndex > 1000, `the window is deep in the list (${expectedIndex})`);
    await drag(page, tile(page, "card_a"), await between(tile(page, upperId), tile(page, lowerId)));
    const stored = await waitForStored(page, (workspace) => idsIn(workspace, "list_long").length === 5001);
    const ids = idsIn(stored, "list_long");
    assert.equal(ids.indexOf("card_a"), expectedIndex);
    assert.equal(ids[expectedIndex + 1], lowerId);
    assert.equal(ids[expectedIndex - 1], upperId);
  });

  test("a list dropped on the list two places to its right takes its place", async () => {
    const { page } = app;
    await seedWorkspace(app, workspaceOf([moveBoard()]));
    const from = column(page, "list_todo").locator(".list-header");
    await drag(page, from, await middleOf(column(page, "list_done")));
    const stored = await waitForStored(page, (workspace) => workspace.boards[0].lists[0].id !== "list_todo");
    assert.deepEqual(
      stored.boards[0].lists.map((list) => list.id),
      ["list_empty", "list_done", "list_todo", "list_four"],
    );
    assert.deepEqual(await page.$$eval(".list-column .list-title", (nodes) => nodes.map((node) => node.textContent)), [
      "Empty",
      " completed ",
      "Todo",
      "Four",
    ]);
  });

  test("a drop whose card vanished during the drag moves nothing and ends the drag", async () => {
    const { page } = app;
    await seedWorkspace(app, workspaceOf([moveBoard()]));
    await drag(page, tile(page, "card_a"), await middleOf(column(page, "list_empty")), {
      beforeDrop: () =>
        page.evaluate(() => {
          const { api } = globalThis.__tambryStorageFaults;
          api.state.boards[0].lists[0].cards.splice(0, 1);
        }),
    });
    assert.equal(await page.locator(".drag-over, .task-card.dragging").count(), 0);
    assert.equal(await page.locator('.list-column[data-list-id="list_empty"] .task-card').count(), 0);
    assert.equal(await page.locator("#toast:not([hidden])").count(), 0);
    assert.deepEqual(app.pageErrors, []);
  });
});

describe("the changelog-category gate", () => {
  test("an Ignored card into “ completed ” asks first; Cancel, × and Escape move nothing", async () => {
    const { page } = app;
    await seedWorkspace(app, workspaceOf([moveBoard()]));
    const target = await middleOf(column(page, "list_done"));
    for (const answer of [
      () => page.click("#completedCategoryCancel"),
      () => page.click("#completedCategoryClose"),
      () => page.keyboard.press("Escape"),
    ]) {
      await drag(page, tile(page, "card_a"), target);
      await page.waitForSelector("#completedCategoryDialog[open]");
      await page.waitForFunction(() => document.activeElement?.id === "completedCategorySelect");
      await answer();
      await page.waitForSelector("#completedCategoryDialog:not([open])", { state: "attached" });
    }
    assert.equal(await page.locator('.list-column[data-list-id="list_done"] .task-card').count(), 0);
    assert.deepEqual(idsIn(await storedWorkspace(page), "list_todo"), ["card_a", "card_b", "card_c"]);

    await drag(page, tile(page, "card_a"), target);
    await page.waitForSelector("#completedCategoryDialog[open]");
    const prompt = await page.evaluate(() => ({
      title: document.getElementById("completedCategoryTitle").textContent,
      text: document.getElementById("completedCategoryText").textContent,
      label: document.querySelector("#completedCategoryDialog label span").textContent,
      value: document.getElementById("completedCategorySelect").value,
      options: [...document.querySelectorAll("#completedCategorySelect option")].map((option) => option.textContent),
      buttons: [...document.querySelectorAll("#completedCategoryDialog button")].map((button) => button.textContent),
    }));
    assert.deepEqual(prompt, {
      title: "Move to  completed ",
      text: "Choose whether this finished work should appear in the changelog.",
      label: "Changelog category",
      value: "ignore",
      options: ["Ignored", "Added", "Changed", "Fixed", "Removed", "Other"],
      buttons: ["×", "Cancel move", "Move to  completed "],
    });
  });

  test("confirming with Fixed logs the category and moves; Undo takes both back in one step", async () => {
    const { page } = app;
    await page.selectOption("#completedCategorySelect", "fixed");
    await page.click("#completedCategoryConfirm");
    assert.equal(await toastText(page), "Card moved");
    await storedOrder(page, "list_done", ["card_a"]);
    const moved = cardIn(await storedWorkspace(page), "list_done", "card_a");
    assert.equal(moved.changeType, "fixed");
    assert.deepEqual(
      moved.activity.map((entry) => entry.text),
      ["Changed changelog category to Fixed when moved to  completed ", "Moved from Todo to  completed "],
    );
    await page.click("#toastActionButton");
    const undone = await storedAfterReload(page);
    assert.deepEqual(idsIn(undone, "list_todo"), ["card_a", "card_b", "card_c"]);
    assert.equal(cardIn(undone, "list_todo", "card_a").changeType, undefined, "back to Ignored");
  });

  test("a confirm whose list was deleted meanwhile is told and moves nothing", async () => {
    const { page } = app;
    await drag(page, tile(page, "card_a"), await middleOf(column(page, "list_done")));
    await page.waitForSelector("#completedCategoryDialog[open]");
    await page.evaluate(() => {
      const { api } = globalThis.__tambryStorageFaults;
      const board = api.state.boards[0];
      board.lists = board.lists.filter((list) => list.id !== "list_done");
    });
    await page.selectOption("#completedCategorySelect", "added");
    await page.click("#completedCategoryConfirm");
    assert.equal(await toastText(page), "That card or list is no longer available");
    const [board] = (await storedWorkspace(page)).boards;
    assert.deepEqual(
      board.lists[0].cards.map((entry) => [entry.id, entry.changeType]),
      [
        ["card_a", undefined],
        ["card_b", undefined],
        ["card_c", undefined],
      ],
    );
  });

  test("with the board's prompt switched off the card moves at once", async () => {
    const { page } = app;
    await seedWorkspace(app, workspaceOf([moveBoard({ promptForCompletedCategory: false })]));
    await drag(page, tile(page, "card_b"), await middleOf(column(page, "list_done")));
    assert.equal(await toastText(page), "Card moved");
    assert.equal(await page.locator("#completedCategoryDialog[open]").count(), 0);
    await storedOrder(page, "list_done", ["card_b"]);
  });

  test("reordering inside Resolved asks nothing and logs nothing, but runs the rules for Resolved", async () => {
    const { page } = app;
    const board = moveBoard({
      triage: [stage("resolved", "Resolved", "green", [card("card_r1", "Done one"), card("card_r2", "Done two")])],
      automationRules: [
        {
          id: "rule_resolved",
          name: "Finished work is urgent",
          enabled: true,
          triggerType: "card_moved",
          triggerValue: "resolved",
          targetListId: "",
          priority: "p0",
          changeType: "__keep__",
          releaseId: "__keep__",
        },
      ],
    });
    await seedWorkspace(app, workspaceOf([board]));
    await drag(page, tile(page, "card_r1"), await below(tile(page, "card_r2")));
    assert.equal(await toastText(page), "Card moved");
    assert.equal(await page.locator("#completedCategoryDialog[open]").count(), 0);
    const stored = await waitForStored(page, (workspace) => idsIn(workspace, "resolved")[0] === "card_r2");
    assert.deepEqual(idsIn(stored, "resolved"), ["card_r2", "card_r1"]);
    const moved = cardIn(stored, "resolved", "card_r1");
    assert.equal(moved.priority, "p0");
    assert.deepEqual(
      moved.activity.map((entry) => entry.text),
      ["Automation ran: Finished work is urgent"],
    );
  });
});

test("resolving a card settles the three that mark it as their original; Undo restores the board in one step", async () => {
  const { page } = app;
  const duplicate = (id, title) => card(id, title, { linkedCards: [{ cardId: "triage_main", type: "duplicate_of" }] });
  const board = moveBoard({
    triage: [
      stage("raw", "Raw Intake", "blue", [
        card("triage_main", "Crash on load", { changeType: "fixed" }),
        duplicate("triage_d1", "Crash again"),
      ]),
      stage("review", "Needs Review", "yellow", [duplicate("triage_d2", "Also a crash")], false),
      stage("noise", "Duplicate / Noise", "red", [duplicate("triage_d3", "Old crash")], false),
      stage("resolved", "Resolved", "green", []),
    ],
  });
  await seedWorkspace(app, workspaceOf([board]));
  await drag(page, tile(page, "triage_main"), await middleOf(column(page, "resolved")));
  assert.equal(await toastText(page), "Card moved");
  const stored = await waitForStored(page, (workspace) => idsIn(workspace, "noise").length === 3);
  assert.deepEqual(idsIn(stored, "resolved"), ["triage_main"]);
  assert.deepEqual(idsIn(stored, "noise"), ["triage_d3", "triage_d1", "triage_d2"]);
  assert.deepEqual(idsIn(stored, "raw"), []);
  for (const id of ["triage_d1", "triage_d2", "triage_d3"]) {
    const texts = cardIn(stored, "noise", id).activity.map((entry) => entry.text);
    assert.deepEqual(texts, ["Closed as duplicate after Crash on load was resolved"], id);
  }
  await page.click("#toastActionButton");
  const undone = await storedAfterReload(page);
  assert.deepEqual(idsIn(undone, "raw"), ["triage_main", "triage_d1"]);
  assert.deepEqual(idsIn(undone, "review"), ["triage_d2"]);
  assert.deepEqual(idsIn(undone, "noise"), ["triage_d3"]);
  assert.deepEqual(idsIn(undone, "resolved"), []);
  assert.deepEqual(app.pageErrors, []);
});
