// Every visible control of the shell, the board, the menus and the palette does something the
// user can see, or is not there at all. Each state below lists its controls with what choosing
// one must do; a control that is visible but not listed fails the test, so a button that does
// nothing cannot slip in unnoticed.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { makeCard, nextToastText, seedWorkspace, toastText, workspaceOf } from "./board-fixtures.mjs";
import { storedDiagnostics } from "./support/storage.mjs";

function controlsWorkspace() {
  return workspaceOf([
    {
      id: "board_main",
      name: "Main board",
      modUrl: "https://example.com/mod",
      lists: [
        {
          id: "list_todo",
          name: "Todo",
          cards: [makeCard(1, { id: "card_one", title: "First task", priority: "p1" })],
        },
      ],
      triage: [],
      suggestions: [],
      cardTemplates: [
        {
          id: "template_bug",
          name: "Bug report",
          card: { id: "", title: "Crash report", checklist: [{ id: "check_t", text: "Steps", done: true }] },
        },
      ],
      savedViews: [
        {
          id: "view_docs",
          name: "Missing docs",
          text: "",
          label: "",
          priority: "",
          releaseId: "__all__",
          view: "board",
        },
      ],
    },
    { id: "board_other", name: "Other board", lists: [], triage: [], suggestions: [] },
  ]);
}

let app;
before(async () => {
  app = await launchApp();
});
after(async () => {
  await app.close();
});

// A name for every visible, enabled control inside `scope`: its id, else its data attribute,
// else its text.
async function visibleControls(page, scope) {
  return page.$$eval(`${scope} :is(button, input, select, textarea, a[href], [role="option"])`, (nodes) =>
    nodes
      .filter(
        (node) => !node.disabled && node.getClientRects().length && getComputedStyle(node).visibility !== "hidden",
      )
      .filter((node) => !node.closest("[hidden]"))
      .map((node) => {
        if (node.id) return `#${node.id}`;
        for (const key of [
          "view",
          "boardAction",
          "cardAction",
          "themeChoice",
          "boardId",
          "viewId",
          "templateChoice",
          "stageMenu",
          "addItem",
          "counter",
          "cardId",
        ]) {
          if (node.dataset[key] !== undefined) return `${key}:${node.dataset[key]}`;
        }
        return `text:${node.textContent.trim()}`;
      }),
  );
}

const stored = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve) => {
        const request = indexedDB.open("tambry-live-state");
        request.onsuccess = () => {
          const read = request.result.transaction("state").objectStore("state").get("current");
          read.onsuccess = () => {
            resolve(read.result?.data);
            request.result.close();
          };
        };
      }),
  );

async function reset(page) {
  await seedWorkspace(app, controlsWorkspace());
  await page.waitForSelector(".task-card");
}

const isOpen = (page, selector) => page.locator(`${selector}:not([hidden])`).count().then(Boolean);
const dialogOpen = (page, selector) => page.locator(`${selector}[open]`).count().then(Boolean);

async function openBoardTools(page, tab = "templates") {
  if (!(await dialogOpen(page, "#boardSetupDialog"))) {
    await page.click("#boardMenuButton");
    await page.click('[data-board-action="board-tools"]');
  }
  await page.click(`#boardSetupTab-${tab}`);
}

