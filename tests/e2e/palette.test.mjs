// The command palette: Ctrl+K opens it, its groups for an empty query, a card found on another
// board opened there whatever the filters were, actions, saved views and the empty result, and
// the actions doing what their menus do, offered only where they can act.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { makeCard, seedWorkspace, toastText, visibleTitles, waitForStored, workspaceOf } from "./board-fixtures.mjs";

function paletteWorkspace() {
  const release = (id) => [{ id, version: "1.0.0", status: "draft", createdAt: "2026-01-01T00:00:00.000Z" }];
  return workspaceOf([
    {
      id: "board_home",
      name: "Home board",
      lists: [{ id: "list_home", name: "Todo", cards: [makeCard(1, { id: "card_home", title: "Home task" })] }],
      triage: [],
      suggestions: [],
      releases: release("release_home"),
      activeReleaseId: "release_home",
      savedViews: [
        { id: "view_home", name: "Urgent", text: "", label: "", priority: "p0", releaseId: "__all__", view: "board" },
      ],
    },
    {
      id: "board_far",
      name: "Launcher rewrite",
      lists: [
        {
          id: "list_far",
          name: "Ideas",
          cards: [
            makeCard(2, { id: "card_far", title: "Signed installer", priority: "p2", targetReleaseId: "" }),
            makeCard(3, { id: "card_far_other", title: "Other idea", targetReleaseId: "" }),
          ],
        },
      ],
      triage: [],
      suggestions: [],
      releases: release("release_far"),
      activeReleaseId: "release_far",
    },
  ]);
}

// Every action for a board in the default theme, in the order the features were registered.
const ALL_ACTIONS = [
  "New board | Start a blank board or a layout",
  "New card | Add a card to the board's first list",
  "Revision history | Restore an earlier state of this board",
  "Export board | Save this board as a file",
  "Export all boards | Save the whole workspace as a file",
  "Import from Trello, GitHub or CSV | Bring a board or bug reports over from another tool",
  "Open settings | Colour scheme, connections and maintenance",
  "Switch to Clean Slate | Colour theme",
  "Switch to Midnight Azure | Colour theme",
  "Switch to Ember Forge | Colour theme",
  "Switch to Verdant Moss | Colour theme",
  "Switch to Royal Amethyst | Colour theme",
];

let app;
before(async () => {
  app = await launchApp();
});
after(async () => {
  await app.close();
});

async function openPalette(page) {
  await page.keyboard.press("Control+k");
  await page.waitForSelector("#commandPaletteDialog[open]");
  await page.waitForFunction(() => document.activeElement?.id === "commandPaletteInput");
}

async function groups(page) {
  return page.$$eval("#commandPaletteResults .palette-group", (nodes) =>
    nodes.map((node) => [
      node.querySelector(".palette-group-title").textContent,
      [...node.querySelectorAll(".palette-option")].map((option) =>
        [...option.querySelectorAll(".palette-option-title, .palette-option-detail")]
          .map((part) => part.textContent)
          .join(" | "),
      ),
    ]),
  );
}

