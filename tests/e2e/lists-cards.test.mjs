// Lists and new cards as a new user meets them: the first list of an empty board, cards added
// one after another from the list's quick add or through the create dialog, a list renamed and
// deleted (one Undo away), cards from templates and templates from cards. Every result is read
// back from the device's store after a reload.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { waitForToast } from "./support/actions.mjs";
import { launchApp } from "./support/browser.mjs";
import { injectStorageFaults, reloadApp } from "./support/storage.mjs";
import {
  longListWorkspace,
  makeCard,
  seedWorkspace,
  storedWorkspace,
  toastText,
  visibleTitles,
  workspaceOf,
} from "./board-fixtures.mjs";

const RELEASES = [
  { id: "release_old", version: "1.0.0", status: "draft", createdAt: "2026-01-01T00:00:00.000Z" },
  { id: "release_now", version: "1.1.0", status: "draft", createdAt: "2026-02-01T00:00:00.000Z" },
];

function planningBoard(extra = {}) {
  return {
    id: "board_plan",
    name: "Plans",
    lists: [],
    triage: [],
    suggestions: [],
    releases: RELEASES,
    activeReleaseId: "release_now",
    ...extra,
  };
}

let app;
before(async () => {
  app = await launchApp();
  // Gives the tests the page's feature registry, to watch the attachment clean-up hook.
  await injectStorageFaults(app.page);
});
after(async () => {
  await app.close();
});

async function textDialog(page) {
  await page.waitForSelector("#textDialog[open]");
  return page.evaluate(() =>
    ["textDialogTitle", "textDialogLabel", "textDialogSubmit"].map((id) => document.getElementById(id).textContent),
  );
}

async function answerText(page, text) {
  await page.fill("#textDialogInput", text);
  await page.keyboard.press("Enter");
}

const listNames = (workspace) => workspace.boards[0].lists.map((list) => list.name);
const columnTitles = (page) =>
  page.$$eval(".list-column .list-title", (nodes) => nodes.map((node) => node.textContent));

const focusedClass = (page) => page.evaluate(() => document.activeElement?.className);

// "+ Add a card" opens the list's quick add; its "Full form" opens the create dialog.
async function openFullForm(page) {
  if (!(await page.locator(".quick-add").count())) await page.click(".add-card-button");
  await page.click(".quick-add >> text=Full form");
}

async function chooseListMenuEntry(page, listName, entry) {
  await page.locator(".list-column", { hasText: listName }).locator(".list-menu-button").click();
  await page.locator(".list-menu:not([hidden]) button", { hasText: entry }).click();
}

// A reload as a user makes it once the edit is kept: a write queued now lands after every earlier one.
async function storedAfterReload(page) {
  await page.evaluate(() => globalThis.__tambryStorageFaults.api.writeLocalState(undefined, { notify: false }));
  await reloadApp(page);
  return storedWorkspace(page);
}

