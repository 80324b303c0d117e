// The board's filters as a user meets them: the filter popover with Apply and Clear, the header
// search box, the count badge, the release filter with its sentinels, saved views and compact
// mode kept per board.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createBoardThroughDialog } from "./support/actions.mjs";
import { launchApp } from "./support/browser.mjs";
import { makeCard, seedWorkspace, toastText, visibleTitles, waitForStored, workspaceOf } from "./board-fixtures.mjs";

const CURRENT = "release_current";
const OTHER = "release_other";

function filterBoard(id, name, extra = {}) {
  const card = (index, title, fields) =>
    makeCard(index, { id: `card_${id}_${index}`, title, label: "", priority: "", targetReleaseId: CURRENT, ...fields });
  return {
    id,
    name,
    theme: "foundry",
    lists: [
      {
        id: `list_${id}`,
        name: "Todo",
        cards: [
          card(1, "Alpha", { label: "red", priority: "p0" }),
          card(2, "Beta", {
            priority: "p1",
            comments: [{ id: "comment_b", text: "needle-in-comment", createdAt: "" }],
          }),
          card(3, "Gamma", {
            label: "blue",
            priority: "p2",
            attachments: [{ id: "attachment_g", label: "log", url: "https://example.com/needle-attachment.txt" }],
          }),
          card(4, "Delta", { customFields: { field_x: "needle-field" } }),
          card(5, "Epsilon", { targetReleaseId: OTHER }),
          card(6, "Zeta", { targetReleaseId: "" }),
        ],
      },
    ],
    triage: [],
    suggestions: [],
    releases: [
      { id: OTHER, version: "1.0.0", status: "published", createdAt: "2026-01-01T00:00:00.000Z" },
      { id: CURRENT, version: "1.1.0", status: "draft", createdAt: "2026-02-01T00:00:00.000Z" },
    ],
    activeReleaseId: CURRENT,
    customFieldDefinitions: [{ id: "field_x", name: "Platform", type: "text", options: [], showOnCard: false }],
    ...extra,
  };
}

let app;
before(async () => {
  app = await launchApp();
});
after(async () => {
  await app.close();
});

async function applyFilters(page, { text = "", label = "", priority = "", release = null }) {
  await page.click("#filterButton");
  await page.fill("#filterText", text);
  await page.selectOption("#filterLabel", label);
  await page.selectOption("#filterPriority", priority);
  if (release) await page.selectOption("#releaseFilterSelect", release);
  await page.click("#applyFiltersButton");
}