describe("no inert controls", () => {
  test("the shell with a board: each control acts, and the ones without a feature are absent", async () => {
    const { page } = app;
    await reset(page);
    const shellRows = {
      "#homeButton": async () => {
        await page.click("#homeButton");
        assert.equal(await page.locator("#homeButton .brand-logo.flip").count(), 1);
      },
      "#searchInput": async () => {
        await page.fill("#searchInput", "nothing matches");
        await page.waitForFunction(() => !document.querySelector(".task-card"));
        await page.fill("#searchInput", "");
      },
      "#searchHintButton": async () => {
        await page.click("#searchHintButton");
        assert.ok(await dialogOpen(page, "#commandPaletteDialog"));
        await page.keyboard.press("Escape");
      },
      "#syncStatusButton": async () => {
        await page.click("#syncStatusButton");
        assert.ok(await isOpen(page, "#accountPopover"));
        await page.keyboard.press("Escape");
      },
      "#settingsButton": async () => {
        await page.click("#settingsButton");
        assert.ok(await isOpen(page, "#settingsPopover"));
        await page.keyboard.press("Escape");
      },
      "#boardSwitcherButton": async () => {
        await page.click("#boardSwitcherButton");
        assert.ok(await isOpen(page, "#boardPopover"));
        await page.keyboard.press("Escape");
      },
      "view:board": async () => {
        await page.click('.view-tab[data-view="board"]');
        assert.equal(await page.getAttribute('.view-tab[data-view="board"]', "aria-current"), "page");
      },
      "view:releases": async () => {
        await page.click('.view-tab[data-view="releases"]');
        assert.equal(await page.getAttribute('.view-tab[data-view="releases"]', "aria-current"), "page");
        assert.equal(await page.textContent("#mainContent .releases-header h2"), "Releases");
        await page.click('.view-tab[data-view="board"]');
      },
      ...Object.fromEntries(
        [
          ["overview", "#mainContent .work-header h2", "Welcome"],
          ["triage", "#mainContent .workflow-title h2", "Bug intake workflow"],
          ["suggestions", "#mainContent .workflow-title h2", "Suggestion workflow"],
          ["table", "#mainContent #cardTable th", "Card"],
          ["calendar", "#mainContent .calendar-weekday", "Sun"],
        ].map(([view, selector, text]) => [
          `view:${view}`,
          async () => {
            await page.click(`.view-tab[data-view="${view}"]`);
            assert.equal(await page.textContent(selector), text);
            await page.click('.view-tab[data-view="board"]');
          },
        ]),
      ),
      "#activeModLink": async () => {
        assert.equal(await page.getAttribute("#activeModLink", "href"), "https://example.com/mod");
      },
      "#editModLinkButton": async () => {
        await page.click("#editModLinkButton");
        assert.ok(await dialogOpen(page, "#boardDetailsDialog"));
        await page.keyboard.press("Escape");
      },
      "#compactModeToggle": async () => {
        await page.click(".switch:has(#compactModeToggle)");
        assert.equal(await toastText(page), "Compact mode enabled");
        await page.click(".switch:has(#compactModeToggle)");
      },
      "#filterButton": async () => {
        await page.click("#filterButton");
        assert.ok(await isOpen(page, "#filterPopover"));
        await page.keyboard.press("Escape");
      },
      "#boardMenuButton": async () => {
        await page.click("#boardMenuButton");
        assert.ok(await isOpen(page, "#boardMenuPopover"));
        await page.keyboard.press("Escape");
      },
      "viewId:view_docs": async () => {
        await page.click('.saved-view-chip[data-view-id="view_docs"]');
        assert.equal(await toastText(page), "Opened Missing docs");
      },
      "text:×": async () => {
        await page.click(".saved-view-remove");
        assert.equal(await toastText(page), "Saved view deleted");
        assert.deepEqual((await stored(page)).boards[0].savedViews ?? [], []);
      },
      "text:+ Add a card": async () => {
        await page.click(".add-card-button");
        await page.waitForFunction(() => document.activeElement?.classList.contains("quick-add-input"));
        await page.keyboard.press("Escape");
      },
      "text:+ Add a list": async () => {
        await page.click(".add-list-button");
        assert.ok(await dialogOpen(page, "#textDialog"));
        assert.equal(await page.textContent("#textDialogTitle"), "Create a list");
        await page.keyboard.press("Escape");
      },
      "text:•••": async () => {
        await page.click(".list-menu-button");
        assert.equal(await page.locator(".list-menu:not([hidden])").count(), 1);
        await page.keyboard.press("Escape");
      },
    };
    assert.deepEqual(
      (await visibleControls(page, "#appShell")).sort(),
      Object.keys(shellRows).sort(),
      "the shell shows exactly the listed controls: the view tabs, the list's add-card button and menu, add-list",
    );
    for (const [control, check] of Object.entries(shellRows)) await check(control);
    assert.deepEqual(app.pageErrors, []);
  });

  test("the popovers and menus: each entry acts", async () => {
    const { page } = app;
    await reset(page);
    const states = [
      {
        name: "board switcher",
        open: () => page.click("#boardSwitcherButton"),
        scope: "#boardPopover",
        rows: {
          "boardId:board_main": async () => {
            await page.click('#boardList [data-board-id="board_main"]');
            assert.equal(await page.textContent("#activeBoardName"), "Main board");
          },
          "boardId:board_other": async () => {
            await page.click('#boardList [data-board-id="board_other"]');
            assert.equal(await page.textContent("#activeBoardName"), "Other board");
            await page.click("#boardSwitcherButton");
            await page.click('#boardList [data-board-id="board_main"]');
          },
          "#importBoardButton": async () => {
            const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.click("#importBoardButton")]);
            assert.equal(chooser.isMultiple(), false);
          },
          "#importOtherToolButton": async () => {
            await page.click("#importOtherToolButton");
            assert.ok(await dialogOpen(page, "#foreignImportDialog"));
            await page.keyboard.press("Escape");
          },
          "#createBoardButton": async () => {
            await page.click("#createBoardButton");
            assert.ok(await dialogOpen(page, "#createBoardDialog"));
            await page.keyboard.press("Escape");
          },
        },
      },
      {
        name: "board menu",
        open: () => page.click("#boardMenuButton"),
        scope: "#boardMenuPopover",
        rows: {
          "boardAction:edit": async () => {
            await page.click('[data-board-action="edit"]');
            assert.ok(await dialogOpen(page, "#boardDetailsDialog"));
            await page.keyboard.press("Escape");
          },
          "boardAction:board-tools": async () => {
            await page.click('[data-board-action="board-tools"]');
            assert.ok(await dialogOpen(page, "#boardSetupDialog"));
            assert.equal(await page.getAttribute("#boardSetupTab-templates", "aria-selected"), "true");
            await page.keyboard.press("Escape");
          },
          "boardAction:duplicate": async () => {
            await page.click('[data-board-action="duplicate"]');
            assert.equal(await toastText(page), "Board duplicated");
            assert.equal(await page.textContent("#activeBoardName"), "Main board copy");
            await page.click("#boardSwitcherButton");
            await page.click('#boardList [data-board-id="board_main"]');
          },
          "boardAction:history": async () => {
            await page.click('[data-board-action="history"]');
            assert.ok(await dialogOpen(page, "#revisionHistoryDialog"));
            await page.waitForSelector("#revisionHistoryDialog .revision-row");
            await page.keyboard.press("Escape");
            await page.waitForFunction(() => document.activeElement?.id === "boardMenuButton");
          },
          "boardAction:recently-deleted": async () => {
            await page.click('[data-board-action="recently-deleted"]');
            assert.ok(await dialogOpen(page, "#recentlyDeletedDialog"));
            await page.keyboard.press("Escape");
            await page.waitForFunction(() => document.activeElement?.id === "boardMenuButton");
          },
          "boardAction:export": async () => {
            const [download] = await Promise.all([
              page.waitForEvent("download"),
              page.click('[data-board-action="export"]'),
            ]);
            assert.equal(download.suggestedFilename(), "Main-board.json");
            assert.equal(await toastText(page), "Board exported");
          },
          "boardAction:export-csv": async () => {
            const [download] = await Promise.all([
              page.waitForEvent("download"),
              page.click('[data-board-action="export-csv"]'),
            ]);
            assert.equal(download.suggestedFilename(), "Main-board.csv");
            assert.equal(await toastText(page), "Cards exported as CSV");
          },
          "boardAction:delete": async () => {
            await page.click('[data-board-action="delete"]');
            assert.ok(await dialogOpen(page, "#actionConfirmDialog"));
            await page.click("#actionConfirmCancel");
          },
        },
      },
      {
        name: "card menu",
        open: () => page.click('.task-card[data-card-id="card_one"]', { button: "right" }),
        scope: "#cardContextMenu",
        rows: {
          "cardAction:open": async () => {
            await page.click('[data-card-action="open"]');
            await page.waitForSelector("#cardDialog[open]");
            await page.keyboard.press("Escape");
            await page.waitForFunction(() => document.activeElement?.dataset.cardId === "card_one");
          },
          "cardAction:rename": async () => {
            await page.click('[data-card-action="rename"]');
            assert.ok(await dialogOpen(page, "#textDialog"));
            await page.keyboard.press("Escape");
          },
          ...Object.fromEntries(
            ["p0", "p1", "p2", "p3", ""].map((priority) => [
              `cardAction:priority:${priority}`,
              async () => {
                await page.click(`[data-card-action="priority:${priority}"]`);
                assert.equal(
                  await toastText(page),
                  priority ? `Priority set to ${priority.toUpperCase()}` : "Priority removed",
                );
              },
            ]),
          ),
          "cardAction:duplicate": async () => {
            await page.click('[data-card-action="duplicate"]');
            assert.equal(await toastText(page), "Card duplicated");
          },
          "cardAction:feature:save-template": async () => {
            await page.click('[data-card-action="feature:save-template"]');
            assert.ok(await dialogOpen(page, "#textDialog"));
            assert.equal(await page.textContent("#textDialogTitle"), "Save card as template");
            await page.keyboard.press("Escape");
          },
          ...Object.fromEntries(
            [
              ["move-to-board", "Move card to another board"],
              ["copy-to-board", "Copy card to another board"],
            ].map(([entry, title]) => [
              `cardAction:feature:${entry}`,
              async () => {
                await page.click(`[data-card-action="feature:${entry}"]`);
                assert.ok(await dialogOpen(page, "#cardTransferDialog"));
                assert.equal(await page.textContent("#cardTransferTitle"), title);
                await page.keyboard.press("Escape");
              },
            ]),
          ),
          "cardAction:delete": async () => {
            await page.click('[data-card-action="delete"]');
            assert.ok(await dialogOpen(page, "#actionConfirmDialog"));
            await page.click("#actionConfirmCancel");
          },
        },
      },
      {
        name: "settings",
        open: () => page.click("#settingsButton"),
        scope: "#settingsPopover",
        rows: {
          ...Object.fromEntries(
            ["foundry", "obsidian", "azure", "ember", "moss", "amethyst"].map((theme) => [
              `themeChoice:${theme}`,
              async () => {
                await page.click(`[data-theme-choice="${theme}"]`);
                assert.equal((await stored(page)).boards.find((board) => board.id === "board_main").theme, theme);
              },
            ]),
          ),
          "#completedCategoryPromptToggle": async () => {
            await page.click(".switch:has(#completedCategoryPromptToggle)");
            assert.equal(await toastText(page), "Finished-card prompt disabled");
          },
          "#exportWorkspaceButton": async () => {
            const [download] = await Promise.all([page.waitForEvent("download"), page.click("#exportWorkspaceButton")]);
            assert.match(download.suggestedFilename(), /^Tambry-Workspace-\d{4}-\d{2}-\d{2}\.json$/);
            assert.equal(await toastText(page), "Workspace exported");
          },
          "#diagnosticsButton": async () => {
            await page.click("#diagnosticsButton");
            assert.ok(await dialogOpen(page, "#diagnosticsDialog"));
            await page.click("#diagnosticsClose");
          },
          "#forgetDeviceButton": async () => {
            await page.click("#forgetDeviceButton");
            assert.ok(await dialogOpen(page, "#actionConfirmDialog"));
            await page.click("#actionConfirmCancel");
          },
        },
      },
      {
        name: "list menu",
        open: () => page.click(".list-menu-button"),
        scope: ".list-menu",
        rows: {
          "text:Rename list": async () => {
            await page.locator(".list-menu button", { hasText: "Rename list" }).click();
            assert.ok(await dialogOpen(page, "#textDialog"));
            assert.equal(await page.inputValue("#textDialogInput"), "Todo");
            await page.keyboard.press("Escape");
          },
          "text:Delete list": async () => {
            await page.locator(".list-menu button", { hasText: "Delete list" }).click();
            assert.ok(await dialogOpen(page, "#actionConfirmDialog"));
            assert.equal(await page.textContent("#actionConfirmTitle"), "Delete this list?");
            await page.click("#actionConfirmCancel");
          },
        },
      },
      {
        name: "quick add",
        open: async () => {
          if (!(await page.locator(".quick-add").count())) await page.click(".add-card-button");
        },
        scope: ".quick-add",
        rows: {
          "text:": () => page.fill(".quick-add-input", "Quick card"),
          "text:Add card": async () => {
            await page.click(".quick-add >> text=Add card");
            assert.equal(await toastText(page), "Card created");
            assert.equal(await page.inputValue(".quick-add-input"), "");
          },
          "text:Full form": async () => {
            await page.click(".quick-add >> text=Full form");
            assert.ok(await dialogOpen(page, "#templateChooserDialog"), "the board has a template");
            await page.keyboard.press("Escape");
          },
          "text:×": async () => {
            await page.click(".quick-add-close");
            assert.equal(await page.locator(".quick-add").count(), 0);
          },
        },
      },
      {
        name: "template chooser",
        open: async () => {
          if (!(await page.locator(".quick-add").count())) await page.click(".add-card-button");
          await page.click(".quick-add >> text=Full form");
        },
        isOpen: () => dialogOpen(page, "#templateChooserDialog"),
        scope: "#templateChooserDialog",
        rows: {
          "templateChoice:blank": async () => {
            await page.click('[data-template-choice="blank"]');
            assert.equal(await page.textContent("#textDialogTitle"), "Create a card");
            await page.keyboard.press("Escape");
          },
          "templateChoice:template_bug": async () => {
            await page.click('[data-template-choice="template_bug"]');
            assert.equal(await toastText(page), "Card created from template");
            assert.equal(await page.inputValue("#cardTitleInput"), "Crash report", "the new card opens in the editor");
            await page.keyboard.press("Escape");
          },
          "text:×": async () => {
            await page.click("#templateChooserDialog .icon-button");
            assert.equal(await dialogOpen(page, "#templateChooserDialog"), false);
          },
        },
      },
      {
        name: "card editor",
        open: () => page.click('.task-card[data-card-id="card_one"] .card-title'),
        isOpen: () => dialogOpen(page, "#cardDialog"),
        scope: "#cardDialog",
        rows: {
          "#cardTitleInput": () => page.fill("#cardTitleInput", "First task"),
          ...Object.fromEntries(
            ["Move", "Copy"].map((verb) => [
              `text:${verb} to board…`,
              async () => {
                await page.click(`#cardDialog [data-editor-action="${verb.toLowerCase()}-to-board"]`);
                assert.ok(await dialogOpen(page, "#cardTransferDialog"));
                await page.keyboard.press("Escape");
                assert.ok(await dialogOpen(page, "#cardDialog"));
              },
            ]),
          ),
          "#cardDescriptionInput": () => page.fill("#cardDescriptionInput", "Details"),
          "#cardDueDateInput": () => page.fill("#cardDueDateInput", "2026-09-01"),
          "#cardLabelInput": () => page.selectOption("#cardLabelInput", "green"),
          "#cardPriorityInput": () => page.selectOption("#cardPriorityInput", "p2"),
          "#cardReleaseInput": () => page.selectOption("#cardReleaseInput", ""),
          "#cardChangeTypeInput": () => page.selectOption("#cardChangeTypeInput", "added"),
          "#cardStageInput": () => page.selectOption("#cardStageInput", "list_todo"),
          "#cardLinkTypeInput": () => page.selectOption("#cardLinkTypeInput", "blocks"),
          "#cardLinkTargetInput": () => page.selectOption("#cardLinkTargetInput", ""),
          "#cardLinkAddButton": async () => {
            await page.click("#cardLinkAddButton");
            assert.equal(await toastText(page), "Choose a card to link");
          },
          "#cardChecklistNewInput": () => page.fill("#cardChecklistNewInput", "Step one"),
          "#cardChecklistAddButton": async () => {
            await page.click("#cardChecklistAddButton");
            assert.equal(await page.inputValue("#cardChecklist .checklist-text"), "Step one");
            await page.click('#cardChecklist [aria-label="Delete checklist item"]');
          },
          "#newCommentInput": () => page.fill("#newCommentInput", "A note"),
          "#addCommentButton": async () => {
            await page.click("#addCommentButton");
            assert.equal(await page.textContent('#cardDialog [data-comment-group="internal"] .comment-body'), "A note");
          },
          "#cardAttachmentLabelInput": () => page.fill("#cardAttachmentLabelInput", "Docs"),
          "#cardAttachmentUrlInput": () => page.fill("#cardAttachmentUrlInput", "example.com/docs"),
          "#cardAttachmentAddButton": async () => {
            await page.click("#cardAttachmentAddButton");
            assert.equal(await page.textContent("#cardAttachmentList .attachment-label"), "Docs");
            await page.click('#cardAttachmentList [aria-label="Remove attachment"]');
          },
          "#cardCoverButton": async () => {
            await page.click("#cardCoverButton");
            assert.equal(await page.isVisible("#cardCoverUrlInput"), true);
            await page.click("#cardCoverButton");
          },
          "#cardDialogClose": async () => {
            // The rows above changed the draft, so closing asks first.
            await page.click("#cardDialogClose");
            await page.waitForSelector("#actionConfirmDialog[open]");
            assert.equal(await page.textContent("#actionConfirmTitle"), "Discard changes?");
            await page.click("#actionConfirmSubmit");
            assert.equal(await dialogOpen(page, "#cardDialog"), false);
          },
          "#cardCancelButton": async () => {
            await page.click("#cardCancelButton");
            assert.equal(await dialogOpen(page, "#cardDialog"), false);
          },
          "#cardSaveButton": async () => {
            await page.click("#cardSaveButton");
            assert.equal(await toastText(page), "Card saved");
          },
          "#cardTemplateButton": async () => {
            await page.click("#cardTemplateButton");
            assert.equal(await page.textContent("#textDialogTitle"), "Save card as template");
            await page.keyboard.press("Escape");
          },
          "#cardDeleteButton": async () => {
            await page.click("#cardDeleteButton");
            assert.equal(await page.textContent("#actionConfirmTitle"), "Move this card to Recently deleted?");
            assert.equal(
              await page.textContent("#actionConfirmNote"),
              "You can restore it from Recently deleted in the board menu for 30 days.",
            );
            await page.click("#actionConfirmCancel");
          },
          "#cardDuplicateButton": async () => {
            await page.click("#cardDuplicateButton");
            assert.equal(await toastText(page), "Card duplicated");
          },
        },
      },
      {
        name: "board tools",
        open: () => openBoardTools(page),
        isOpen: () => dialogOpen(page, "#boardSetupDialog"),
        scope: "#boardSetupDialog",
        rows: {
          "#boardSetupTab-fields": async () => {
            await page.click("#boardSetupTab-fields");
            assert.equal(await page.locator("#customFieldForm").count(), 1);
          },
          "#boardSetupTab-automation": async () => {
            await page.click("#boardSetupTab-automation");
            assert.equal(await page.locator("#automationForm").count(), 1);
          },
          "#boardSetupTab-templates": async () => {
            await page.click("#boardSetupTab-templates");
            assert.equal(await page.getAttribute("#boardSetupTab-templates", "aria-selected"), "true");
          },
          "text:Delete": async () => {
            await page.click('#boardSetupPanel button:text("Delete")');
            await page.waitForSelector("#boardSetupPanel .tool-empty");
            assert.deepEqual((await stored(page)).boards[0].cardTemplates ?? [], []);
          },
          "#boardSetupDone": async () => {
            await page.click("#boardSetupDone");
            assert.equal(await dialogOpen(page, "#boardSetupDialog"), false);
          },
          "#boardSetupClose": async () => {
            await page.click("#boardSetupClose");
            assert.equal(await dialogOpen(page, "#boardSetupDialog"), false);
          },
        },
      },
      {
        name: "custom fields tab",
        open: () => openBoardTools(page, "fields"),
        isOpen: () => dialogOpen(page, "#boardSetupDialog"),
        scope: "#boardSetupPanel",
        rows: {
          "#customFieldName": () => page.fill("#customFieldName", "Platform"),
          "#customFieldType": async () => {
            await page.selectOption("#customFieldType", "select");
            assert.equal(await page.isEnabled("#customFieldChoices"), true);
            await page.fill("#customFieldChoices", "Windows, Linux");
          },
          "#customFieldShowOnCard": async () => {
            await page.click(".switch:has(#customFieldShowOnCard)");
            assert.equal(await page.isChecked("#customFieldShowOnCard"), true);
          },
          "text:Add field": async () => {
            await page.click('#customFieldForm button[type="submit"]');
            await page.waitForSelector("#boardSetupPanel .tool-row");
            const [field] = (await stored(page)).boards[0].customFieldDefinitions;
            assert.deepEqual(
              [field.name, field.type, field.options, field.showOnCard],
              ["Platform", "select", ["Windows", "Linux"], true],
            );
          },
        },
      },
      {
        name: "automation tab",
        open: () => openBoardTools(page, "automation"),
        isOpen: () => dialogOpen(page, "#boardSetupDialog"),
        scope: "#boardSetupPanel",
        rows: {
          "#automationName": () => page.fill("#automationName", "Finish"),
          "#automationEvent": () => page.selectOption("#automationEvent", "card_moved"),
          "#automationValue": () => page.selectOption("#automationValue", "list_todo"),
          "#automationMoveTo": () => page.selectOption("#automationMoveTo", "resolved"),
          "#automationPriority": () => page.selectOption("#automationPriority", "p2"),
          "#automationChangeType": () => page.selectOption("#automationChangeType", "fixed"),
          "#automationRelease": () => page.selectOption("#automationRelease", "__active__"),
          "text:Add automation rule": async () => {
            await page.click('#automationForm button[type="submit"]');
            await page.waitForSelector("#boardSetupPanel .tool-row");
            const [rule] = (await stored(page)).boards[0].automationRules;
            assert.deepEqual(
              [rule.name, rule.triggerValue, rule.targetListId, rule.priority, rule.changeType, rule.releaseId],
              ["Finish", "list_todo", "resolved", "p2", "fixed", "__active__"],
            );
          },
        },
      },
      {
        name: "filters",
        open: () => page.click("#filterButton"),
        scope: "#filterPopover",
        rows: {
          "#filterText": () => page.fill("#filterText", "first"),
          "#filterLabel": () => page.selectOption("#filterLabel", ""),
          "#filterPriority": () => page.selectOption("#filterPriority", ""),
          "#releaseFilterSelect": () => page.selectOption("#releaseFilterSelect", "__all__"),
          "#applyFiltersButton": async () => {
            await page.click("#applyFiltersButton");
            assert.equal(await page.textContent("#filterCount"), "(1)");
          },
          "#clearFiltersButton": async () => {
            await page.click("#clearFiltersButton");
            assert.equal(await page.textContent("#filterCount"), "");
          },
          "#saveViewButton": async () => {
            await page.click("#saveViewButton");
            assert.ok(await dialogOpen(page, "#textDialog"));
            await page.keyboard.press("Escape");
          },
        },
      },
      {
        name: "releases view",
        open: () => page.click('.view-tab[data-view="releases"]'),
        scope: "#mainContent",
        rows: {
          "#truncateChangelogToggle": async () => {
            await page.click(".switch:has(#truncateChangelogToggle)");
            assert.equal(await toastText(page), "Changelogs now use titles only");
            assert.equal((await stored(page)).boards[0].truncateChangelogComments, true);
            await page.click(".switch:has(#truncateChangelogToggle)");
            assert.equal(await toastText(page), "Changelog summaries restored");
          },
          "#versionModeSelect": async () => {
            await page.selectOption("#versionModeSelect", "whole");
            assert.equal((await stored(page)).boards[0].versionIncrementMode, "whole");
            await page.selectOption("#versionModeSelect", "patch");
          },
          "#createReleaseButton": async () => {
            await page.click("#createReleaseButton");
            assert.ok(await dialogOpen(page, "#textDialog"));
            assert.equal(await page.inputValue("#textDialogInput"), "1.0.1");
            await page.keyboard.press("Escape");
          },
          "text:Edit version": async () => {
            await page.click('[data-release-action="edit"]');
            assert.equal(await page.textContent("#textDialogTitle"), "Edit version number");
            await page.keyboard.press("Escape");
          },
          "text:Publish release": async () => {
            await page.click('[data-release-action="publish"]');
            assert.equal(await page.textContent("#actionConfirmTitle"), "Publish 1.0.0?");
            await page.click("#actionConfirmCancel");
          },
          "text:Copy Markdown": async () => {
            await app.context.grantPermissions(["clipboard-read", "clipboard-write"]);
            // The toast of the switch above is still up when the clipboard answers.
            const copied = await nextToastText(page, () => page.click('[data-release-action="copy"]'));
            assert.equal(copied, "Changelog copied");
            assert.match(await page.evaluate(() => navigator.clipboard.readText()), /^# Version 1\.0\.0\n/);
          },
          "text:Export Markdown": async () => {
            const [download] = await Promise.all([
              page.waitForEvent("download"),
              page.click('[data-release-action="export"]'),
            ]);
            assert.equal(download.suggestedFilename(), "Changelog-1.0.0.md");
          },
        },
      },
      ...["triage", "suggestions"].map((view) => {
        const triage = view === "triage";
        const noun = triage ? "Create a report" : "Create a suggestion";
        const stages = triage
          ? ["raw", "review", "info", "clean", "noise", "resolved"]
          : ["submissions", "accepted", "rejected", "implemented"];
        return {
          name: `${view} view`,
          open: () => page.click(`.view-tab[data-view="${view}"]`),
          scope: "#mainContent",
          rows: {
            "#bulkSelectionToggle": async () => {
              await page.click("#bulkSelectionToggle");
              assert.equal(await page.locator("#applyBulkActionButton:disabled").count(), 1);
              await page.click("#bulkSelectionToggle");
              assert.equal(await page.locator("#applyBulkActionButton").count(), 0);
            },
            [triage ? "#addRawReportButton" : "#addSuggestionButton"]: async () => {
              await page.click(triage ? "#addRawReportButton" : "#addSuggestionButton");
              // The board tools above deleted the board's only template: the name prompt opens.
              assert.equal(await page.textContent("#textDialogTitle"), noun);
              await page.keyboard.press("Escape");
            },
            ...Object.fromEntries(
              stages.flatMap((stage) => [
                [
                  `stageMenu:${stage}`,
                  async () => {
                    await page.click(`[data-stage-menu="${stage}"]`);
                    assert.ok(await isOpen(page, "#listContextMenu"));
                    await page.keyboard.press("Escape");
                  },
                ],
                [
                  `addItem:${stage}`,
                  async () => {
                    await page.click(`[data-add-item="${stage}"]`);
                    assert.equal(await page.textContent("#textDialogTitle"), noun);
                    await page.keyboard.press("Escape");
                  },
                ],
              ]),
            ),
            ...(triage
              ? {
                  "#openTriageAssistantButton": async () => {
                    await page.click("#openTriageAssistantButton");
                    assert.ok(await dialogOpen(page, "#triageAssistantDialog"));
                    await page.keyboard.press("Escape");
                    assert.equal(await dialogOpen(page, "#triageAssistantDialog"), false);
                  },
                }
              : {}),
            "text:+ Add a list": async () => {
              await page.click("#mainContent .add-list-button");
              assert.equal(
                await page.textContent("#textDialogTitle"),
                `Create a ${triage ? "bug" : "suggestion"} list`,
              );
              await page.keyboard.press("Escape");
            },
          },
        };
      }),
      {
        name: "my work",
        // Fresh data (the states above added cards of their own), with the one card listed once:
        // critical, not also due soon.
        open: async () => {
          const workspace = controlsWorkspace();
          workspace.boards[0].lists[0].cards[0].dueDate = "";
          await seedWorkspace(app, workspace);
          await page.waitForSelector(".task-card");
          await page.click('.view-tab[data-view="overview"]');
        },
        scope: "#mainContent",
        rows: {
          "#openActivityTimelineButton": async () => {
            await page.click("#openActivityTimelineButton");
            assert.ok(await dialogOpen(page, "#activityTimelineDialog"));
            await page.keyboard.press("Escape");
          },
          ...Object.fromEntries(
            [
              ["Raw intake", "triage"],
              ["P0 / P1 open", "table"],
              ["Waiting for reporter", "triage"],
              ["Due within 7 days", "calendar"],
            ].map(([label, view]) => [
              `counter:${label}`,
              async () => {
                await page.click(`[data-counter="${label}"]`);
                assert.equal(await page.getAttribute("#mainContent", "data-view"), view);
                // Only a counter that sets a filter offers to clear it.
                if (await page.isVisible("#clearFiltersButton")) await page.click("#clearFiltersButton");
                await page.click('.view-tab[data-view="overview"]');
              },
            ]),
          ),
          "cardId:card_one": async () => {
            await page.click('.work-row[data-card-id="card_one"]');
            assert.ok(await dialogOpen(page, "#cardDialog"));
            await page.keyboard.press("Escape");
          },
          "text:Open release": async () => {
            await page.click("text=Open release");
            assert.equal(await page.getAttribute("#mainContent", "data-view"), "releases");
            await page.click('.view-tab[data-view="overview"]');
          },
        },
      },
      {
        name: "activity timeline",
        open: async () => {
          await page.click('.view-tab[data-view="overview"]');
          await page.click("#openActivityTimelineButton");
        },
        isOpen: () => dialogOpen(page, "#activityTimelineDialog"),
        scope: "#activityTimelineDialog",
        rows: {
          "#activitySearchInput": () => page.fill("#activitySearchInput", "zzz"),
          "#activityBoardInput": () => page.selectOption("#activityBoardInput", "board_other"),
          "#activityTimelineClose": async () => {
            await page.click("#activityTimelineClose");
            assert.equal(await dialogOpen(page, "#activityTimelineDialog"), false);
          },
        },
      },
      {
        name: "calendar",
        open: async () => {
          await page.click('.view-tab[data-view="calendar"]');
          // A month without cards, so only the month controls are there.
          await page.fill("#calendarMonthInput", "1999-01");
        },
        scope: "#mainContent",
        rows: {
          "#calendarPrevButton": async () => {
            await page.click("#calendarPrevButton");
            assert.equal(await page.getAttribute(".calendar-day >> nth=0", "data-date"), "1998-11-29");
          },
          "#calendarNextButton": async () => {
            await page.click("#calendarNextButton");
            assert.equal(await page.getAttribute(".calendar-day >> nth=0", "data-date"), "1998-12-27");
          },
          "#calendarMonthInput": () => page.fill("#calendarMonthInput", "1999-01"),
          "#calendarTodayButton": async () => {
            await page.click("#calendarTodayButton");
            assert.equal(await page.locator(".calendar-day.today").count(), 1);
            await page.fill("#calendarMonthInput", "1999-01");
          },
        },
      },
      {
        name: "triage assistant",
        open: async () => {
          await page.keyboard.press("Control+k");
          await page.locator(".palette-option", { hasText: "Triage Assistant" }).click();
          await page.waitForFunction(() =>
            document.getElementById("triageAssistantMessage")?.textContent.startsWith("Rule-based pass complete"),
          );
        },
        isOpen: () => dialogOpen(page, "#triageAssistantDialog"),
        scope: "#triageAssistantDialog",
        rows: {
          "#runRuleTriageButton": async () => {
            await page.click("#runRuleTriageButton");
            assert.equal(
              await page.textContent("#triageAssistantMessage"),
              "Cached rule-based recommendations. Review or adjust them before applying.",
            );
            assert.equal(
              await page.textContent("#triageAssistantList"),
              "Raw Intake is clearThere are no reports waiting for analysis.",
            );
          },
          "#triageAssistantClose": async () => {
            await page.click("#triageAssistantClose");
            assert.equal(await dialogOpen(page, "#triageAssistantDialog"), false);
          },
          "#triageAssistantCancel": async () => {
            await page.click("#triageAssistantCancel");
            assert.equal(await dialogOpen(page, "#triageAssistantDialog"), false);
          },
        },
      },
    ];
    for (const state of states) {
      await state.open();
      assert.deepEqual(
        (await visibleControls(page, state.scope)).sort(),
        Object.keys(state.rows).sort(),
        `${state.name} shows exactly the listed controls`,
      );
      for (const [control, check] of Object.entries(state.rows)) {
        if (!(await (state.isOpen ? state.isOpen() : isOpen(page, state.scope)))) await state.open();
        await check(control);
      }
      await page.keyboard.press("Escape");
    }
    assert.deepEqual(app.pageErrors, []);
  });

  test("the palette offers only destinations that exist, and the no-boards screen offers import", async () => {
    const { page } = app;
    await reset(page);
    await page.keyboard.press("Control+k");
    await page.waitForSelector("#commandPaletteDialog[open]");
    const titles = await page.$$eval(".palette-option .palette-option-title", (nodes) =>
      nodes.map((n) => n.textContent),
    );
    assert.deepEqual(titles, [
      "Open My Work",
      "Open Board",
      "Open Bug Triage",
      "Open Suggestions",
      "Open Releases",
      "Open Calendar",
      "Open Table",
      "Keyboard shortcuts",
      "Triage Assistant",
      "New board",
      "New card",
      "Revision history",
      "Export board",
      "Export all boards",
      "Import from Trello, GitHub or CSV",
      "Open settings",
      "Switch to Clean Slate",
      "Switch to Midnight Azure",
      "Switch to Ember Forge",
      "Switch to Verdant Moss",
      "Switch to Royal Amethyst",
      "Missing docs",
    ]);
    await page.keyboard.press("Escape");

    await seedWorkspace(app, workspaceOf([]));
    assert.deepEqual(await visibleControls(page, "#mainContent"), ["#noBoardsCreateButton", "#noBoardsImportButton"]);
    await page.click("#boardSwitcherButton");
    assert.deepEqual(await visibleControls(page, "#boardPopover"), [
      "#createBoardButton",
      "#importBoardButton",
      "#importOtherToolButton",
    ]);
  });

  test("a saved view named with an error word opens with an ordinary toast and no diagnostic", async () => {
    const { page } = app;
    await reset(page);
    await page.click('.saved-view-chip[data-view-id="view_docs"]');
    assert.equal(await toastText(page), "Opened Missing docs");
    assert.equal(await page.locator("#toast.error").count(), 0);
    const events = await storedDiagnostics(page);
    assert.ok(!events.some((event) => event.message.includes("Missing docs")), JSON.stringify(events));
  });
});
