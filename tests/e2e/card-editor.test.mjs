// The card editor in Chromium: every field saved and read back after a reload, the checks a
// save runs and what they keep, the draft-only sections (checklist, custom fields, cover), the
// move to a finished stage through the changelog prompt, keyboard-only use, closing with and
// without changes, the actions in sight at low window heights, and text and addresses that
// must stay inert.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { injectStorageFaults, reloadApp } from "./support/storage.mjs";
import { gradientPng, makeCard, seedWorkspace, toastText, waitForStored, workspaceOf } from "./board-fixtures.mjs";
import { cardIn, tile } from "./support/moves.mjs";

const RELEASES = [
  { id: "release_old", version: "1.0.0", status: "published", createdAt: "2026-01-01T00:00:00.000Z" },
  { id: "release_new", version: "1.1.0", status: "draft", createdAt: "2026-05-01T00:00:00.000Z" },
];
const IMAGE = gradientPng(8, 6, [200, 40, 40], [40, 40, 200]);

function card(id, title, extra = {}) {
  return makeCard(1, { id, title, label: "", priority: "", dueDate: "", checklist: [], comments: [], ...extra });
}

function editorWorkspace() {
  return workspaceOf([
    {
      id: "board_editor",
      name: "Editor",
      lists: [
        {
          id: "list_todo",
          name: "Todo",
          cards: [
            card("card_plain", "Plain task", {
              checklist: [
                { id: "check_1", text: "First", done: true },
                { id: "check_2", text: "Second", done: false },
              ],
              customFields: { field_done: true, field_votes: 4 },
            }),
            card("card_covers", "Covered task", {
              attachments: [
                { id: "attachment_a", label: "Shot A", url: IMAGE, isImage: true },
                { id: "attachment_b", label: "Shot B", url: IMAGE, isImage: true },
              ],
              coverAttachmentId: "attachment_b",
            }),
          ],
        },
        { id: "list_doing", name: "Doing", cards: [] },
      ],
      triage: [
        {
          id: "clean",
          name: "Clean Bugs",
          accent: "green",
          showOnMainBoard: true,
          cards: [
            card("triage_bug", "Crash on load", { changeType: "ignore" }),
            card("triage_dupe", "Same crash", { linkedCards: [{ cardId: "triage_bug", type: "duplicate_of" }] }),
          ],
        },
        { id: "resolved", name: "Resolved", accent: "green", showOnMainBoard: true, cards: [] },
      ],
      suggestions: [],
      releases: RELEASES,
      activeReleaseId: "release_new",
      customFieldDefinitions: [
        { id: "field_done", name: "Verified", type: "checkbox", options: [] },
        { id: "field_votes", name: "Votes", type: "number", options: [] },
        { id: "field_os", name: "Platform", type: "select", options: ["Windows", "Linux"] },
        { id: "field_note", name: "Note", type: "text", options: [] },
        { id: "field_when", name: "Seen on", type: "date", options: [] },
      ],
    },
  ]);
}

let app;
before(async () => {
  app = await launchApp();
});
after(async () => {
  await app.close();
});

const dialogOpen = (page) => page.locator("#cardDialog[open]").count().then(Boolean);
const storedCard = (workspace, containerId, cardId) => cardIn(workspace, containerId, cardId);

async function openEditor(page, cardId) {
  // On the title: a click on a cover opens the image viewer instead.
  await tile(page, cardId).locator(".card-title").click();
  await page.waitForSelector("#cardDialog[open]");
}

async function reset() {
  await seedWorkspace(app, editorWorkspace());
  await app.page.waitForSelector(".task-card");
}