describe("lists", () => {
  test("a fresh board gets its first lists and cards, a list is renamed, and all of it survives a reload", async () => {
    const { page } = app;
    await seedWorkspace(app, workspaceOf([planningBoard()]));
    await page.click("text=+ Create your first list");
    assert.deepEqual(await textDialog(page), ["Create a list", "List name", "Create list"]);
    await answerText(page, "Todo");
    assert.equal(await toastText(page), "List created");
    // The new list's add button takes the focus: the next step is usually its first card.
    await page.waitForFunction(() => document.activeElement?.classList.contains("add-card-button"));
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.activeElement?.classList.contains("quick-add-input"));
    await page.keyboard.type("Write the docs");
    await page.keyboard.press("Enter");
    assert.equal(await toastText(page), "Card created");
    await page.click("text=+ Add a list");
    await answerText(page, "Doing");
    assert.deepEqual(await columnTitles(page), ["Todo", "Doing"]);

    await chooseListMenuEntry(page, "Todo", "Rename list");
    assert.deepEqual(await textDialog(page), ["Rename list", "List name", "Save"]);
    assert.equal(await page.inputValue("#textDialogInput"), "Todo");
    await answerText(page, "Backlog");
    assert.deepEqual(await columnTitles(page), ["Backlog", "Doing"]);

    const stored = await storedAfterReload(page);
    assert.deepEqual(listNames(stored), ["Backlog", "Doing"]);
    const [card] = stored.boards[0].lists[0].cards;
    assert.equal(card.title, "Write the docs");
    assert.match(card.id, /^card_/);
    assert.equal(card.source, "manual");
    assert.equal(card.targetReleaseId, "release_now");
    assert.deepEqual(await visibleTitles(page), ["Write the docs"]);
    assert.deepEqual(app.pageErrors, []);
  });

  test("deleting a list asks first, takes its cards to Recently deleted and is one Undo away", async () => {
    const { page } = app;
    const board = planningBoard({
      lists: [
        { id: "list_one", name: "One card", cards: [makeCard(1, { id: "card_single", title: "Alone" })] },
        {
          id: "list_two",
          name: "Two cards",
          cards: [
            makeCard(2, { id: "card_a", title: "First" }),
            makeCard(3, {
              id: "card_b",
              title: "Second",
              attachments: [{ id: "attachment_b", label: "Shot", url: "", storagePath: "user/b.webp" }],
            }),
          ],
        },
        { id: "list_last", name: "Last", cards: [] },
      ],
    });
    await seedWorkspace(app, workspaceOf([board]));
    await page.evaluate(() => {
      globalThis.cleanedPaths = [];
      globalThis.__tambryStorageFaults.api.defineFeature({
        id: "clean-up-under-test",
        attachmentCleanup: (paths) => globalThis.cleanedPaths.push(...paths),
      });
    });
    for (const [name, warning] of [
      ["One card", "“One card” and 1 card will move to Recently deleted."],
      ["Last", "“Last” and 0 cards will move to Recently deleted."],
    ]) {
      await chooseListMenuEntry(page, name, "Delete list");
      await page.waitForSelector("#actionConfirmDialog[open]");
      assert.equal(await page.textContent("#actionConfirmWarning"), warning);
      await page.click("#actionConfirmCancel");
    }
    await chooseListMenuEntry(page, "Two cards", "Delete list");
    assert.deepEqual(
      await page.evaluate(() =>
        ["actionConfirmTitle", "actionConfirmNote", "actionConfirmSubmit"].map(
          (id) => document.getElementById(id).textContent,
        ),
      ),
      [
        "Delete this list?",
        "You can restore the list with its cards from Recently deleted in the board menu for 30 days.",
        "Delete list",
      ],
    );
    await page.click("#actionConfirmSubmit");
    await waitForToast(page, "List moved to Recently deleted");
    assert.deepEqual(await columnTitles(page), ["One card", "Last"]);
    // Kept for restore, its cards still need their images.
    assert.deepEqual(await page.evaluate(() => globalThis.cleanedPaths), []);

    await chooseListMenuEntry(page, "Last", "Delete list");
    await page.click("#actionConfirmSubmit");
    await page.click("#toastActionButton");
    assert.equal(await toastText(page), "Undid Delete Last");
    assert.deepEqual(await columnTitles(page), ["One card", "Last"]);
    assert.deepEqual(listNames(await storedAfterReload(page)), ["One card", "Last"]);

    // Undo restores the whole list with its cards, in its place.
    await seedWorkspace(app, workspaceOf([board]));
    await chooseListMenuEntry(page, "Two cards", "Delete list");
    await page.click("#actionConfirmSubmit");
    await page.click("#toastActionButton");
    const restored = await storedAfterReload(page);
    assert.deepEqual(listNames(restored), ["One card", "Two cards", "Last"]);
    assert.deepEqual(
      restored.boards[0].lists[1].cards.map((card) => card.id),
      ["card_a", "card_b"],
    );
  });
});

