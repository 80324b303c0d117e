// The board lifecycle as a user meets it: first start, starters, details, duplicate, delete,
// and the start-up decisions taken from the address and from stored data.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import {
  clearSiteData,
  createBoardThroughDialog,
  openApp,
  openBoardMenuFor,
  storedWorkspace,
  waitForStored,
  waitForToast,
} from "./support/actions.mjs";

const STARTERS = [
  ["Blank board", [], "Blank board created"],
  ["Mod development", ["Backlog", "In Progress", "Testing"], "Board layout created"],
  ["Bug tracker", ["Confirmed work", "Fix in progress", "Ready to verify"], "Board layout created"],
  ["Release roadmap", ["Planned", "In Development", "Ready to release"], "Board layout created"],
  ["Community suggestions", ["Community review", "Planned", "Delivered"], "Board layout created"],
];

let app;
before(async () => {
  app = await launchApp();
});
after(async () => {
  await app.close();
});

async function resetWorkspace() {
  await clearSiteData(app);
  app.pageErrors.length = 0;
  await openApp(app);
}

// Puts a workspace where an older version kept it: the key-value copy, with an empty database.
async function seedLegacyWorkspace(workspace) {
  await clearSiteData(app);
  await app.page.goto(app.url + "assets/tambry-favicon-trimmed.png");
  await app.page.evaluate((text) => localStorage.setItem("progress-board-v1", text), JSON.stringify(workspace));
  await openApp(app);
}

describe("first start and board creation", () => {
  test("a first start shows the no-boards screen", async () => {
    await resetWorkspace();
    const { page } = app;
    await page.waitForSelector("text=Create your first board");
    assert.equal(await page.textContent("#activeBoardName"), "No board selected");
    assert.equal(await page.isDisabled("#compactModeToggle"), true);
    assert.equal(await page.isDisabled("#boardMenuButton"), true);
    assert.deepEqual(app.pageErrors, []);
  });

  test("each starter creates its lists, with the hint and toast of its kind", async () => {
    await resetWorkspace();
    const { page } = app;
    for (const [caption, lists, toastText] of STARTERS) {
      if (await page.locator("#noBoardsCreateButton").isVisible()) {
        await page.click("#noBoardsCreateButton");
      } else {
        await page.click("#boardSwitcherButton");
        await page.click("#createBoardButton");
      }
      await page.fill("#createBoardName", `  ${caption} board  `);
      await page.locator("#boardStarterChoices label", { hasText: caption }).click();
      const hint = await page.textContent("#boardStarterHint");
      assert.equal(
        hint,
        lists.length
          ? `${lists.length} empty lists will be created. No fixed cards are added.`
          : "No lists or cards are added.",
      );
      await page.locator('#createBoardDialog button[type="submit"]').click();
      await page.waitForFunction(
        (name) => document.getElementById("activeBoardName").textContent === name,
        `${caption} board`,
      );
      await waitForToast(page, toastText);
      const columns = await page.locator("#mainContent .list-title").allTextContents();
      assert.deepEqual(columns, lists);
    }
    const stored = await waitForStored(page, (workspace) => workspace.boards.length === STARTERS.length);
    const blank = stored.boards[0];
    assert.equal(blank.theme, "foundry");
    assert.deepEqual(
      blank.triage.map((stage) => stage.id),
      ["raw", "review", "info", "clean", "noise", "resolved"],
    );
    assert.equal(blank.suggestions.length, 4);
    assert.equal(blank.releases.length, 1);
    assert.equal(blank.releases[0].version, "1.0.0");
    assert.equal(blank.activeReleaseId, blank.releases[0].id);
    assert.equal(blank.versionIncrementMode, "patch");
    assert.equal(stored.activeBoardId, stored.boards.at(-1).id);
  });

  test("an empty name keeps the create dialog open", async () => {
    const { page } = app;
    await page.click("#boardSwitcherButton");
    await page.click("#createBoardButton");
    await page.fill("#createBoardName", "   ");
    await page.locator('#createBoardDialog button[type="submit"]').click();
    assert.equal(await page.locator("#createBoardDialog").isVisible(), true);
    await page.keyboard.press("Escape");
  });
});

describe("board details", () => {
  test("an address without a scheme gets https, an ftp address is refused", async () => {
    await resetWorkspace();
    const { page } = app;
    await createBoardThroughDialog(page, "Modpack");
    await page.click("#editModLinkButton");
    await page.fill("#boardDetailsUrl", "ftp://files.example.com/pack");
    await page.locator('#boardDetailsDialog button[type="submit"]').click();
    assert.equal(await page.textContent("#boardDetailsUrlError"), "Enter a valid http or https web address.");
    assert.equal(await page.locator("#boardDetailsDialog").isVisible(), true);
    await page.type("#boardDetailsUrl", "x");
    assert.equal(await page.isVisible("#boardDetailsUrlError"), false);

    await page.fill("#boardDetailsUrl", "example.com/pack");
    await page.fill("#boardDetailsLinkText", "");
    await page.press("#boardDetailsUrl", "Enter");
    await waitForToast(page, "Board and mod details saved");
    const link = page.locator("#activeModLink");
    assert.equal(await link.getAttribute("href"), "https://example.com/pack");
    assert.equal(await link.textContent(), "Modpack");
    const stored = await waitForStored(page, (workspace) => Boolean(workspace.boards[0]?.modUrl));
    assert.equal(stored.boards[0].modUrl, "https://example.com/pack");
    assert.equal(stored.boards[0].modLinkText, "Modpack");

    await page.click("#editModLinkButton");
    await page.fill("#boardDetailsUrl", "");
    await page.locator('#boardDetailsDialog button[type="submit"]').click();
    await waitForToast(page, "Board details saved");
    assert.equal(await link.isHidden(), true);
  });
});