describe("editing and saving", () => {
  test("every field is saved and shows again after a reload", async () => {
    const { page } = app;
    await reset();
    await openEditor(page, "triage_bug");
    assert.equal(await page.evaluate(() => document.activeElement.id), "cardDialog", "the dialog takes the focus");
    assert.equal(await page.textContent("#cardLocation"), "in Clean Bugs");
    assert.equal(await page.textContent("#cardStageLabel"), "Workflow stage");
    assert.deepEqual(await page.$$eval("#cardReleaseInput option", (nodes) => nodes.map((node) => node.textContent)), [
      "Unscheduled",
      "1.1.0 · Upcoming",
      "1.0.0 · Published",
    ]);
    const texts = {
      "#cardTitleInput": "Crash on load of big saves",
      "#cardDescriptionInput": "Happens with 40 mods",
      "#cardReporterInput": "player#1",
      "#cardVersionInput": "2.4.1",
      "#cardEnvironmentInput": "Server",
      "#cardSourceUrlInput": "example.com/report/1",
      "#cardReproductionInput": "1. Load\n2. Crash",
      "#cardExpectedInput": "It loads",
      "#cardActualInput": "It crashes",
    };
    for (const [selector, value] of Object.entries(texts)) await page.fill(selector, value);
    await page.fill("#cardDueDateInput", "2026-09-30");
    await page.selectOption("#cardLabelInput", "red");
    await page.selectOption("#cardPriorityInput", "p1");
    await page.selectOption("#cardReleaseInput", "release_old");
    await page.selectOption("#cardChangeTypeInput", "fixed");
    await page.uncheck("#cardCustomField-field_done");
    await page.fill("#cardCustomField-field_votes", "12");
    await page.selectOption("#cardCustomField-field_os", "Linux");
    await page.fill("#cardCustomField-field_note", "Modded");
    await page.fill("#cardCustomField-field_when", "2026-08-01");
    await page.fill("#cardChecklistNewInput", "Write a test");
    await page.keyboard.press("Enter");
    assert.equal(await page.evaluate(() => document.activeElement.id), "cardChecklistNewInput");
    await page.fill("#cardAttachmentLabelInput", "Log");
    await page.fill("#cardAttachmentUrlInput", "https://example.com/log.txt");
    await page.click("#cardAttachmentAddButton");
    await page.selectOption("#cardLinkTargetInput", "card_plain");
    await page.selectOption("#cardLinkTypeInput", "blocks");
    await page.click("#cardLinkAddButton");
    await page.click("#cardSaveButton");
    // The new target release is not the one the view shows, so the toast says where the card went.
    assert.equal(await toastText(page), "Card saved · now in release 1.0.0, hidden by the release filter");
    assert.equal(await dialogOpen(page), false);

    const stored = await waitForStored(page, (w) => storedCard(w, "clean", "triage_bug")?.priority === "p1");
    const saved = storedCard(stored, "clean", "triage_bug");
    assert.equal(
      saved.activity.at(-1).text,
      "Updated title, description, priority, due date, label, report details, bug details, checklist, " +
        "attachments, linked cards, custom fields, target release, changelog category",
    );
    assert.deepEqual(saved.customFields, {
      field_votes: 12,
      field_os: "Linux",
      field_note: "Modded",
      field_when: "2026-08-01",
    });
    assert.equal(saved.sourceUrl, "https://example.com/report/1");

    await reloadApp(page);
    // Planned for another release, the card has left the board's release view: the palette
    // still finds it.
    await page.keyboard.press("Control+k");
    await page.fill("#commandPaletteInput", "Crash on load of big saves");
    await page.keyboard.press("Enter");
    await page.waitForSelector("#cardDialog[open]");
    for (const [selector, value] of Object.entries(texts)) {
      const expected = selector === "#cardSourceUrlInput" ? "https://example.com/report/1" : value;
      assert.equal(await page.inputValue(selector), expected, selector);
    }
    assert.equal(await page.inputValue("#cardDueDateInput"), "2026-09-30");
    assert.equal(await page.inputValue("#cardLabelInput"), "red");
    assert.equal(await page.inputValue("#cardPriorityInput"), "p1");
    assert.equal(await page.inputValue("#cardReleaseInput"), "release_old");
    assert.equal(await page.inputValue("#cardChangeTypeInput"), "fixed");
    assert.equal(await page.isChecked("#cardCustomField-field_done"), false);
    assert.equal(await page.inputValue("#cardCustomField-field_votes"), "12");
    assert.equal(await page.textContent("#cardChecklistProgress"), "0%");
    assert.deepEqual(
      await page.$$eval("#cardLinkedList .linked-card", (rows) => rows.map((row) => row.textContent)),
      ["BlocksPlain task×", "Possible duplicateSame crash"],
      "the own link has a remove button, the reverse duplicate row has none",
    );
    assert.equal(await page.textContent("#cardAttachmentList .attachment-label"), "Log");

    // A second save without a change adds no activity entry.
    await page.click("#cardSaveButton");
    assert.equal(await toastText(page), "Card saved");
    const again = await waitForStored(page, () => true);
    assert.equal(storedCard(again, "clean", "triage_bug").activity.length, saved.activity.length);
    assert.deepEqual(app.pageErrors, []);
  });

  test("checks keep the dialog open with the draft intact, each message where it belongs", async () => {
    const { page } = app;
    await reset();
    await openEditor(page, "card_plain");
    await page.fill("#cardChecklistNewInput", "Kept in the draft");
    await page.click("#cardChecklistAddButton");
    // The title field takes 160 characters, as the create dialog does; a longer title sent anyway
    // is refused by the check.
    assert.equal(await page.getAttribute("#cardTitleInput", "maxlength"), "160");
    const cases = [
      {
        field: "#cardTitleInput",
        value: "x".repeat(161),
        message: "Title is 161 characters. The limit is 160.",
        sent: true,
      },
      {
        field: "#cardDescriptionInput",
        value: "x".repeat(12001),
        message: "Description is 12,001 characters. The limit is 12,000.",
      },
    ];
    for (const { field, value, message, sent } of cases) {
      if (sent) await page.$eval(field, (input, text) => (input.value = text), value);
      else await page.fill(field, value);
      await page.click("#cardSaveButton");
      assert.equal(await toastText(page), message);
      assert.equal(await page.textContent(`${field}Error`), message);
      assert.ok(await dialogOpen(page));
      assert.equal(await page.inputValue(field), value);
      assert.equal(await page.evaluate(() => document.activeElement.id), "cardTitleInput");
      await page.fill(field, field === "#cardTitleInput" ? "Plain task" : "");
    }
    await page.fill("#cardTitleInput", "   ");
    await page.click("#cardSaveButton");
    assert.ok(await dialogOpen(page), "an empty title is refused");
    assert.equal(await page.locator(".checklist-text").count(), 3, "the draft's checklist is intact");
    await page.fill("#cardTitleInput", "Plain task");
    await page.click("#cardSaveButton");
    assert.equal(await toastText(page), "Card saved");
    const stored = await waitForStored(page, (w) => storedCard(w, "list_todo", "card_plain").checklist.length === 3);
    assert.equal(storedCard(stored, "list_todo", "card_plain").description ?? "", "");
  });

  test("triage fields: an invalid source address shows its message and saves nothing", async () => {
    const { page } = app;
    await reset();
    await openEditor(page, "triage_bug");
    for (const address of ["javascript:alert(1)", "file:///etc/passwd", "data:text/html,hi"]) {
      await page.fill("#cardSourceUrlInput", address);
      await page.click("#cardSaveButton");
      assert.equal(await page.textContent("#cardSourceUrlInputError"), "Enter a valid http or https web address.");
      assert.ok(await dialogOpen(page));
    }
    await page.keyboard.press("Escape");
    await page.waitForSelector("#actionConfirmDialog[open]");
    await page.click("#actionConfirmSubmit");
    assert.equal(await dialogOpen(page), false);
    await page.waitForFunction(() => document.activeElement?.dataset.cardId === "triage_bug");
  });
});