describe("filters", () => {
  test("the default release filter shows the active release only and counts one filter", async () => {
    await seedWorkspace(app, workspaceOf([filterBoard("board_a", "Filters")]));
    const { page } = app;
    assert.deepEqual(await visibleTitles(page), ["Alpha", "Beta", "Gamma", "Delta"]);
    assert.equal(await page.textContent("#filterCount"), "(1)");
    assert.equal(await page.textContent(".list-column .list-count"), "4");
    await page.click("#filterButton");
    const options = await page.$$eval("#releaseFilterSelect option", (nodes) => nodes.map((node) => node.textContent));
    assert.deepEqual(options, ["All releases", "Unscheduled", "1.1.0 · Upcoming", "1.0.0 · Published"]);
    assert.equal(await page.inputValue("#releaseFilterSelect"), CURRENT);
    // Choosing a release alone changes nothing until Apply.
    await page.selectOption("#releaseFilterSelect", "__all__");
    assert.deepEqual(await visibleTitles(page), ["Alpha", "Beta", "Gamma", "Delta"]);
    await page.keyboard.press("Escape");
    assert.equal(await page.isHidden("#filterPopover"), true);
  });

  test("each filter of the popover, with the badge it leaves", async () => {
    const { page } = app;
    const cases = [
      [{ text: "needle-in-comment" }, ["Beta"], "(2)"],
      [{ text: "NEEDLE-ATTACHMENT" }, ["Gamma"], "(2)"],
      [{ text: "needle-field" }, ["Delta"], "(2)"],
      [{ label: "__none__" }, ["Beta", "Delta"], "(2)"],
      [{ label: "blue" }, ["Gamma"], "(2)"],
      [{ priority: "__none__" }, ["Delta"], "(2)"],
      [{ label: "red", priority: "p0", text: "alp" }, ["Alpha"], "(4)"],
      [{ release: "__unscheduled__" }, ["Zeta"], "(1)"],
      [{ release: OTHER }, ["Epsilon"], "(1)"],
      [{ release: "__all__" }, ["Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"], ""],
      [{ release: "__all__", priority: "__none__" }, ["Delta", "Epsilon", "Zeta"], "(1)"],
    ];
    for (const [filters, titles, badge] of cases) {
      await applyFilters(page, filters);
      assert.deepEqual(await visibleTitles(page), titles, JSON.stringify(filters));
      assert.equal(await page.textContent("#filterCount"), badge, JSON.stringify(filters));
      assert.equal(await page.textContent(".list-column .list-count"), String(titles.length));
    }
    // Screen readers hear how many cards are left once the filters settle.
    await page.waitForFunction(() => document.getElementById("filterAnnouncer").textContent === "3 cards shown");
  });

  test("Clear shows every release and empties the badge; the header box is left as typed", async () => {
    const { page } = app;
    const everyCard = ["Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"];
    await page.click("#filterButton");
    await page.click("#clearFiltersButton");
    assert.deepEqual(await visibleTitles(page), everyCard);
    await page.type("#searchInput", "bet");
    assert.deepEqual(await visibleTitles(page), ["Beta"]);
    assert.equal(await page.textContent("#filterCount"), "(1)");
    await page.click("#filterButton");
    assert.equal(await page.inputValue("#filterText"), "bet");
    await page.selectOption("#filterPriority", "p0");
    await page.click("#applyFiltersButton");
    assert.deepEqual(await visibleTitles(page), []);
    await page.click("#filterButton");
    await page.click("#clearFiltersButton");
    assert.deepEqual(await visibleTitles(page), everyCard);
    assert.equal(await page.textContent("#filterCount"), "");
    assert.equal(await page.inputValue("#searchInput"), "bet");
    // The next keystroke takes the box's whole text as the keyword again.
    await page.press("#searchInput", "End");
    await page.type("#searchInput", "a");
    assert.deepEqual(await visibleTitles(page), ["Beta"]);
    await page.fill("#searchInput", "");
    assert.deepEqual(app.pageErrors, []);
  });
});

