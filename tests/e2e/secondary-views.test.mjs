// My Work, Table, Calendar and the workspace activity timeline in Chromium, on a held clock
// (Thursday 20 August 2026, noon): the seven-day due window, the workspace glance against the
// board's counters, the counters' jumps with their filters, the table's rows, the month grid's
// first days and muted neighbours, and the timeline's search and board switch.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { plainCard, seedWorkspace, workspaceOf } from "./board-fixtures.mjs";

const NOW = new Date(2026, 7, 20, 12);
const RELEASE = { id: "release_views", version: "3.1.0", status: "draft", createdAt: "2026-08-01T00:00:00.000Z" };

function dayKey(offset) {
  const date = new Date(2026, 7, 20 + offset, 12);
  const pad = (value) => String(value).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

function card(id, title, extra = {}) {
  return plainCard(id, title, { targetReleaseId: RELEASE.id, ...extra });
}

const activity = (id, text, createdAt) => [{ id, text, createdAt }];

function workspace() {
  return workspaceOf([
    {
      id: "board_main",
      name: "Main",
      lists: [
        {
          id: "list_backlog",
          name: "Backlog",
          cards: [
            card("due7", "Due in a week", {
              dueDate: dayKey(7),
              activity: activity("a1", "Created", "2026-08-10T10:00:00.000Z"),
            }),
            card("due8", "Due in eight days", {
              dueDate: dayKey(8),
              activity: activity("a2", "Edited", "2026-08-11T10:00:00.000Z"),
            }),
            card("overdue", "Overdue work", { dueDate: dayKey(-1), priority: "p1" }),
            card("month_end", "July close", { dueDate: "2026-07-31", label: "red" }),
          ],
        },
        {
          id: "list_doing",
          name: "Doing",
          cards: [
            card("critical", "Critical crash", {
              priority: "p0",
              activity: activity("a3", "Moved here", "2026-08-12T10:00:00.000Z"),
            }),
            card("medium", "Medium thing", {
              priority: "p2",
              checklist: [
                { id: "k1", text: "x", done: true },
                { id: "k2", text: "y", done: false },
              ],
            }),
            card("orphan", "Release gone", { targetReleaseId: "release_deleted" }),
          ],
        },
      ],
      triage: [
        { id: "info", cards: [card("wait_main", "Waiting here")] },
        { id: "resolved", cards: [card("closed_due", "Closed yesterday", { dueDate: dayKey(-1), priority: "p0" })] },
        { id: "raw", cards: [card("raw1", "New report")] },
      ],
      suggestions: [],
      releases: [RELEASE],
      activeReleaseId: RELEASE.id,
    },
    {
      id: "board_other",
      name: "Other",
      lists: [
        {
          id: "list_other",
          name: "Backlog",
          cards: [card("other_card", "Elsewhere", { activity: activity("a4", "Created", "2026-08-13T10:00:00.000Z") })],
        },
      ],
      triage: [{ id: "info", cards: [card("wait_1", "Waiting one"), card("wait_2", "Waiting two")] }],
      suggestions: [],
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

async function show(page, view) {
  await page.click(`.view-tab[data-view="${view}"]`);
  await page.waitForSelector(`#mainContent[data-view="${view}"]`);
}

const counter = (page, label) => page.locator(".work-counter", { hasText: label });
const tableIds = (page) => page.$$eval("#cardTable tbody tr", (rows) => rows.map((row) => row.dataset.cardId));

describe("My Work", () => {
  test("counters, glance and panels: seven days ahead counts, eight does not, closed work never", async () => {
    const { page } = app;
    await seedWorkspace(app, workspace());
    await show(page, "overview");
    assert.equal(await page.textContent(".work-header h2"), "Welcome");
    const counters = await page.$$eval(".work-counter", (nodes) =>
      nodes.map((node) => node.innerText.replace(/\s+/g, " ")),
    );
    assert.deepEqual(counters, ["1 Raw intake", "2 P0 / P1 open", "1 Waiting for reporter", "3 Due within 7 days"]);
    assert.equal(
      (await page.innerText(".work-glance")).replace(/\s+/g, " "),
      "2 boards 12 open 2 P0/P1 3 waiting 2 overdue",
    );
    const panelRows = (title) =>
      page.$$eval(`.work-panel[aria-label="${title}"] .work-row`, (rows) => rows.map((row) => row.dataset.cardId));
    assert.deepEqual(await panelRows("Due soon"), ["month_end", "overdue", "due7"]);
    assert.deepEqual(await panelRows("Critical and high priority"), ["overdue", "critical"]);
    assert.deepEqual(await panelRows("Recently changed"), ["critical", "due8", "due7"]);
    assert.equal(
      await page.textContent('.work-panel[aria-label="3.1.0"] .release-summary'),
      "1 of 9 assigned cards finished.",
    );
    assert.equal(await page.locator("text=Open inbox").count(), 0, "no inbox before its feature");

    await page.click('.work-panel[aria-label="Due soon"] .work-row[data-card-id="due7"]');
    await page.waitForSelector("#cardDialog[open]");
    assert.equal(await page.inputValue("#cardTitleInput"), "Due in a week");
    await page.keyboard.press("Escape");
  });

  test("each counter opens its view with the filters it sets", async () => {
    const { page } = app;
    await seedWorkspace(app, workspace());
    const cases = [
      ["Raw intake", "triage", { text: "", priority: "" }],
      ["P0 / P1 open", "table", { text: "", priority: "__critical__" }],
      ["Waiting for reporter", "triage", { text: "", priority: "" }],
      ["Due within 7 days", "calendar", { text: "zzz", priority: "p3" }],
    ];
    for (const [label, view, filters] of cases) {
      await show(page, "overview");
      // A keyword and priority left from before: cleared or kept as the counter says.
      await page.click("#filterButton");
      await page.fill("#filterText", "zzz");
      await page.selectOption("#filterPriority", "p3");
      await page.click("#applyFiltersButton");
      const release = await page.inputValue("#releaseFilterSelect");
      await counter(page, label).click();
      await page.waitForSelector(`#mainContent[data-view="${view}"]`);
      await page.click("#filterButton");
      assert.deepEqual(
        { text: await page.inputValue("#filterText"), priority: await page.inputValue("#filterPriority") },
        filters,
        label,
      );
      assert.equal(await page.inputValue("#releaseFilterSelect"), release, "the release filter stays");
      await page.click("#clearFiltersButton");
    }
  });
});

describe("Table", () => {
  test("critical work shows P0 and P1 together; release, label, due date and checklist cells", async () => {
    const { page } = app;
    await seedWorkspace(app, workspace());
    await show(page, "overview");
    await counter(page, "P0 / P1 open").click();
    await page.waitForSelector("#cardTable");
    assert.deepEqual(await tableIds(page), ["overdue", "critical"]);

    await page.click("#filterButton");
    await page.selectOption("#releaseFilterSelect", "__all__");
    await page.selectOption("#filterPriority", "");
    await page.click("#applyFiltersButton");
    assert.deepEqual(await tableIds(page), ["due7", "due8", "overdue", "month_end", "critical", "medium", "orphan"]);
    const cells = (id) =>
      page.$$eval(`#cardTable tr[data-card-id="${id}"] td`, (tds) => tds.map((td) => td.textContent));
    assert.deepEqual(await cells("medium"), ["Medium thing", "Doing", "3.1.0", "P2", "—", "—", "1/2"]);
    assert.deepEqual((await cells("orphan")).slice(2, 3), ["Unscheduled"]);
    assert.deepEqual((await cells("month_end")).slice(4, 5), ["red"]);

    await page.press('#cardTable tr[data-card-id="medium"]', "Enter");
    await page.waitForSelector("#cardDialog[open]");
    await page.keyboard.press("Escape");

    await page.fill("#searchInput", "nothing like this");
    await page.waitForSelector("text=No cards match the current filters.");
    await page.fill("#searchInput", "");
  });
  test("a long table mounts only the rows near the view; scrolling and the arrow keys reach every row", async () => {
    const { page } = app;
    const many = Array.from({ length: 2000 }, (_, i) => card(`bulk_${i}`, `Bulk card ${i}`));
    await seedWorkspace(
      app,
      workspaceOf([
        {
          id: "board_long",
          name: "Long",
          lists: [{ id: "list_long", name: "Backlog", cards: many }],
          triage: [],
          suggestions: [],
          releases: [RELEASE],
          activeReleaseId: RELEASE.id,
        },
      ]),
    );
    await show(page, "table");
    const mounted = () => page.$$eval("#cardTable tbody tr[data-card-id]", (rows) => rows.length);
    assert.ok((await mounted()) < 200, "only a window of rows is in the page");

    await page.evaluate(() => {
      const main = document.getElementById("mainContent");
      main.scrollTop = main.scrollHeight;
    });
    await page.waitForSelector('#cardTable tr[data-card-id="bulk_1999"]');
    assert.ok((await mounted()) < 200);

    await page.evaluate(() => {
      document.getElementById("mainContent").scrollTop = 0;
    });
    await page.waitForSelector('#cardTable tr[data-card-id="bulk_0"]');
    await page.focus('#cardTable tr[data-card-id="bulk_0"]');
    for (let i = 0; i < 120; i += 1) {
      await page.keyboard.press("ArrowDown");
      const at = await page.evaluate(() => document.activeElement?.dataset.cardId);
      if (at !== `bulk_${i + 1}`) throw new Error(`step ${i}: ${at}`);
    }
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.cardId), "bulk_120");
  });
});

describe("Calendar", () => {
  const firstCell = (page) => page.getAttribute(".calendar-day >> nth=0", "data-date");
  const leadingMuted = (page) =>
    page.$$eval(".calendar-day", (days) => days.findIndex((day) => !day.classList.contains("muted")));

  test("months starting on Saturday and on Sunday, a month-end date muted in the next grid, moving between months", async () => {
    const { page } = app;
    await seedWorkspace(app, workspace());
    await show(page, "calendar");
    const cases = [
      // [how to get there, first cell, muted days before the first]
      ["the current month (August 2026, starts on Saturday)", async () => {}, "2026-07-26", 6],
      [
        "March 2026 by the month field (starts on Sunday)",
        () => page.fill("#calendarMonthInput", "2026-03"),
        "2026-03-01",
        0,
      ],
      ["back to today", () => page.click("#calendarTodayButton"), "2026-07-26", 6],
      ["the previous month (July 2026)", () => page.click("#calendarPrevButton"), "2026-06-28", 3],
      ["the next month again", () => page.click("#calendarNextButton"), "2026-07-26", 6],
    ];
    for (const [name, go, first, muted] of cases) {
      await go();
      await page.waitForFunction((key) => document.querySelector(".calendar-day")?.dataset.date === key, first);
      assert.equal(await firstCell(page), first, name);
      assert.equal(await leadingMuted(page), muted, name);
      assert.equal(await page.locator(".calendar-day").count(), 42);
    }
    const july31 = page.locator('.calendar-day[data-date="2026-07-31"]');
    assert.equal(await july31.getAttribute("class"), "calendar-day muted", "shown muted in August");
    assert.equal(await july31.locator(".calendar-chip").textContent(), "July close");
    assert.equal(await page.getAttribute('.calendar-day[data-date="2026-08-20"]', "aria-current"), "date");

    await page.click("#calendarPrevButton");
    await page.waitForFunction(() => document.querySelector(".calendar-day")?.dataset.date === "2026-06-28");
    assert.equal(await july31.getAttribute("class"), "calendar-day");
    assert.equal(await page.evaluate(() => document.activeElement?.id), "calendarPrevButton");
    await july31.locator(".calendar-chip").click();
    await page.waitForSelector("#cardDialog[open]");
    assert.equal(await page.inputValue("#cardTitleInput"), "July close");
    await page.keyboard.press("Escape");
    // The month shown lasts across views.
    await show(page, "board");
    await show(page, "calendar");
    assert.equal(await firstCell(page), "2026-06-28");
  });
});

test("the timeline searches by list name across boards and a row opens its card on its board", async () => {
  const { page } = app;
  await seedWorkspace(app, workspace());
  await show(page, "overview");
  await page.click("#openActivityTimelineButton");
  await page.waitForSelector("#activityTimelineDialog[open] .timeline-row");
  // The search takes the focus a frame after the dialog opens, on the page's held clock.
  await page.waitForFunction(() => document.activeElement?.id === "activitySearchInput");
  const rows = () =>
    page.$$eval("#activityTimelineList .timeline-row", (nodes) => nodes.map((node) => node.dataset.cardId));
  assert.deepEqual(await rows(), ["other_card", "critical", "due8", "due7"]);
  await page.fill("#activitySearchInput", "  BACKLOG ");
  assert.deepEqual(await rows(), ["other_card", "due8", "due7"]);
  await page.selectOption("#activityBoardInput", "board_main");
  assert.deepEqual(await rows(), ["due8", "due7"]);
  await page.fill("#activitySearchInput", "no such thing");
  assert.equal(await page.textContent("#activityTimelineList"), "No matching activity.");
  await page.fill("#activitySearchInput", "");
  await page.selectOption("#activityBoardInput", "");
  await page.click('.timeline-row[data-card-id="other_card"]');
  await page.waitForSelector("#cardDialog[open]");
  assert.equal(await page.textContent("#activeBoardName"), "Other");
  assert.equal(await page.inputValue("#cardTitleInput"), "Elsewhere");
  assert.equal(await page.getAttribute("#mainContent", "data-view"), "overview", "the view stays");
  await page.keyboard.press("Escape");
  assert.deepEqual(app.pageErrors, []);
});
