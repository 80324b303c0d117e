// The "Board tools" dialog (templates, custom fields, automation rules) and the rules at work
// after real pointer drags: what the builders refuse, what they store, and the runs' edge cases.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { injectStorageFaults, revisionTexts } from "./support/storage.mjs";
import { makeCard, seedWorkspace, storedWorkspace, toastText, waitForStored, workspaceOf } from "./board-fixtures.mjs";
import { cardIn, column, drag, idsIn, middleOf, tile } from "./support/moves.mjs";

const RELEASES = [
  { id: "release_a", version: "1.0.0", status: "draft", createdAt: "2026-01-01T00:00:00.000Z" },
  { id: "release_b", version: "1.1.0", status: "draft", createdAt: "2026-02-01T00:00:00.000Z" },
  { id: "release_old", version: "0.9.0", status: "published", createdAt: "2025-12-01T00:00:00.000Z" },
];
const card = (id, title, extra = {}) =>
  makeCard(1, { id, title, label: "", priority: "", dueDate: "", checklist: [], comments: [], ...extra });

function rule(id, name, triggerValue, actions) {
  return {
    id,
    name,
    enabled: true,
    triggerType: "card_moved",
    triggerValue,
    targetListId: "",
    priority: "__keep__",
    changeType: "__keep__",
    releaseId: "__keep__",
    ...actions,
  };
}

function toolsBoard(extra = {}) {
  return {
    id: "board_tools",
    name: "Tools",
    lists: [
      {
        id: "list_todo",
        name: "Todo",
        cards: [
          card("card_1", "One", { customFields: { field_area: "UI", field_keep: "yes" } }),
          card("card_2", "Two"),
          card("card_3", "Three"),
          card("card_4", "Four"),
        ],
      },
      { id: "list_review", name: "Review", cards: [] },
      { id: "list_later", name: "Later", cards: [] },
      { id: "list_orphan", name: "Orphan", cards: [] },
    ],
    triage: [
      { id: "clean", name: "Clean Bugs", accent: "green", cards: [], showOnMainBoard: true },
      { id: "resolved", name: "Resolved", accent: "green", cards: [], showOnMainBoard: true },
    ],
    suggestions: [{ id: "accepted", name: "Accepted", accent: "green", cards: [card("triage_s", "Idea")] }],
    releases: RELEASES,
    activeReleaseId: "release_a",
    customFieldDefinitions: [
      { id: "field_area", name: "Area", type: "text", options: [], showOnCard: true },
      { id: "field_keep", name: "Keep", type: "text", options: [], showOnCard: false },
    ],
    ...extra,
  };
}

const otherBoard = {
  id: "board_other",
  name: "Elsewhere",
  lists: [{ id: "list_elsewhere", name: "Elsewhere list", cards: [] }],
  triage: [],
  suggestions: [],
};

let app;
before(async () => {
  app = await launchApp();
  // Gives the tests the page's workspace and the revision texts waiting to be recorded.
  await injectStorageFaults(app.page);
});
after(async () => {
  await app.close();
});

const panelRows = (page) =>
  page.$$eval("#boardSetupPanel .tool-row", (rows) =>
    rows.map((row) => [...row.querySelectorAll(".tool-row-title, .tool-row-detail")].map((part) => part.textContent)),
  );
const storedBoard = async (page) => (await storedWorkspace(page)).boards.find((board) => board.id === "board_tools");