describe("the draft-only sections", () => {
  test("a cleared checklist item is dropped; an unticked checkbox field loses its value", async () => {
    const { page } = app;
    await reset();
    await openEditor(page, "card_plain");
    assert.equal(await page.textContent("#cardChecklistProgress"), "50%");
    await page.locator(".checklist-text").first().fill("   ");
    await page.uncheck("#cardCustomField-field_done");
    await page.click("#cardSaveButton");
    const stored = await waitForStored(page, (w) => storedCard(w, "list_todo", "card_plain").checklist.length === 1);
    const saved = storedCard(stored, "list_todo", "card_plain");
    assert.deepEqual(
      saved.checklist.map((item) => item.text),
      ["Second"],
    );
    assert.deepEqual(saved.customFields, { field_votes: 4 });
  });

  test("removing the chosen cover falls back to the first image; ✓ Card cover on it sets none", async () => {
    const { page } = app;
    await reset();
    await openEditor(page, "card_covers");
    const coverButtons = () =>
      page.$$eval("#cardAttachmentList .attachment-row .button", (nodes) => nodes.map((node) => node.textContent));
    assert.deepEqual(await coverButtons(), ["Use as cover", "✓ Card cover"]);
    await page.locator('#cardAttachmentList [aria-label="Remove attachment"]').nth(1).click();
    assert.deepEqual(await coverButtons(), ["✓ Card cover"]);
    await page.click("#cardAttachmentList .attachment-row .button");
    assert.deepEqual(await coverButtons(), ["Use as cover"]);
    await page.click("#cardSaveButton");
    const stored = await waitForStored(
      page,
      (w) => storedCard(w, "list_todo", "card_covers").coverAttachmentId === false,
    );
    assert.equal(storedCard(stored, "list_todo", "card_covers").attachments.length, 1);
    assert.equal(await tile(page, "card_covers").locator(".card-cover").count(), 0);
  });

  test("cover addresses and links of other kinds never become links or covers", async () => {
    const { page } = app;
    await reset();
    await openEditor(page, "card_plain");
    await page.click("#cardCoverButton");
    assert.equal(await page.textContent("#cardCoverButton"), "Close cover options");
    assert.equal(await page.evaluate(() => document.activeElement.id), "cardCoverUrlInput");
    for (const address of ["javascript:alert(1)", "data:image/png;base64,AAAA", "file:///tmp/a.png"]) {
      await page.fill("#cardCoverUrlInput", address);
      await page.keyboard.press("Enter");
      assert.equal(await page.textContent("#cardCoverUrlInputError"), "Enter a valid http or https image address.");
      await page.fill("#cardAttachmentUrlInput", address);
      await page.click("#cardAttachmentAddButton");
      assert.equal(await page.textContent("#cardAttachmentUrlInputError"), "Enter a valid http or https web address.");
    }
    assert.equal(await page.textContent("#cardAttachmentList"), "No links or attachments yet.");
    // Without a cloud project there is no private storage to keep a file in, so no such button.
    assert.equal(await page.isVisible("#cardCoverFileButton"), false);
  });
});

