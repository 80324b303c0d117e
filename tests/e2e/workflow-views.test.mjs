// The Bug Triage and Suggestions views in Chromium: the insights panel at its boundaries, bulk
// selection across the two workflows as one undo point, "Mark resolved" with its duplicates, the
// workflow list menu per stage, custom lists, and purging a stage with its undo. Everything is
// read back from the device's store.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { waitForToast } from "./support/actions.mjs";
import { launchApp } from "./support/browser.mjs";
import { plainCard, seedWorkspace, toastText, waitForStored, workspaceOf } from "./board-fixtures.mjs";
import { cardIn, idsIn, tile } from "./support/moves.mjs";

const NOW = Date.parse("2026-08-20T12:00:00.000Z");
const DAY = 86400000;
const RELEASE = { id: "release_flow", version: "1.0.0", status: "draft", createdAt: "2026-08-01T00:00:00.000Z" };

function card(id, title, extra = {}) {
  return plainCard(id, title, { changeType: "fixed", createdAt: "2026-01-01T00:00:00.000Z", ...extra });
}

function flowBoard({ triage = [], suggestions = [] } = {}) {
  return workspaceOf([
    {
      id: "board_flow",
      name: "Flow",
      lists: [{ id: "list_todo", name: "Todo", cards: [] }],
      triage,
      suggestions,
      releases: [RELEASE],
      activeReleaseId: RELEASE.id,
    },
  ]);
}

let app;
before(async () => {
  app = await launchApp();
  await app.page.clock.setFixedTime(NOW);
});
after(async () => {
  await app.close();
});

async function openView(page, view) {
  await page.click(`.view-tab[data-view="${view}"]`);
  await page.waitForSelector(`#mainContent[data-view="${view}"] .workflow-canvas`);
}

const tileText = (page, label) =>
  page.locator(".insight-tile", { hasText: label }).locator(":is(.insight-value, p)").textContent();

describe("triage insights", () => {
  const ago = (ms) => new Date(NOW - ms).toISOString();
  const reports = (count, title, age) =>
    Array.from({ length: count }, (_, index) => card(`r_${age}_${title}_${index}`, title, { createdAt: ago(age) }));
  const cases = [
    // [name, recent "stutter" reports at exactly 7 days, previous ones at 7 days + 1 ms, rising line]
    ["2 recent and none before are new", 2, 0, "stutter 2 (new)"],
    ["2 recent and 2 before do not rise", 2, 2, "No report spikes detected"],
    ["3 recent and 2 before rise", 3, 2, "stutter 3 (was 2)"],
  ];
  for (const [name, recent, previous, rising] of cases) {
    test(name, async () => {
      const { page } = app;
      await seedWorkspace(
        app,
        flowBoard({
          triage: [
            { id: "raw", cards: [card("t1", "crash, crash, when, loading", { priority: "p0" })] },
            { id: "info", cards: [card("t2", "fog", { priority: "p2" })] },
            // Closed stages count for rising words but not as open work.
            { id: "resolved", cards: reports(recent, "stutter", 7 * DAY) },
            { id: "noise", cards: reports(previous, "stutter", 7 * DAY + 1) },
            {
              id: "custom_triage_hot",
              name: "Hot",
              custom: true,
              cards: [card("t3", "crash, crash, when, loading", { priority: "p1" })],
            },
          ],
        }),
      );
      await openView(page, "triage");
      assert.equal(await page.textContent(".insight-open"), "3 open");
      await page.click("#triageInsights summary");
      assert.equal(await tileText(page, "P0 / P1 open"), "2");
      assert.equal(await tileText(page, "Waiting for details"), "1");
      assert.equal(await tileText(page, "Resolved on board"), String(recent));
      assert.equal(await tileText(page, "Repeated topics"), "crash (4) · loading (2)");
      assert.equal(await tileText(page, "Rising this week"), rising);
    });
  }
});