describe("titles", () => {
  test("a card title has one limit, in the create dialog, the rename dialog and the editor", async () => {
    const { page } = app;
    await seedWorkspace(app, workspaceOf([planningBoard({ lists: [{ id: "list_t", name: "Todo", cards: [] }] })]));
    const longest = "t".repeat(160);
    await page.click(".add-card-button");
    assert.equal(await page.getAttribute(".quick-add-input", "maxlength"), "160", "the quick add too");
    await page.click(".quick-add >> text=Full form");
    await textDialog(page);
    assert.equal(await page.getAttribute("#textDialogInput", "maxlength"), "160");
    await page.fill("#textDialogInput", `${longest}beyond`);
    assert.equal((await page.inputValue("#textDialogInput")).length, 160);
    await page.keyboard.press("Enter");
    assert.equal(await toastText(page), "Card created");
    const [card] = (await storedWorkspace(page)).boards[0].lists[0].cards;
    assert.equal(card.title, longest);

    await page.locator(".task-card").first().click({ button: "right" });
    await page.locator("#cardContextMenu button", { hasText: "Rename card" }).click();
    await textDialog(page);
    assert.equal(await page.inputValue("#textDialogInput"), longest, "the whole title is offered for editing");
    assert.equal(await page.getAttribute("#textDialogInput", "maxlength"), "160");
    await page.keyboard.press("Escape");

    await page.locator(".task-card .card-title").first().click();
    await page.waitForSelector("#cardDialog[open]");
    assert.equal(await page.getAttribute("#cardTitleInput", "maxlength"), "160");
    assert.equal(await page.inputValue("#cardTitleInput"), longest);
    await page.keyboard.press("Escape");
    await page.waitForSelector("#cardDialog", { state: "hidden" });

    // Names keep their own, shorter limit in the same dialog.
    await chooseListMenuEntry(page, "Todo", "Rename list");
    await textDialog(page);
    assert.equal(await page.getAttribute("#textDialogInput", "maxlength"), "100");
    await page.keyboard.press("Escape");
  });

  test("a list title cut short by its column shows the whole title as a tooltip; one that fits has none", async () => {
    const { page } = app;
    const long = "A list whose name is far too long for the width of any column on the board";
    await seedWorkspace(
      app,
      workspaceOf([
        planningBoard({
          lists: [
            { id: "list_long", name: long, cards: [] },
            { id: "list_short", name: "Short", cards: [] },
          ],
        }),
      ]),
    );
    const titleOf = (listId) => page.locator(`.list-column[data-list-id="${listId}"] .list-title`);
    for (const [listId, expected] of [
      ["list_long", long],
      ["list_short", null],
    ]) {
      await titleOf(listId).hover();
      assert.equal(await titleOf(listId).getAttribute("title"), expected, listId);
    }
    assert.deepEqual(app.pageErrors, []);
  });
});