describe("moves and keyboard", () => {
  test("a move to Resolved of an Ignored card saves the edits, then asks, and moves only on confirm", async () => {
    const { page } = app;
    await reset();
    await openEditor(page, "triage_bug");
    await page.fill("#cardDescriptionInput", "Edited before the move");
    await page.selectOption("#cardStageInput", "resolved");
    await page.click("#cardSaveButton");
    assert.equal(await toastText(page), "Card saved; choose its changelog category");
    await page.waitForSelector("#completedCategoryDialog[open]");
    let stored = await waitForStored(
      page,
      (w) => storedCard(w, "clean", "triage_bug")?.description === "Edited before the move",
    );
    assert.ok(storedCard(stored, "clean", "triage_bug"), "not moved before the answer");
    await page.click("#completedCategoryCancel");
    stored = await waitForStored(page, () => true);
    assert.ok(storedCard(stored, "clean", "triage_bug"), "a cancelled prompt leaves the card where it was");

    await openEditor(page, "triage_bug");
    await page.selectOption("#cardStageInput", "resolved");
    await page.click("#cardSaveButton");
    await page.waitForSelector("#completedCategoryDialog[open]");
    await page.selectOption("#completedCategorySelect", "fixed");
    await page.click("#completedCategoryConfirm");
    stored = await waitForStored(page, (w) => Boolean(storedCard(w, "resolved", "triage_bug")));
    assert.equal(storedCard(stored, "resolved", "triage_bug").changeType, "fixed");
    assert.ok(storedCard(stored, "noise", "triage_dupe"), "the duplicate is settled into Duplicate / Noise");
  });

  test("a card of a category moves at once; its activity names the stage", async () => {
    const { page } = app;
    await reset();
    await openEditor(page, "triage_bug");
    await page.selectOption("#cardChangeTypeInput", "fixed");
    await page.selectOption("#cardStageInput", "resolved");
    await page.click("#cardSaveButton");
    assert.equal(await toastText(page), "Card saved");
    const stored = await waitForStored(page, (w) => Boolean(storedCard(w, "resolved", "triage_bug")));
    assert.equal(
      storedCard(stored, "resolved", "triage_bug").activity.at(-1).text,
      "Updated changelog category, stage to Resolved",
    );
  });

  test("keyboard only: open a card, change its priority and due date, save, land on its tile", async () => {
    const { page } = app;
    await reset();
    await tile(page, "card_plain").focus();
    await page.keyboard.press("Enter");
    await page.waitForSelector("#cardDialog[open]");
    // Tab walks from the dialog to the title, then through the description to the grid.
    const tabTo = async (id) => {
      for (let step = 0; step < 40; step += 1) {
        await page.keyboard.press("Tab");
        if ((await page.evaluate(() => document.activeElement.id)) === id) return;
      }
      throw new Error(`Tab never reached ${id}`);
    };
    await tabTo("cardDueDateInput");
    await page.keyboard.type("09302026");
    await tabTo("cardPriorityInput");
    await page.keyboard.press("ArrowDown");
    await tabTo("cardSaveButton");
    await page.keyboard.press("Enter");
    assert.equal(await toastText(page), "Card saved");
    await page.waitForFunction(() => document.activeElement?.dataset.cardId === "card_plain");
    const stored = await waitForStored(page, (w) => storedCard(w, "list_todo", "card_plain").priority === "p0");
    assert.equal(storedCard(stored, "list_todo", "card_plain").dueDate, "2026-09-30");
  });

  test("Tab stays inside the dialog", async () => {
    const { page } = app;
    await reset();
    await openEditor(page, "card_plain");
    for (let step = 0; step < 80; step += 1) {
      await page.keyboard.press(step % 2 ? "Tab" : "Shift+Tab");
      assert.ok(await page.evaluate(() => document.getElementById("cardDialog").contains(document.activeElement)));
    }
  });
});