describe("the Board tools dialog", () => {
  test("opens from the board menu of another board on its Templates tab, and the tabs work by keyboard", async () => {
    const { page } = app;
    await seedWorkspace(app, workspaceOf([otherBoard, toolsBoard()], "board_other"));
    await page.click("#boardSwitcherButton");
    await page.locator("#boardList button", { hasText: "Tools" }).click({ button: "right" });
    await page.click('[data-board-action="board-tools"]');
    await page.waitForSelector("#boardSetupDialog[open]");
    assert.equal(await page.textContent("#activeBoardName"), "Tools");
    await page.waitForFunction(() => document.activeElement?.id === "boardSetupTab-templates");
    assert.deepEqual(
      await page.evaluate(() => [
        document.getElementById("boardSetupTitle").textContent,
        document.getElementById("boardSetupIntro").textContent,
        ...[...document.querySelectorAll("#boardSetupTabs [role=tab]")].map((tab) => tab.textContent),
        document.getElementById("boardSetupDone").textContent,
        ...[...document.querySelectorAll("#boardSetupPanel h3, #boardSetupPanel p")].map((node) => node.textContent),
      ]),
      [
        "Board tools",
        "Reusable cards, board-specific fields and simple automatic actions.",
        "Templates",
        "Custom fields",
        "Automation",
        "Done",
        "Card templates",
        "Open any card and choose Save as template to capture its useful fields.",
        "No templates yet. Save one from a card you want to reuse.",
      ],
    );
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.evaluate(() => document.activeElement.id), "boardSetupTab-fields");
    assert.equal(await page.getAttribute("#boardSetupTab-fields", "aria-selected"), "true");
    assert.deepEqual(await panelRows(page), [
      ["Area", "Text · shown on cards"],
      ["Keep", "Text"],
    ]);
    await page.keyboard.press("End");
    assert.equal(await page.evaluate(() => document.activeElement.id), "boardSetupTab-automation");
    await page.keyboard.press("ArrowRight");
    assert.equal(await page.evaluate(() => document.activeElement.id), "boardSetupTab-templates");
    // Done gives the focus back to the switcher's button, from which the menu was reached: the
    // entry that opened it is gone.
    await page.click("#boardSetupDone");
    await page.waitForFunction(() => document.activeElement?.id === "boardSwitcherButton");
    // Opening again always starts on Templates.
    await page.click("#boardMenuButton");
    await page.click('[data-board-action="board-tools"]');
    await page.waitForSelector("#boardSetupDialog[open]");
    assert.equal(await page.getAttribute("#boardSetupTab-templates", "aria-selected"), "true");
    await page.mouse.click(4, 4);
    assert.equal(await page.locator("#boardSetupDialog[open]").count(), 0, "a click on the backdrop closes it");
  });

  test("custom fields: 60 characters and 30 choices at most; deleting one clears it from every card", async () => {
    const { page } = app;
    await page.click("#boardMenuButton");
    await page.click('[data-board-action="board-tools"]');
    await page.click("#boardSetupTab-fields");
    const submit = () => page.click('#customFieldForm button[type="submit"]');
    // Each refusal is shown under the input at fault, which takes the focus; nothing is stored.
    const refusedAt = async (inputId, message) => {
      await page.waitForFunction((id) => document.activeElement?.id === id, inputId);
      assert.equal(await page.textContent(`#${inputId}Error`), message);
      assert.equal(await page.isVisible(`#${inputId}Error`), true);
      assert.equal(await page.getAttribute(`#${inputId}`, "aria-invalid"), "true");
      assert.equal((await storedBoard(page)).customFieldDefinitions.length, 2);
    };
    // The field accepts 60 characters; a longer name sent anyway is refused.
    assert.equal(await page.getAttribute("#customFieldName", "maxlength"), "60");
    await page.$eval("#customFieldName", (input) => {
      input.value = "n".repeat(61);
    });
    await submit();
    await refusedAt("customFieldName", "A field name can have at most 60 characters.");
    await page.fill("#customFieldName", "   ");
    assert.equal(await page.isHidden("#customFieldNameError"), true, "typing clears the refusal");
    await submit();
    assert.equal((await storedBoard(page)).customFieldDefinitions.length, 2);
    // A name the board has, whatever its case and blanks, and a dropdown with nothing to choose.
    await page.fill("#customFieldName", "  aREA ");
    await submit();
    await refusedAt("customFieldName", "This board already has a field named “Area”.");
    await page.fill("#customFieldName", "Platform");
    await page.selectOption("#customFieldType", "select");
    await page.fill("#customFieldChoices", " , ");
    await submit();
    await refusedAt("customFieldChoices", "A dropdown needs at least one choice, separated by commas.");
    assert.equal(await page.isHidden("#customFieldNameError"), true);

    await page.fill("#customFieldName", "p".repeat(60));
    await page.fill("#customFieldChoices", Array.from({ length: 31 }, (_, index) => `c${index + 1}`).join(", "));
    await page.click('#customFieldForm button[type="submit"]');
    await page.waitForFunction(() => document.querySelectorAll("#boardSetupPanel .tool-row").length === 3);
    assert.equal(
      await page.textContent("#boardSetupPanel .tool-note"),
      "Only the first 30 choices were kept; 1 more was left out.",
    );
    assert.deepEqual((await panelRows(page))[2], ["p".repeat(60), "Dropdown · 30 choices"]);
    const added = (await storedBoard(page)).customFieldDefinitions[2];
    assert.equal(added.name, "p".repeat(60));
    assert.equal(added.options.length, 30);
    assert.equal(added.options.at(-1), "c30");
    assert.ok((await revisionTexts(page)).includes(`Added custom field ${"p".repeat(60)}`));

    await page.click('#boardSetupPanel button[aria-label="Delete Area"]');
    await page.waitForFunction(() => document.querySelectorAll("#boardSetupPanel .tool-row").length === 2);
    const workspace = await waitForStored(page, (stored) => stored.boards[1].customFieldDefinitions.length === 2);
    assert.deepEqual(workspace.boards[1].lists[0].cards[0].customFields, { field_keep: "yes" });
    assert.ok((await revisionTexts(page)).includes("Deleted a custom field"));
    await page.keyboard.press("Escape");
  });

  test("automation rules: refusals are told and store nothing; a rule is stored, switched and deleted", async () => {
    const { page } = app;
    await page.click("#boardMenuButton");
    await page.click('[data-board-action="board-tools"]');
    await page.click("#boardSetupTab-automation");
    const options = (id) => page.$$eval(`#${id} option`, (nodes) => nodes.map((node) => node.textContent));
    assert.deepEqual(await options("automationEvent"), ["Card moves to", "Priority becomes"]);
    // The value list offers only what the event can wait for: the board's lists, or priorities.
    const groups = () =>
      page.$$eval("#automationValue optgroup", (nodes) => nodes.map((node) => node.getAttribute("label")));
    const containers = [
      ...["Todo", "Review", "Later", "Orphan"],
      ...["Raw Intake", "Needs Review", "Requires More Information", "Clean Bugs", "Duplicate / Noise", "Resolved"],
      ...["Submissions", "Accepted", "Rejected", "Implemented"],
    ];
    assert.deepEqual(await options("automationValue"), containers);
    assert.deepEqual(await groups(), ["Lists", "Bug Triage", "Suggestions"]);
    await page.selectOption("#automationEvent", "priority_changed");
    assert.deepEqual(await options("automationValue"), ["P0", "P1", "P2", "P3"]);
    assert.deepEqual(await groups(), []);
    await page.selectOption("#automationEvent", "card_moved");
    assert.deepEqual(await options("automationValue"), containers);
    assert.deepEqual(await options("automationPriority"), ["Keep current", "Clear priority", "P0", "P1", "P2", "P3"]);
    assert.deepEqual(await options("automationChangeType"), [
      "Keep current",
      "Ignored",
      "Added",
      "Changed",
      "Fixed",
      "Removed",
      "Other",
    ]);
    assert.deepEqual(await options("automationRelease"), [
      "Keep current",
      "Current release",
      "Unscheduled",
      "1.0.0",
      "1.1.0",
    ]);
    assert.equal(await page.getAttribute("#automationName", "placeholder"), "Example: Prepare accepted work");

    await page.fill("#automationName", "Refused");
    // Values of the other event, as a changed form would send them, are still refused.
    const refusals = [
      ["card_moved", "p1", "Choose a list for this move rule"],
      ["priority_changed", "list_review", "Choose a priority for this rule"],
    ];
    for (const [event, value, message] of refusals) {
      await page.selectOption("#automationEvent", event);
      await page.$eval("#automationValue", (select, sent) => select.append(new Option(sent, sent, true, true)), value);
      await page.click('#automationForm button[type="submit"]');
      assert.equal(await toastText(page), message);
    }
    // A value naming another board's list, as a changed form would send it.
    await page.selectOption("#automationEvent", "card_moved");
    await page.$eval("#automationValue", (select) => {
      select.append(new Option("Elsewhere list", "list_elsewhere", true, true));
    });
    await page.click('#automationForm button[type="submit"]');
    assert.equal(await toastText(page), "That list or release is not on this board.");
    assert.deepEqual((await storedBoard(page)).automationRules ?? [], []);

    await page.fill("#automationName", "  Ship reviewed work  ");
    await page.selectOption("#automationValue", "list_review");
    await page.selectOption("#automationMoveTo", "resolved");
    await page.selectOption("#automationChangeType", "fixed");
    await page.click('#automationForm button[type="submit"]');
    await page.waitForSelector("#boardSetupPanel .tool-row");
    assert.deepEqual(await panelRows(page), [
      ["Ship reviewed work", "When a card moves to Review: move to Resolved, set changelog to Fixed"],
    ]);
    const [stored] = (await storedBoard(page)).automationRules;
    assert.deepEqual(
      [stored.name, stored.triggerValue, stored.targetListId, stored.priority, stored.changeType, stored.releaseId],
      ["Ship reviewed work", "list_review", "resolved", "__keep__", "fixed", "__keep__"],
    );

    await page.click('#boardSetupPanel .switch:has(input[aria-label="Ship reviewed work enabled"])');
    await waitForStored(page, (workspace) => workspace.boards[1].automationRules[0].enabled === false);
    assert.ok((await revisionTexts(page)).includes("Disabled automation rule"));
    await page.click('#boardSetupPanel button[aria-label="Delete Ship reviewed work"]');
    await page.waitForSelector("#boardSetupPanel .tool-empty");
    assert.equal(await page.textContent("#boardSetupPanel .tool-empty"), "No automation rules yet.");
    await waitForStored(page, (workspace) => workspace.boards[1].automationRules.length === 0);
    await page.keyboard.press("Escape");
    assert.deepEqual(app.pageErrors, []);
  });
});