describe("bulk selection", () => {
  const board = () =>
    flowBoard({
      triage: [
        { id: "raw", cards: ["t1", "t2", "t3", "t4"].map((id) => card(id, `Report ${id}`, { priority: "p3" })) },
        { id: "review", cards: [card("t5", "Report t5")] },
      ],
      suggestions: [{ id: "submissions", cards: [card("s1", "Idea", { priority: "p3" })] }],
    });

  test("applying in Suggestions leaves triage picks alone; a move to the current stage is one undo point", async () => {
    const { page } = app;
    await seedWorkspace(app, board());
    await openView(page, "triage");
    await page.click("#bulkSelectionToggle");
    assert.equal(await page.textContent("#bulkSelectionToggle"), "Cancel selection");
    assert.equal(await page.isDisabled("#applyBulkActionButton"), true);
    for (const id of ["t1", "t2", "t3"]) await tile(page, id).click();
    assert.equal(await page.textContent("#bulkSelectionCount"), "3");
    assert.equal(await page.isEnabled("#applyBulkActionButton"), true);
    assert.equal(await page.locator("#cardDialog[open]").count(), 0, "a click in selection mode opens nothing");

    await openView(page, "suggestions");
    assert.equal(await page.textContent("#bulkSelectionCount"), "3");
    await page.selectOption("#bulkMoveInput", "accepted");
    await page.selectOption("#bulkPriorityInput", "p0");
    await page.click("#applyBulkActionButton");
    await openView(page, "triage");
    assert.equal(await page.textContent("#bulkSelectionCount"), "3");
    assert.deepEqual(
      await page.$$eval(".card-select:checked", (boxes) =>
        boxes.map((box) => box.closest(".task-card").dataset.cardId),
      ),
      ["t1", "t2", "t3"],
    );

    await page.selectOption("#bulkMoveInput", "raw");
    await page.selectOption("#bulkPriorityInput", "p0");
    await page.selectOption("#bulkReleaseInput", "");
    await page.click("#applyBulkActionButton");
    assert.equal(await toastText(page), "3 cards updated");
    let stored = await waitForStored(page, (workspace) => cardIn(workspace, "raw", "t1")?.priority === "p0");
    assert.deepEqual(idsIn(stored, "raw"), ["t1", "t2", "t3", "t4"]);
    assert.deepEqual(idsIn(stored, "accepted"), []);
    assert.equal(cardIn(stored, "submissions", "s1").priority, "p3");
    const t2 = cardIn(stored, "raw", "t2");
    assert.equal(t2.activity.at(-1).text, "Updated in a bulk action");
    assert.equal(t2.targetReleaseId ?? null, null, "Unscheduled stores no release");
    assert.equal(cardIn(stored, "raw", "t4").priority, "p3");
    assert.equal(await page.locator("#bulkSelectionToggle", { hasText: "Select cards" }).count(), 1);

    await page.click("#toastActionButton");
    stored = await waitForStored(page, (workspace) => cardIn(workspace, "raw", "t3")?.priority === "p3");
    assert.deepEqual(
      ["t1", "t2", "t3"].map((id) => cardIn(stored, "raw", id).priority),
      ["p3", "p3", "p3"],
    );
    assert.deepEqual(app.pageErrors, []);
  });

  test("a move to another stage appends in selection order and logs the move", async () => {
    const { page } = app;
    await seedWorkspace(app, board());
    await openView(page, "triage");
    await page.click("#bulkSelectionToggle");
    for (const id of ["t3", "t1"]) await tile(page, id).click();
    await page.selectOption("#bulkMoveInput", "review");
    await page.click("#applyBulkActionButton");
    const stored = await waitForStored(page, (workspace) => idsIn(workspace, "review").length === 3);
    assert.deepEqual(idsIn(stored, "review"), ["t5", "t3", "t1"]);
    assert.equal(
      cardIn(stored, "review", "t1").activity.at(-1).text,
      "Moved from Raw Intake to Needs Review in a bulk update",
    );
  });
});

test("Mark resolved on a card in Duplicate / Noise puts it at the top of Resolved and settles its duplicates", async () => {
  const { page } = app;
  await seedWorkspace(
    app,
    flowBoard({
      triage: [
        { id: "raw", cards: [card("dup", "Same crash", { linkedCards: [{ cardId: "n1", type: "duplicate_of" }] })] },
        { id: "noise", cards: [card("n1", "Crash")] },
        { id: "resolved", cards: [card("r0", "Older fix")] },
      ],
      suggestions: [{ id: "submissions", cards: [card("s1", "Idea")] }],
    }),
  );
  await openView(page, "triage");
  await tile(page, "r0").click({ button: "right" });
  assert.equal(await page.locator('[data-card-action="feature:resolve"]').count(), 0, "already resolved");
  await page.keyboard.press("Escape");
  await tile(page, "n1").click({ button: "right" });
  assert.equal(await page.locator('[data-card-action="feature:implement"]').count(), 0);
  await page.click('[data-card-action="feature:resolve"]');
  const stored = await waitForStored(page, (workspace) => idsIn(workspace, "resolved").length === 2);
  assert.deepEqual(idsIn(stored, "resolved"), ["n1", "r0"]);
  assert.deepEqual(idsIn(stored, "noise"), ["dup"]);

  await openView(page, "suggestions");
  await tile(page, "s1").click({ button: "right" });
  await page.click('[data-card-action="feature:implement"]');
  await waitForStored(page, (workspace) => idsIn(workspace, "implemented")[0] === "s1");
});