describe("closing with changes", () => {
  const questionOpen = (page) => page.locator("#actionConfirmDialog[open]").count().then(Boolean);
  const focusedId = (page) => page.evaluate(() => document.activeElement?.id);

  async function expectQuestion(page) {
    await page.waitForSelector("#actionConfirmDialog[open]");
    await page.waitForFunction(() => document.activeElement?.id === "actionConfirmCancel");
    assert.deepEqual(
      await page.evaluate(() =>
        ["actionConfirmTitle", "actionConfirmWarning", "actionConfirmCancel", "actionConfirmSubmit"].map(
          (id) => document.getElementById(id).textContent,
        ),
      ),
      ["Discard changes?", "Your changes to “Crash on load” have not been saved.", "Keep editing", "Discard"],
    );
  }

  // Every control of a bug report's editor, each changed on its own.
  const EDITS = [
    ...[
      "#cardTitleInput",
      "#cardDescriptionInput",
      "#cardReporterInput",
      "#cardVersionInput",
      "#cardEnvironmentInput",
      "#cardSourceUrlInput",
      "#cardReproductionInput",
      "#cardExpectedInput",
      "#cardActualInput",
      "#cardCustomField-field_votes",
      "#cardCustomField-field_note",
      // Typed into an add field and not added yet.
      "#cardChecklistNewInput",
      "#cardAttachmentUrlInput",
    ].map((selector) => [selector, (page) => page.fill(selector, selector.endsWith("votes") ? "7" : "changed")]),
    ["#cardDueDateInput", (page) => page.fill("#cardDueDateInput", "2026-10-01")],
    ["#cardCustomField-field_when", (page) => page.fill("#cardCustomField-field_when", "2026-10-01")],
    ...[
      ["#cardLabelInput", "green"],
      ["#cardPriorityInput", "p0"],
      ["#cardReleaseInput", "release_old"],
      ["#cardChangeTypeInput", "added"],
      ["#cardStageInput", "resolved"],
      ["#cardCustomField-field_os", "Windows"],
    ].map(([selector, value]) => [selector, (page) => page.selectOption(selector, value)]),
    ["a ticked checkbox field", (page) => page.check("#cardCustomField-field_done")],
    [
      "a checklist item added",
      async (page) => {
        await page.fill("#cardChecklistNewInput", "New step");
        await page.click("#cardChecklistAddButton");
      },
    ],
    [
      "a link added",
      async (page) => {
        await page.fill("#cardAttachmentUrlInput", "https://example.com/log");
        await page.click("#cardAttachmentAddButton");
      },
    ],
    [
      "a linked card added",
      async (page) => {
        await page.selectOption("#cardLinkTargetInput", "card_plain");
        await page.click("#cardLinkAddButton");
      },
    ],
    [
      "a cover added",
      async (page) => {
        await page.click("#cardCoverButton");
        await page.fill("#cardCoverUrlInput", "https://example.com/cover.png");
        await page.keyboard.press("Enter");
      },
    ],
    [
      "the duplicate's reverse link is kept, its own link removed",
      (page) => page.click("#cardLinkedList [aria-label='Remove link']"),
    ],
  ];

  test("every edit, then Escape: the question; Escape keeps editing, Discard closes and keeps the card", async () => {
    const { page } = app;
    await reset();
    const before = storedCard(await waitForStored(page, () => true), "clean", "triage_bug");
    for (const [name, edit] of EDITS) {
      const cardId = name.includes("reverse link") ? "triage_dupe" : "triage_bug";
      await openEditor(page, cardId);
      await edit(page);
      await page.keyboard.press("Escape");
      if (cardId === "triage_bug") await expectQuestion(page);
      else await page.waitForSelector("#actionConfirmDialog[open]");
      // Escape in the question means keep editing.
      await page.keyboard.press("Escape");
      await page.waitForSelector("#actionConfirmDialog:not([open])", { state: "attached" });
      assert.ok(await dialogOpen(page), `${name}: still editing`);
      assert.ok(
        await page.evaluate(() => document.getElementById("cardDialog").contains(document.activeElement)),
        `${name}: the focus is back in the editor`,
      );
      await page.keyboard.press("Escape");
      await page.waitForSelector("#actionConfirmDialog[open]");
      await page.click("#actionConfirmSubmit");
      await page.waitForSelector("#cardDialog:not([open])", { state: "attached" });
      await page.waitForFunction((id) => document.activeElement?.dataset.cardId === id, cardId);
    }
    const after = storedCard(await waitForStored(page, () => true), "clean", "triage_bug");
    assert.deepEqual(after, before, "nothing was saved");
    assert.deepEqual(app.pageErrors, []);
  });

  test("Keep editing keeps the draft and the focus where it was; each way out asks; the kept draft saves", async () => {
    const { page } = app;
    await reset();
    await openEditor(page, "triage_bug");
    await page.fill("#cardDescriptionInput", "Half written");
    await page.fill("#cardChecklistNewInput", "Check the log");
    await page.click("#cardChecklistAddButton");
    await page.focus("#cardDescriptionInput");
    await page.keyboard.press("Escape");
    await expectQuestion(page);
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.activeElement?.id === "cardDescriptionInput");
    assert.equal(await page.inputValue("#cardDescriptionInput"), "Half written");
    assert.equal(await page.inputValue("#cardChecklist .checklist-text"), "Check the log");

    const ways = [
      ["×", () => page.click("#cardDialogClose"), "cardDialogClose"],
      ["Cancel", () => page.click("#cardCancelButton"), "cardCancelButton"],
      ["the backdrop", () => page.mouse.click(4, 4), "cardDialog"],
    ];
    for (const [name, leave, focusAfter] of ways) {
      await leave();
      await expectQuestion(page);
      await page.click("#actionConfirmCancel");
      await page.waitForFunction((id) => document.activeElement?.id === id, focusAfter);
      assert.ok(await dialogOpen(page), name);
      assert.equal(await page.inputValue("#cardDescriptionInput"), "Half written", name);
    }
    await page.click("#cardSaveButton");
    assert.equal(await toastText(page), "Card saved");
    const stored = await waitForStored(
      page,
      (w) => storedCard(w, "clean", "triage_bug")?.description === "Half written",
    );
    assert.deepEqual(
      storedCard(stored, "clean", "triage_bug").checklist.map((item) => item.text),
      ["Check the log"],
    );
  });

  test("an unchanged draft closes at once in every way, also after an edit was undone by hand", async () => {
    const { page } = app;
    await reset();
    const ways = [
      ["Escape", () => page.keyboard.press("Escape")],
      ["×", () => page.click("#cardDialogClose")],
      ["Cancel", () => page.click("#cardCancelButton")],
      ["the backdrop", () => page.mouse.click(4, 4)],
    ];
    for (const [name, leave] of ways) {
      for (const undoneByHand of [false, true]) {
        await openEditor(page, "card_plain");
        if (undoneByHand) {
          await page.fill("#cardTitleInput", "Something else");
          await page.locator(".checklist-item input[type=checkbox]").first().uncheck();
          await page.fill("#cardTitleInput", "Plain task");
          await page.locator(".checklist-item input[type=checkbox]").first().check();
        }
        await leave();
        await page.waitForSelector("#cardDialog:not([open])", { state: "attached" });
        assert.equal(await questionOpen(page), false, `${name}${undoneByHand ? " after undoing by hand" : ""}`);
        await page.waitForFunction(() => document.activeElement?.dataset.cardId === "card_plain");
      }
    }
  });

  test("Duplicate and a linked card's row ask too; keeping the draft duplicates and opens nothing", async () => {
    const { page } = app;
    await reset();
    await openEditor(page, "triage_bug");
    await page.fill("#cardTitleInput", "Unsaved title");
    await page.click("#cardDuplicateButton");
    await expectQuestion(page);
    await page.click("#actionConfirmCancel");
    assert.ok(await dialogOpen(page));
    await page.click("#cardDuplicateButton");
    await page.click("#actionConfirmSubmit");
    assert.equal(await toastText(page), "Card duplicated");
    const stored = await waitForStored(page, (w) => JSON.stringify(w).includes("Crash on load copy"));
    assert.ok(!JSON.stringify(stored).includes("Unsaved title"), "the copy is of the stored card");

    await openEditor(page, "triage_dupe");
    await page.fill("#cardDescriptionInput", "Unsaved note");
    await page.click("#cardLinkedList .linked-card-open");
    await page.waitForSelector("#actionConfirmDialog[open]");
    await page.click("#actionConfirmCancel");
    assert.equal(await page.inputValue("#cardTitleInput"), "Same crash");
    await page.click("#cardLinkedList .linked-card-open");
    await page.click("#actionConfirmSubmit");
    await page.waitForFunction(() => document.getElementById("cardTitleInput").value === "Crash on load");
    assert.ok(await dialogOpen(page));
    assert.equal(await focusedId(page), "cardDialog");
    await page.keyboard.press("Escape");
  });
});