describe("rules at work", () => {
  test("a rule that moves into Resolved fires no Resolved rule and asks no changelog question", async () => {
    const { page } = app;
    const board = toolsBoard({
      automationRules: [
        rule("rule_clean", "Clean bugs are done", "clean", { targetListId: "resolved" }),
        rule("rule_resolved", "Done is urgent", "resolved", { priority: "p0" }),
      ],
    });
    await seedWorkspace(app, workspaceOf([board]));
    await drag(page, tile(page, "card_2"), await middleOf(column(page, "clean")));
    const stored = await waitForStored(page, (workspace) => idsIn(workspace, "resolved").includes("card_2"));
    const moved = cardIn(stored, "resolved", "card_2");
    assert.equal(moved.priority, undefined);
    assert.equal(moved.changeType, undefined, "still Ignored: no question was asked");
    assert.deepEqual(
      moved.activity.map((entry) => entry.text),
      ["Moved from Todo to Clean Bugs", "Automation ran: Clean bugs are done"],
    );
    assert.equal(await page.locator("#completedCategoryDialog[open]").count(), 0);
    assert.ok((await revisionTexts(page)).includes("Ran 1 automation rule"));
  });

  test("two matching rules both log; the current release is the one active when the rule runs", async () => {
    const { page } = app;
    const board = toolsBoard({
      automationRules: [
        rule("rule_first", "Raise", "list_review", { priority: "p1" }),
        rule("rule_second", "Raise again", "list_review", { priority: "p1" }),
        rule("rule_release", "Plan now", "list_later", { releaseId: "__active__" }),
        rule("rule_orphan", "To a deleted list", "list_orphan", { targetListId: "list_deleted" }),
      ],
    });
    await seedWorkspace(app, workspaceOf([board]));
    await drag(page, tile(page, "card_2"), await middleOf(column(page, "list_review")));
    // The move is saved before its rules run, so the stored copy is awaited until the rules' save.
    let stored = await waitForStored(
      page,
      (workspace) => cardIn(workspace, "list_review", "card_2")?.activity?.length === 3,
    );
    assert.deepEqual(
      cardIn(stored, "list_review", "card_2").activity.map((entry) => entry.text),
      ["Moved from Todo to Review", "Automation ran: Raise", "Automation ran: Raise again"],
    );
    assert.ok((await revisionTexts(page)).includes("Ran 2 automation rules"));

    // A rule whose target list was deleted does nothing at all.
    await drag(page, tile(page, "card_4"), await middleOf(column(page, "list_orphan")));
    stored = await waitForStored(page, (workspace) => idsIn(workspace, "list_orphan").includes("card_4"));
    assert.deepEqual(
      cardIn(stored, "list_orphan", "card_4").activity.map((entry) => entry.text),
      ["Moved from Todo to Orphan"],
    );
    // The board's active release changes after the rule was made; the view shows every release.
    await page.evaluate(() => {
      const { api } = globalThis.__tambryStorageFaults;
      api.state.boards[0].activeReleaseId = "release_b";
      api.saveState();
    });
    await page.click("#filterButton");
    await page.selectOption("#releaseFilterSelect", "__all__");
    await page.click("#applyFiltersButton");
    await drag(page, tile(page, "card_3"), await middleOf(column(page, "list_later")));
    // The rule's own save follows the move's.
    stored = await waitForStored(page, (workspace) =>
      cardIn(workspace, "list_later", "card_3")?.activity?.some((entry) => entry.text === "Automation ran: Plan now"),
    );
    assert.equal(cardIn(stored, "list_later", "card_3").targetReleaseId, "release_b");

    assert.deepEqual(app.pageErrors, []);
  });
});