describe("the workflow list menu", () => {
  const board = () =>
    flowBoard({
      triage: [
        { id: "noise", cards: [card("n1", "Noise")] },
        { id: "raw", cards: [] },
        { id: "custom_triage_hot", name: "Hot", custom: true, showOnMainBoard: true, cards: [card("h1", "Hot one")] },
      ],
      suggestions: [{ id: "accepted", cards: [card("s1", "Idea")] }],
    });
  const entries = (page) =>
    page.$$eval("#listContextMenu [data-workflow-action]", (nodes) => nodes.map((node) => node.textContent.slice(1)));

  test("each stage offers what it may: never rename or delete a canonical stage, no archive before the cloud archive", async () => {
    const { page } = app;
    await seedWorkspace(app, board());
    const cases = [
      ["triage", "noise", ["Show on main board", "Purge all"]],
      ["triage", "raw", ["Show on main board"]],
      ["triage", "custom_triage_hot", ["Rename list", "Hide from main board", "Purge all", "Delete list"]],
      ["suggestions", "accepted", ["Show on main board", "Purge all"]],
    ];
    for (const [view, stageId, expected] of cases) {
      await openView(page, view);
      await page.click(`[data-stage-menu="${stageId}"]`);
      await page.waitForSelector("#listContextMenu:not([hidden])");
      assert.deepEqual(await entries(page), expected, stageId);
      assert.equal(
        await page.evaluate(() => document.activeElement?.dataset.workflowAction !== undefined),
        true,
        "the menu takes the focus",
      );
      await page.keyboard.press("Escape");
    }
    // A right-click on the header opens the same menu.
    await openView(page, "triage");
    await page.click('.workflow-column[data-container-id="noise"] .list-title', { button: "right" });
    assert.deepEqual(await entries(page), ["Show on main board", "Purge all"]);
    await page.keyboard.press("Escape");
  });

  test("custom lists are created, renamed and deleted; a purge asks, warns about the main board and can be undone", async () => {
    const { page } = app;
    await seedWorkspace(app, board());
    await openView(page, "suggestions");
    await page.click(".workflow-canvas .add-list-button");
    assert.equal(await page.textContent("#textDialogTitle"), "Create a suggestion list");
    await page.fill("#textDialogInput", "Later");
    await page.click("#textDialogSubmit");
    assert.equal(await toastText(page), "Later created");
    let stored = await waitForStored(page, (workspace) => workspace.boards[0].suggestions.at(-1)?.name === "Later");
    const later = stored.boards[0].suggestions.at(-1);
    assert.match(later.id, /^custom_suggestion_/);
    assert.equal(later.accent, "purple");

    await page.click(`[data-stage-menu="${later.id}"]`);
    await page.click('[data-workflow-action="rename"]');
    assert.equal(await page.inputValue("#textDialogInput"), "Later");
    await page.fill("#textDialogInput", "Someday");
    await page.click("#textDialogSubmit");
    assert.equal(await toastText(page), "List renamed");
    await page.click(`[data-stage-menu="${later.id}"]`);
    await page.click('[data-workflow-action="delete"]');
    assert.equal(await page.textContent("#actionConfirmTitle"), "Delete Someday?");
    assert.equal(await page.textContent("#actionConfirmWarning"), "The empty list will move to Recently deleted.");
    await page.click("#actionConfirmSubmit");
    await waitForToast(page, "List moved to Recently deleted");
    await waitForStored(page, (workspace) => !workspace.boards[0].suggestions.some((stage) => stage.id === later.id));

    await openView(page, "triage");
    await page.click('[data-stage-menu="custom_triage_hot"]');
    await page.click('[data-workflow-action="purge"]');
    assert.equal(await page.textContent("#actionConfirmTitle"), "Purge Hot?");
    assert.equal(await page.textContent("#actionConfirmWarning"), "Permanently delete 1 item from this workflow.");
    assert.equal(await page.textContent("#actionConfirmSummary"), "They will also disappear from the main Board.");
    await page.click("#actionConfirmSubmit");
    assert.equal(await toastText(page), "Hot purged");
    await waitForStored(page, (workspace) => idsIn(workspace, "custom_triage_hot").length === 0);
    await page.click("#toastActionButton");
    await waitForStored(page, (workspace) => idsIn(workspace, "custom_triage_hot")[0] === "h1");
    assert.deepEqual(app.pageErrors, []);
  });
});

test("the triage view keeps its column scroll across a redraw and a trip to another view", async () => {
  const { page } = app;
  const many = Array.from({ length: 60 }, (_, index) => card(`m${index}`, `Report number ${index}`));
  await seedWorkspace(app, flowBoard({ triage: [{ id: "raw", cards: many }] }));
  await openView(page, "triage");
  const list = '.workflow-column[data-container-id="raw"] .card-list';
  await page.$eval(list, (node) => {
    node.scrollTop = 900;
  });
  await page.click("#bulkSelectionToggle");
  await page.click(".view-tab[data-view='board']");
  await openView(page, "triage");
  await page.waitForFunction((selector) => document.querySelector(selector).scrollTop === 900, list);
});