describe("the actions in sight", () => {
  for (const [width, height] of [
    [1024, 700],
    [1440, 600],
  ]) {
    test(`${width}×${height}: Save changes shows without scrolling, and stays while the dialog scrolls`, async () => {
      const { page } = app;
      const workspace = editorWorkspace();
      Object.assign(workspace.boards[0].triage[0].cards[0], {
        description: Array.from({ length: 80 }, (_, line) => `Line ${line + 1} of the log`).join("\n"),
        checklist: Array.from({ length: 40 }, (_, item) => ({
          id: `check_${item}`,
          text: `Step ${item + 1}`,
          done: false,
        })),
      });
      await page.setViewportSize({ width, height });
      try {
        await seedWorkspace(app, workspace);
        await openEditor(page, "triage_bug");
        const saveButtonShown = () =>
          page.evaluate(() => {
            const button = document.getElementById("cardSaveButton");
            const box = button.getBoundingClientRect();
            const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
            return box.top >= 0 && box.bottom <= innerHeight && button.contains(hit);
          });
        assert.equal(await page.evaluate(() => document.getElementById("cardDialog").scrollTop), 0);
        assert.ok(
          await page.evaluate(() => {
            const dialog = document.getElementById("cardDialog");
            return dialog.scrollHeight > dialog.clientHeight;
          }),
          "the card is longer than the window",
        );
        assert.ok(await saveButtonShown(), "shown on opening");
        await page.evaluate(() => {
          document.getElementById("cardDialog").scrollTop = 900;
        });
        assert.ok(await saveButtonShown(), "shown halfway down");
        await page.keyboard.press("Escape");
      } finally {
        await page.setViewportSize({ width: 1440, height: 900 });
      }
    });
  }
});