describe("duplicate, switch and delete", () => {
  test("duplicating twice gives ' copy copy' with new card ids and no Discord fields", async () => {
    await resetWorkspace();
    const { page } = app;
    // A board with cards in every kind of container, one of them a Discord report.
    const board = {
      id: "board_source",
      name: "Launch",
      lists: [{ id: "list_a", name: "Backlog", cards: [{ id: "card_1", title: "Write notes" }] }],
      triage: [
        {
          id: "raw",
          cards: [
            {
              id: "triage_1",
              title: "Crash on load",
              source: "discord-forum",
              discordThreadId: "123",
              discordForumThreadId: "456",
              discordForumChannelId: "789",
              discordPrivateSubmission: true,
            },
          ],
        },
      ],
      suggestions: [{ id: "submissions", cards: [{ id: "suggestion_1", title: "Dark mode" }] }],
    };
    await seedLegacyWorkspace({ schemaVersion: 11, boards: [board], activeBoardId: "board_source" });
    for (let round = 0; round < 2; round += 1) {
      await page.click("#boardMenuButton");
      await page.click('#boardMenuPopover [data-board-action="duplicate"]');
    }
    assert.equal(await page.textContent("#activeBoardName"), "Launch copy copy");
    const stored = await waitForStored(page, (workspace) => workspace.boards.length === 3);
    assert.deepEqual(
      stored.boards.map((board) => board.name),
      ["Launch", "Launch copy", "Launch copy copy"],
    );
    const cardIds = (board) =>
      [...board.lists, ...board.triage, ...board.suggestions].flatMap((container) =>
        (container.cards || []).map((card) => card.id),
      );
    const allIds = stored.boards.flatMap(cardIds);
    assert.equal(new Set(allIds).size, allIds.length, "every card id is new");
    const copyCards = [...stored.boards[2].lists, ...stored.boards[2].triage, ...stored.boards[2].suggestions].flatMap(
      (container) => container.cards || [],
    );
    assert.match(copyCards.find((card) => card.title === "Write notes").id, /^card_/);
    const report = copyCards.find((card) => card.title === "Crash on load");
    assert.match(report.id, /^triage_/);
    assert.match(copyCards.find((card) => card.title === "Dark mode").id, /^suggestion_/);
    assert.equal(report.source, "manual");
    for (const field of [
      "discordThreadId",
      "discordForumThreadId",
      "discordForumChannelId",
      "discordPrivateSubmission",
    ]) {
      assert.ok(!report[field], `${field} is cleared`);
    }
  });

  test("switching from the switcher activates the board", async () => {
    const { page } = app;
    await page.click("#boardSwitcherButton");
    await page.locator("#boardList button", { hasText: /^Launch$/ }).click();
    assert.equal(await page.textContent("#activeBoardName"), "Launch");
    assert.equal(await page.isHidden("#boardPopover"), true);
  });

  test("deleting asks first, a refusal keeps the board, deleting the last one shows the no-boards screen", async () => {
    await resetWorkspace();
    const { page } = app;
    await createBoardThroughDialog(page, "Only board");
    await openBoardMenuFor(page, "Only board");
    await page.click('#boardMenuPopover [data-board-action="delete"]');
    assert.equal(await page.textContent("#actionConfirmTitle"), "Delete this board?");
    assert.equal(
      await page.textContent("#actionConfirmWarning"),
      "“Only board” and everything in it will be permanently deleted.",
    );
    await page.click("#actionConfirmCancel");
    assert.equal(await page.textContent("#activeBoardName"), "Only board");

    await page.click("#boardMenuButton");
    await page.click('#boardMenuPopover [data-board-action="delete"]');
    await page.click("#actionConfirmSubmit");
    await page.waitForSelector("text=Create your first board");
    await waitForToast(page, "Board deleted");
    const stored = await waitForStored(page, (workspace) => workspace.boards.length === 0);
    assert.equal(stored.activeBoardId, null);
  });
});

describe("start-up decisions", () => {
  test("a '#share=' fragment of 31 characters starts the normal application", async () => {
    await resetWorkspace();
    const { page } = app;
    await openApp(app, `#share=${"a".repeat(31)}`);
    await page.waitForSelector("text=Create your first board");
    assert.equal(await page.evaluate(() => document.body.classList.contains("shared-view-active")), false);
    await openApp(app, `#share=${"a".repeat(32)}`);
    assert.equal(await page.evaluate(() => document.body.classList.contains("shared-view-active")), true);
    await page.goto("about:blank");
  });

  for (const [name, stored] of [
    ["not JSON", "{not json"],
    ["not an object", "42"],
    ["without a board list", JSON.stringify({ schemaVersion: 11, boards: "none" })],
  ]) {
    test(`a stored workspace ${name} gives an empty workspace`, async () => {
      await clearSiteData(app);
      const { page } = app;
      await page.goto(app.url + "assets/tambry-favicon-trimmed.png");
      await page.evaluate((value) => localStorage.setItem("progress-board-v1", value), stored);
      await openApp(app);
      await page.waitForSelector("text=Create your first board");
      assert.deepEqual(app.pageErrors, []);
    });
  }

  test("a board survives a reload", async () => {
    await resetWorkspace();
    const { page } = app;
    await createBoardThroughDialog(page, "Persistent", "Bug tracker");
    await waitForStored(page, (workspace) => workspace.boards.length === 1);
    await openApp(app);
    assert.equal(await page.textContent("#activeBoardName"), "Persistent");
    assert.equal((await storedWorkspace(page)).boards[0].lists.length, 3);
  });
});