describe("what the filters hide", () => {
  const notice = (page) => page.textContent("#hiddenCardsNotice");
  const noNotice = async (page) => assert.equal(await page.locator("#hiddenCardsNotice").count(), 0);

  test("the calendar counts only the dated cards the filters hide, and Show all brings them back", async () => {
    // Alpha (this release) and Epsilon (another release) are the fixture's cards with a due date.
    await seedWorkspace(app, workspaceOf([filterBoard("board_a", "Dated")]));
    const { page } = app;
    await page.click('.view-tab[data-view="calendar"]');
    assert.equal(await notice(page), "Release 1.1.0 · 1 card in other releases — Show all");
    await page.click("#hiddenCardsButton");
    await noNotice(page);
    await page.click('.view-tab[data-view="board"]');
  });

  test("a blank board counts no filter in any view and shows no line", async () => {
    await seedWorkspace(app, workspaceOf([]));
    const { page } = app;
    await createBoardThroughDialog(page, "Fresh start");
    for (const view of ["board", "triage", "table", "overview"]) {
      await page.click(`.view-tab[data-view="${view}"]`);
      assert.equal(await page.textContent("#filterCount"), "", view);
      await noNotice(page);
    }
    await page.click('.view-tab[data-view="board"]');
  });

  test("each filter that hides cards is named, and Show all lifts only those", async () => {
    await seedWorkspace(app, workspaceOf([filterBoard("board_a", "Filters")]));
    const { page } = app;
    assert.equal(await notice(page), "Release 1.1.0 · 2 cards in other releases or unscheduled — Show all");
    const cases = [
      [{ priority: "p1", release: "__all__" }, "Priority P1 · 5 cards hidden — Show all", "(1)"],
      [{ label: "blue", release: CURRENT }, "Release 1.1.0 · Label Blue · 5 cards hidden — Show all", "(2)"],
      [{ text: "needle", release: OTHER }, "Release 1.0.0 · Search “needle” · 6 cards hidden — Show all", "(2)"],
    ];
    for (const [filters, line, badge] of cases) {
      await applyFilters(page, filters);
      assert.equal(await notice(page), line, JSON.stringify(filters));
      assert.equal(await page.textContent("#filterCount"), badge);
      await page.click("#hiddenCardsButton");
      assert.deepEqual(await visibleTitles(page), ["Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"]);
      assert.equal(await page.textContent("#filterCount"), "");
      await noNotice(page);
    }
  });

  test("a new priority that the filter does not show says so in its toast", async () => {
    const { page } = app;
    await applyFilters(page, { priority: "p1", release: "__all__" });
    assert.deepEqual(await visibleTitles(page), ["Beta"]);
    await page.locator(".task-card", { hasText: "Beta" }).click({ button: "right" });
    await page.click('#cardContextMenu [data-card-action="priority:p3"]');
    assert.equal(await toastText(page), "Priority set to P3 · hidden by the priority filter");
    assert.deepEqual(await visibleTitles(page), []);
    assert.equal(await notice(page), "Priority P1 · 6 cards hidden — Show all");
    await page.click("#hiddenCardsButton");
  });

  test("a search with no match says so in the board, workflow and table views, and clears from there", async () => {
    const report = makeCard(9, { id: "card_report", title: "Crash report", targetReleaseId: OTHER });
    await seedWorkspace(
      app,
      workspaceOf([
        filterBoard("board_a", "Filters", { triage: [{ id: "raw", name: "Raw Intake", cards: [report] }] }),
      ]),
    );
    const { page } = app;
    await page.click('.view-tab[data-view="triage"]');
    assert.equal(await notice(page), "Release 1.1.0 · 1 card in other releases — Show all");
    await page.fill("#searchInput", "zebra");
    for (const view of ["triage", "table", "board"]) {
      await page.click(`.view-tab[data-view="${view}"]`);
      assert.equal(await notice(page), "No cards match “zebra” — Clear search", view);
    }
    await page.click("#hiddenCardsButton");
    assert.equal(await page.inputValue("#searchInput"), "");
    assert.equal(await page.evaluate(() => document.activeElement.id), "searchInput");
    assert.deepEqual(await visibleTitles(page), ["Alpha", "Beta", "Gamma", "Delta"]);
    // The next keystroke starts a new keyword instead of bringing the old one back.
    await page.keyboard.type("gam");
    assert.deepEqual(await visibleTitles(page), ["Gamma"]);
    await page.fill("#searchInput", "");
    assert.deepEqual(app.pageErrors, []);
  });
});