describe("bad input", () => {
  test("markup in every text field stays text in the tile, the editor and the activity", async () => {
    const { page } = app;
    const markup = '<img src=x onerror="window.hacked=1"><b>bold</b><script>window.hacked=2</script>';
    const workspace = editorWorkspace();
    workspace.boards[0].triage[0].cards[0].activity = [
      { id: "activity_markup", text: markup, createdAt: "2026-08-01T10:00:00.000Z" },
    ];
    await seedWorkspace(app, workspace);
    await openEditor(page, "triage_bug");
    const fields = [
      "#cardTitleInput",
      "#cardDescriptionInput",
      "#cardReporterInput",
      "#cardVersionInput",
      "#cardEnvironmentInput",
      "#cardReproductionInput",
      "#cardExpectedInput",
      "#cardActualInput",
    ];
    for (const field of fields) await page.fill(field, markup);
    await page.fill("#cardChecklistNewInput", markup);
    await page.click("#cardChecklistAddButton");
    await page.fill("#cardAttachmentLabelInput", markup);
    await page.fill("#cardAttachmentUrlInput", "https://example.com/shot");
    await page.click("#cardAttachmentAddButton");
    await page.click("#cardSaveButton");
    await page.waitForFunction(
      (text) => document.querySelector('[data-card-id="triage_bug"] .card-title')?.textContent === text,
      markup,
    );
    await openEditor(page, "triage_bug");
    await page.click("#cardActivity summary");
    for (const field of fields) assert.equal(await page.inputValue(field), markup, field);
    assert.equal(await page.inputValue("#cardChecklist input:not([type=checkbox])"), markup);
    assert.equal(await page.textContent("#cardAttachmentList .attachment-label"), markup);
    assert.deepEqual(
      await page.$$eval("#cardActivityList .activity-text", (nodes) => nodes.map((n) => n.textContent)),
      ["Updated title, description, report details, bug details, checklist, attachments", markup],
    );
    assert.equal(await page.locator("b, script:not([src]), img[src='x']").count(), 0);
    assert.equal(await page.evaluate(() => window.hacked), undefined);
    await page.keyboard.press("Escape");
  });

  test("stored addresses of other kinds never become links, previews or covers", async () => {
    const { page } = app;
    const workspace = editorWorkspace();
    workspace.boards[0].lists[0].cards[0].attachments = [
      { id: "attachment_js", label: "Script", url: "javascript:window.hacked=1", isImage: true },
      { id: "attachment_file", label: "Local file", url: "file:///etc/passwd", isImage: true },
      { id: "attachment_html", label: "Page", url: "data:text/html,<script>window.hacked=1</script>", isImage: true },
      { id: "attachment_svg", label: "Drawing", url: "data:image/svg+xml,<svg onload='window.hacked=1'/>" },
    ];
    workspace.boards[0].lists[0].cards[0].sourceUrl = "javascript:window.hacked=1";
    await seedWorkspace(app, workspace);
    await page.waitForSelector(".task-card");
    assert.equal(await tile(page, "card_plain").locator(".card-cover").count(), 0);
    await openEditor(page, "card_plain");
    assert.deepEqual(
      await page.$$eval("#cardAttachmentList .attachment-label", (nodes) => nodes.map((node) => node.tagName)),
      ["SPAN", "SPAN", "SPAN", "SPAN"],
    );
    assert.equal(await page.locator("#cardAttachmentList img, #cardAttachmentList a").count(), 0);
    assert.equal(await page.isHidden("#cardOpenSourceButton"), true);
    // The inline image of the other card is the one kind of data address that is shown.
    await page.keyboard.press("Escape");
    assert.match(
      await tile(page, "card_covers").locator(".card-cover img").getAttribute("src"),
      /^data:image\/png;base64,/,
    );
    assert.equal(await page.evaluate(() => window.hacked), undefined);
  });

  // Last in the file: they turn on the page's test hooks for the rest of this browser profile.
  // The card leaves the way a cloud refresh or another tab would take it away: the workspace
  // changes under the open editor, with or without a redraw before Save.
  const LEAVINGS = [
    ["deleted, then Save", "delete", false],
    ["deleted, then a redraw", "delete", true],
    ["its board switched, then a redraw", "switch", true],
    ["its board switched, then Save", "switch", false],
  ];
  for (const [name, leave, redraw] of LEAVINGS) {
    test(`a card ${name}: the draft is saved nowhere and the editor closes with a message`, async () => {
      const { page } = app;
      await injectStorageFaults(page);
      const workspace = editorWorkspace();
      workspace.boards.push({
        ...workspace.boards[0],
        id: "board_other",
        name: "Other",
        lists: [{ id: "list_other", name: "Other", cards: [card("card_other", "Other task")] }],
        triage: [],
      });
      await seedWorkspace(app, workspace);
      await openEditor(page, "card_plain");
      await page.fill("#cardTitleInput", "Written nowhere");
      await page.evaluate(
        ([leave, redraw]) => {
          const api = globalThis.__tambryStorageFaults.api;
          if (leave === "delete") api.state.boards[0].lists[0].cards.splice(0, 1);
          else api.state.activeBoardId = "board_other";
          if (redraw) api.render();
        },
        [leave, redraw],
      );
      if (!redraw) await page.click("#cardSaveButton");
      assert.equal(await toastText(page), "This card is no longer on its board, so the changes were not saved.");
      await page.waitForSelector("#cardDialog:not([open])", { state: "attached" });
      const written = await page.evaluate(() => JSON.stringify(globalThis.__tambryStorageFaults.api.state));
      assert.equal(written.includes("Written nowhere"), false);
    });
  }
});