describe("quick add", () => {
  const todoBoard = () =>
    planningBoard({
      lists: [
        { id: "list_todo", name: "Todo", cards: [makeCard(1, { id: "card_existing", title: "Existing" })] },
        { id: "list_done", name: "Done", cards: [] },
      ],
    });
  const quickAddInput = ".quick-add-input";

  test("three cards in a row by keyboard, Escape closes, and the title keeps to the card title limit", async () => {
    const { page } = app;
    await seedWorkspace(app, workspaceOf([todoBoard()]));
    await page.locator(".add-card-button").first().focus();
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.activeElement?.classList.contains("quick-add-input"));
    for (const title of ["First", "Second", "Third"]) {
      await page.keyboard.type(title);
      await page.keyboard.press("Enter");
      await page.locator(".task-card", { hasText: title }).waitFor();
      assert.equal(await focusedClass(page), "quick-add-input", `the field keeps the focus after ${title}`);
      assert.equal(await page.inputValue(quickAddInput), "");
    }
    await page.keyboard.press("Enter");
    assert.deepEqual(
      await visibleTitles(page),
      ["Existing", "First", "Second", "Third"],
      "Enter on nothing adds nothing",
    );

    await page.keyboard.insertText("x".repeat(170));
    assert.equal((await page.inputValue(quickAddInput)).length, 160);
    await page.keyboard.press("Escape");
    assert.equal(await page.locator(".quick-add").count(), 0);
    assert.equal(await focusedClass(page), "add-card-button");
    // The unfinished title waits for the next opening.
    await page.keyboard.press("Enter");
    assert.equal(await page.inputValue(quickAddInput), "x".repeat(160));
    await page.keyboard.press("Enter");
    await page.locator(".task-card", { hasText: "xxxx" }).waitFor();

    const cards = (await storedAfterReload(page)).boards[0].lists[0].cards;
    assert.deepEqual(
      cards.map((card) => card.title),
      ["Existing", "First", "Second", "Third", "x".repeat(160)],
    );
    for (const card of cards.slice(1)) {
      assert.match(card.id, /^card_/);
      assert.equal(card.source, "manual");
      assert.equal(card.targetReleaseId, "release_now");
    }
    assert.deepEqual(app.pageErrors, []);
  });

  test("left empty it closes, left with text it stays; Shift+Enter and Full form take the title to the create dialog", async () => {
    const { page } = app;
    await seedWorkspace(app, workspaceOf([todoBoard()]));
    const canvasBackground = () => page.mouse.click(900, 600);
    await page.locator(".add-card-button").first().click();
    await canvasBackground();
    await page.waitForFunction(() => !document.querySelector(".quick-add"));

    await page.locator(".add-card-button").first().click();
    await page.keyboard.type("Half");
    await canvasBackground();
    assert.equal(await page.inputValue(quickAddInput), "Half", "typed text is never closed away");
    // Opening another list's field closes this one; its text waits for it.
    await page.locator('[data-list-id="list_done"] .add-card-button').click();
    assert.equal(await page.locator(".quick-add").count(), 1);
    await page.keyboard.press("Escape");
    await page.locator('[data-list-id="list_todo"] .add-card-button').click();
    assert.equal(await page.inputValue(quickAddInput), "Half");

    await page.keyboard.press("Shift+Enter");
    assert.deepEqual(await textDialog(page), ["Create a card", "Card name", "Create card"]);
    assert.equal(await page.inputValue("#textDialogInput"), "Half");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => document.activeElement?.classList.contains("quick-add-input"));
    assert.equal(await page.inputValue(quickAddInput), "Half");

    await page.click(".quick-add >> text=Full form");
    await page.waitForFunction(() => document.activeElement?.id === "textDialogInput");
    assert.equal(await page.inputValue("#textDialogInput"), "Half");
    await page.keyboard.press("End");
    await page.keyboard.type(" done");
    await page.keyboard.press("Enter");
    assert.equal(await toastText(page), "Card created");
    await page.waitForFunction(() => document.activeElement?.textContent?.includes("Half done"));
    assert.equal(await page.locator(".quick-add").count(), 0, "the dialog took the title: the field is done");
    assert.deepEqual(await visibleTitles(page), ["Existing", "Half done"]);
  });

  test("a long list: the field stays at the foot of the column and each new card shows above it", async () => {
    const { page } = app;
    await seedWorkspace(app, longListWorkspace(150));
    await page.waitForSelector(".virtual-card-list");
    await page.click(".add-card-button");
    for (const title of ["Newest one", "Newest two"]) {
      await page.keyboard.type(title);
      await page.keyboard.press("Enter");
      await page.waitForFunction((text) => {
        const list = document.querySelector(".card-list");
        const tile = [...list.querySelectorAll(".task-card")].find((node) => node.textContent.includes(text));
        if (!tile) return false;
        const [shown, box] = [list.getBoundingClientRect(), tile.getBoundingClientRect()];
        return box.top >= shown.top && box.bottom <= shown.bottom + 1;
      }, title);
    }
    const field = await page.locator(quickAddInput).boundingBox();
    assert.ok(field.y + field.height <= 900, "the field is inside the window");
    assert.equal(await focusedClass(page), "quick-add-input");
    assert.equal(await page.textContent(".list-count"), "152");
  });
});