describe("command palette", () => {
  test("an empty query lists the views that exist and the saved views, and no cards", async () => {
    await seedWorkspace(app, paletteWorkspace());
    const { page } = app;
    await openPalette(page);
    assert.deepEqual(await groups(page), [
      [
        "Go to",
        // Only views whose feature has landed are destinations, in the palette's order, then the
        // entries features add.
        [
          "Open My Work | Daily priorities and inbox",
          "Open Board | Main project board",
          "Open Bug Triage | Review bug reports",
          "Open Suggestions | Review community ideas",
          "Open Releases | Readiness and changelogs",
          "Open Calendar | Due dates",
          "Open Table | Every card in rows",
          "Keyboard shortcuts | Move cards and walk the board without a pointer",
          "Triage Assistant | Review recommendations for Raw Intake",
        ],
      ],
      ["Actions", ALL_ACTIONS],
      ["Saved views", ["Urgent | Home board"]],
    ]);
    assert.equal(await page.textContent("#commandPaletteNote"), "Type to search every card.");
    await page.fill("#commandPaletteInput", "zzzz-nothing");
    await page.waitForFunction(() =>
      document.getElementById("commandPaletteNote").textContent.startsWith("No matching"),
    );
    assert.equal(await page.textContent("#commandPaletteNote"), "No matching cards or actions.");
    assert.deepEqual(await groups(page), []);
    await page.keyboard.press("Escape");
    assert.equal(await page.locator("#commandPaletteDialog[open]").count(), 0);
  });

  test("finds a card on another board and opens it there, past the filters", async () => {
    const { page } = app;
    // A keyword that hides everything: the chosen card must still show.
    await page.fill("#searchInput", "hidden by this keyword");
    assert.deepEqual(await visibleTitles(page), []);
    await openPalette(page);
    await page.type("#commandPaletteInput", "signed inst");
    await page.waitForSelector(".palette-card");
    assert.deepEqual(await groups(page), [["Cards", ["Signed installer | Launcher rewrite · Ideas"]]]);
    await page.keyboard.press("Enter");
    assert.equal(await page.locator("#commandPaletteDialog[open]").count(), 0);
    assert.equal(await page.textContent("#activeBoardName"), "Launcher rewrite");
    assert.deepEqual(await visibleTitles(page), ["Signed installer", "Other idea"]);
    assert.equal(await page.textContent("#filterCount"), "");
    await page.waitForSelector("#cardDialog[open]");
    assert.equal(await page.inputValue("#cardTitleInput"), "Signed installer");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => document.activeElement?.dataset.cardId === "card_far");
  });

  test("a card deep in a long list is scrolled to and focused", async () => {
    const { page } = app;
    const workspace = paletteWorkspace();
    workspace.boards[1].lists[0].cards.push(
      ...Array.from({ length: 400 }, (_, index) =>
        makeCard(100 + index, { id: `card_bulk_${index}`, title: `Bulk ${index}` }),
      ),
      makeCard(999, { id: "card_deep", title: "Deep down" }),
    );
    await seedWorkspace(app, workspace);
    await openPalette(page);
    await page.type("#commandPaletteInput", "deep down");
    await page.waitForSelector(".palette-card");
    await page.keyboard.press("Enter");
    await page.waitForSelector("#cardDialog[open]");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => document.activeElement?.dataset.cardId === "card_deep");
    const inView = await page.$eval(".task-card:focus", (tile) => {
      const box = tile.getBoundingClientRect();
      return box.top >= 0 && box.bottom <= window.innerHeight;
    });
    assert.equal(inView, true);
  });

  test("actions and saved views are chosen with the arrow keys or the pointer", async () => {
    const { page } = app;
    await openPalette(page);
    await page.type("#commandPaletteInput", "main project");
    await page.waitForFunction(() => document.querySelectorAll(".palette-option").length === 1);
    await page.keyboard.press("Enter");
    assert.equal(await page.locator("#commandPaletteDialog[open]").count(), 0);
    assert.equal(await page.getAttribute('.view-tab[data-view="board"]', "aria-current"), "page");

    await openPalette(page);
    const beforeUrgent = 9 + ALL_ACTIONS.length;
    for (let step = 0; step < beforeUrgent; step += 1) await page.keyboard.press("ArrowDown");
    assert.equal(await page.textContent(".palette-option.active .palette-option-title"), "Urgent");
    for (let step = 0; step < beforeUrgent - 5; step += 1) await page.keyboard.press("ArrowUp");
    assert.equal(await page.textContent(".palette-option.active .palette-option-title"), "Open Calendar");
    await page.locator(".palette-option", { hasText: "Urgent" }).click();
    assert.equal(await page.textContent("#activeBoardName"), "Home board");
    assert.equal(await page.getAttribute('.view-tab[data-view="board"]', "aria-current"), "page");
    assert.equal(await page.textContent("#filterCount"), "(1)");

    // A click on the backdrop closes the palette.
    await openPalette(page);
    await page.mouse.click(10, 890);
    assert.equal(await page.locator("#commandPaletteDialog[open]").count(), 0);
    assert.deepEqual(app.pageErrors, []);
  });

  test("each action does what its menu or button does", async () => {
    const { page } = app;
    await seedWorkspace(app, paletteWorkspace());
    // Runs the one action a query leaves, by the keyboard.
    const run = async (query, title) => {
      await openPalette(page);
      await page.type("#commandPaletteInput", query);
      await page.waitForFunction(
        (title) =>
          [...document.querySelectorAll(".palette-option .palette-option-title")]
            .map((node) => node.textContent)
            .join() === title,
        title,
      );
      await page.keyboard.press("Enter");
      assert.equal(await page.locator("#commandPaletteDialog[open]").count(), 0, title);
    };

    await run("open table", "Open Table");
    assert.equal(await page.getAttribute('.view-tab[data-view="table"]', "aria-current"), "page");

    await run("new card", "New card");
    assert.equal(await page.getAttribute('.view-tab[data-view="board"]', "aria-current"), "page");
    await page.waitForSelector("#textDialog[open]");
    assert.equal(await page.textContent("#textDialogTitle"), "Create a card");
    await page.fill("#textDialogInput", "Made from the palette");
    await page.keyboard.press("Enter");
    await waitForStored(page, (stored) =>
      stored.boards[0].lists[0].cards.some((card) => card.title === "Made from the palette"),
    );

    await run("new board", "New board");
    await page.waitForSelector("#createBoardDialog[open]");
    await page.waitForFunction(() => document.activeElement?.id === "createBoardName");
    await page.keyboard.press("Escape");

    const download = page.waitForEvent("download");
    await run("export board", "Export board");
    assert.equal((await download).suggestedFilename(), "Home-board.json");
    assert.equal(await toastText(page), "Board exported");

    await run("revision", "Revision history");
    await page.waitForSelector("#revisionHistoryDialog[open] :is(.revision-row, .revision-empty)");
    assert.equal(await page.textContent("#revisionHistoryBoardName"), "Home board");
    await page.keyboard.press("Escape");

    // The popover stays open after the choice that opened it, with the focus inside.
    await run("settings", "Open settings");
    await page.waitForFunction(() => document.getElementById("settingsPopover").contains(document.activeElement));
    assert.equal(await page.isVisible("#settingsPopover"), true);
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible("#settingsPopover"), false);

    await run("midnight", "Switch to Midnight Azure");
    assert.equal(await page.getAttribute("html", "data-theme"), "azure");
    await waitForStored(page, (stored) => stored.boards[0].theme === "azure");
    await openPalette(page);
    await page.type("#commandPaletteInput", "colour theme");
    await page.waitForFunction(() => document.querySelectorAll(".palette-option").length === 5);
    assert.deepEqual(
      await page.$$eval(".palette-option .palette-option-title", (nodes) => nodes.map((node) => node.textContent)),
      [
        "Switch to Foundry Gold",
        "Switch to Clean Slate",
        "Switch to Ember Forge",
        "Switch to Verdant Moss",
        "Switch to Royal Amethyst",
      ],
      "the theme shown is not offered",
    );
    await page.keyboard.press("Escape");
    assert.deepEqual(app.pageErrors, []);
  });

  test("without a board, only the actions that need none are offered", async () => {
    const { page } = app;
    await seedWorkspace(app, workspaceOf([]));
    await openPalette(page);
    const actions = (await groups(page)).find(([caption]) => caption === "Actions")[1];
    assert.deepEqual(actions.map((entry) => entry.split(" | ")[0]).slice(0, 4), [
      "New board",
      "Export all boards",
      "Import from Trello, GitHub or CSV",
      "Open settings",
    ]);
    await page.keyboard.press("Escape");
    // A board without lists has nowhere for a new card.
    await seedWorkspace(app, workspaceOf([{ ...paletteWorkspace().boards[0], lists: [] }]));
    await openPalette(page);
    const titles = (await groups(page)).find(([caption]) => caption === "Actions")[1];
    assert.equal(
      titles.some((entry) => entry.startsWith("New card")),
      false,
    );
    assert.equal(
      titles.some((entry) => entry.startsWith("Export board")),
      true,
    );
    await page.keyboard.press("Escape");
    assert.deepEqual(app.pageErrors, []);
  });
});