describe("saved views", () => {
  test("a view is saved from the popover, applied from its chip and deleted", async () => {
    await seedWorkspace(app, workspaceOf([filterBoard("board_a", "Filters")]));
    const { page } = app;
    assert.equal(await page.isHidden("#savedViewsBar"), true);
    await applyFilters(page, { priority: "p1", release: "__all__" });
    await page.click("#filterButton");
    await page.click("#saveViewButton");
    assert.equal(await page.textContent("#textDialogTitle"), "Save this view");
    await page.fill("#textDialogInput", "Hot bugs");
    await page.click("#textDialogSubmit");
    assert.equal(await toastText(page), "View saved");
    assert.equal(await page.textContent("#savedViewsBar .saved-view-chip"), "⌁ Hot bugs");

    await page.click("#filterButton");
    await page.click("#clearFiltersButton");
    await page.fill("#searchInput", "something else");
    assert.deepEqual(await visibleTitles(page), []);
    await page.click("#savedViewsBar .saved-view-chip");
    assert.equal(await toastText(page), "Opened Hot bugs");
    assert.deepEqual(await visibleTitles(page), ["Beta"]);
    assert.equal(await page.inputValue("#searchInput"), "");
    assert.equal(await page.textContent("#filterCount"), "(1)");

    // Saved views survive a reload; deleting one needs no confirmation.
    await page.reload();
    await page.waitForSelector("#startupSplash", { state: "detached" });
    await page.click('#savedViewsBar button[aria-label="Delete Hot bugs"]');
    assert.equal(await toastText(page), "Saved view deleted");
    assert.equal(await page.isHidden("#savedViewsBar"), true);
    await page.reload();
    await page.waitForSelector("#startupSplash", { state: "detached" });
    assert.equal(await page.isHidden("#savedViewsBar"), true);
    assert.deepEqual(app.pageErrors, []);
  });
});

describe("critical work", () => {
  test("a saved view for P0 and P1 shows both, and the popover keeps that filter through Apply", async () => {
    const critical = { id: "view_critical", name: "Critical", text: "", label: "", priority: "__critical__" };
    await seedWorkspace(
      app,
      workspaceOf([
        filterBoard("board_a", "Filters", { savedViews: [{ ...critical, releaseId: "__all__", view: "board" }] }),
      ]),
    );
    const { page } = app;
    await page.click("#savedViewsBar .saved-view-chip");
    assert.deepEqual(await visibleTitles(page), ["Alpha", "Beta"]);
    assert.equal(await page.getAttribute("#savedViewsBar .saved-view-chip", "aria-pressed"), "true");
    await page.click("#filterButton");
    assert.equal(await page.inputValue("#filterPriority"), "__critical__");
    await page.click("#applyFiltersButton");
    assert.deepEqual(await visibleTitles(page), ["Alpha", "Beta"]);
    await page.click("#filterButton");
    await page.click("#clearFiltersButton");
    await page.click("#filterButton");
    assert.equal(await page.locator('#filterPriority option[value="__critical__"]').count(), 0);
  });
});

describe("compact mode", () => {
  test("is kept per board and across a reload", async () => {
    await seedWorkspace(
      app,
      workspaceOf([filterBoard("board_a", "First"), filterBoard("board_b", "Second")], "board_a"),
    );
    const { page } = app;
    // A new tile is laid out at its placeholder height until the frame that finds it on screen.
    const tileHeight = () =>
      page.$eval(".task-card", async (tile) => {
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        return tile.getBoundingClientRect().height;
      });
    const isCompact = () => page.evaluate(() => document.documentElement.classList.contains("compact-mode"));
    const comfortable = await tileHeight();
    await page.click(".switch:has(#compactModeToggle)");
    assert.equal(await toastText(page), "Compact mode enabled");
    assert.equal(await isCompact(), true);
    assert.equal(await tileHeight(), 27);
    assert.equal(await page.$eval(".list-column", (column) => column.getBoundingClientRect().width), 228);

    await page.click("#boardSwitcherButton");
    await page.locator("#boardList button", { hasText: "Second" }).click();
    assert.equal(await isCompact(), false);
    assert.equal(await tileHeight(), comfortable);
    assert.equal(await page.$eval(".list-column", (column) => column.getBoundingClientRect().width), 294);

    await page.click("#boardSwitcherButton");
    await page.locator("#boardList button", { hasText: "First" }).click();
    assert.equal(await isCompact(), true);
    // The switch back is stored before the reload, or the reload would open the other board.
    await waitForStored(page, (stored) => stored.activeBoardId === "board_a");
    await page.reload();
    await page.waitForSelector("#startupSplash", { state: "detached" });
    assert.equal(await isCompact(), true);
    assert.equal(await page.isChecked("#compactModeToggle"), true);
    assert.deepEqual(app.pageErrors, []);
  });
});