describe("templates", () => {
  const templateCard = {
    id: "",
    title: "Crash report",
    description: "What happened",
    priority: "p1",
    checklist: [
      { id: "check_t1", text: "Reproduce", done: true },
      { id: "check_t2", text: "Attach log", done: false },
    ],
    attachments: [{ id: "attachment_t", label: "Old shot", url: "https://example.com/a.png" }],
  };

  function templateBoard() {
    return planningBoard({
      lists: [{ id: "list_todo", name: "Todo", cards: [makeCard(7, { id: "card_source", title: "Source card" })] }],
      cardTemplates: [
        { id: "template_crash", name: "Crash", card: templateCard },
        { id: "template_untitled", name: "Untitled", card: { title: "" } },
        { id: "template_long", name: "Too long", card: { title: "x".repeat(161) } },
      ],
    });
  }

  test("with templates, the full form offers the chooser; closing it creates nothing", async () => {
    const { page } = app;
    await seedWorkspace(app, workspaceOf([templateBoard()]));
    await openFullForm(page);
    await page.waitForSelector("#templateChooserDialog[open]");
    const chooser = await page.evaluate(() => ({
      title: document.getElementById("templateChooserTitle").textContent,
      intro: document.getElementById("templateChooserIntro").textContent,
      choices: [...document.querySelectorAll(".template-choice")].map((choice) =>
        [...choice.children].map((part) => part.textContent),
      ),
    }));
    await page.waitForFunction(() => document.activeElement?.dataset.templateChoice === "blank");
    assert.deepEqual(chooser, {
      title: "Create a card",
      intro: "Start blank or reuse one of this board's templates.",
      choices: [
        ["Blank card", "Start with an empty card"],
        ["Crash", "Crash report"],
        ["Untitled", "Reusable card"],
        ["Too long", "x".repeat(161)],
      ],
    });
    for (const close of [
      () => page.keyboard.press("Escape"),
      () => page.click("#templateChooserDialog .icon-button"),
      () => page.mouse.click(5, 5),
    ]) {
      if (!(await page.locator("#templateChooserDialog[open]").count())) await openFullForm(page);
      await close();
      await page.waitForSelector("#templateChooserDialog:not([open])", { state: "attached" });
    }
    await page.waitForFunction(() => document.activeElement?.textContent === "Full form");
    assert.deepEqual(await visibleTitles(page), ["Source card"]);

    await openFullForm(page);
    await page.click('[data-template-choice="blank"]');
    assert.deepEqual(await textDialog(page), ["Create a card", "Card name", "Create card"]);
    await page.keyboard.press("Escape");
  });

  test("a card from a template: unticked checklist with new ids, no attachments, the active release, opened", async () => {
    const { page } = app;
    await openFullForm(page);
    await page.click('[data-template-choice="template_crash"]');
    assert.equal(await toastText(page), "Card created from template");
    // The new card opens in the editor; closing it leaves the focus on its tile.
    await page.waitForSelector("#cardDialog[open]");
    assert.equal(await page.inputValue("#cardTitleInput"), "Crash report");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => document.activeElement?.textContent?.includes("Crash report"));
    const stored = await storedAfterReload(page);
    const card = stored.boards[0].lists[0].cards[1];
    assert.equal(card.title, "Crash report");
    assert.equal(card.priority, "p1");
    assert.equal(card.targetReleaseId, "release_now");
    assert.deepEqual(
      card.checklist.map((item) => [item.text, item.done ?? false]),
      [
        ["Reproduce", false],
        ["Attach log", false],
      ],
    );
    assert.ok(card.checklist.every((item) => /^check_/.test(item.id) && !item.id.startsWith("check_t")));
    assert.equal(card.attachments, undefined, "no attachments are stored");
    assert.deepEqual(
      card.activity.map((entry) => entry.text),
      ["Created from Crash template"],
    );
  });

  test("a template that cannot make a card is refused with its reason, and nothing is added", async () => {
    const { page } = app;
    for (const [choice, message] of [
      ["template_long", "The template “Too long” cannot be used: Title is 161 characters. The limit is 160."],
      ["template_untitled", "The template “Untitled” has no card title."],
    ]) {
      await openFullForm(page);
      await page.click(`[data-template-choice="${choice}"]`);
      assert.equal(await toastText(page), message);
    }
    assert.deepEqual(await visibleTitles(page), ["Source card", "Crash report"]);
  });

  test("Save as template keeps the card's reusable fields under the name given", async () => {
    const { page } = app;
    await page.locator(".task-card", { hasText: "Source card" }).click({ button: "right" });
    await page.locator("#cardContextMenu button", { hasText: "Save as template" }).click();
    assert.deepEqual(await textDialog(page), ["Save card as template", "Template name", "Save template"]);
    assert.equal(await page.inputValue("#textDialogInput"), "Source card");
    await answerText(page, "From source");
    assert.equal(await toastText(page), "Card template saved");
    const templates = (await storedAfterReload(page)).boards[0].cardTemplates;
    const saved = templates.find((template) => template.name === "From source");
    assert.equal(saved.card.title, "Source card");
    assert.equal(saved.card.id, "");
    assert.deepEqual(saved.card.comments ?? [], []);
    await openFullForm(page);
    assert.equal(await page.locator('.template-choice:has-text("From source")').count(), 1);
    await page.keyboard.press("Escape");
    assert.deepEqual(app.pageErrors, []);
  });
});
