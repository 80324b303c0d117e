// The six themes: each applies its key colours, the choice is stored on the active board (so
// switching boards switches colours), and without a board it is kept for the device.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { makeCard, seedWorkspace, waitForStored, workspaceOf } from "./board-fixtures.mjs";

const THEMES = [
  ["foundry", "Foundry Gold", "#080909", "#10110f", "#e9e1d4", "#b59043"],
  ["obsidian", "Clean Slate", "#080909", "#10110f", "#f4f4ef", "#e6e6de"],
  ["azure", "Midnight Azure", "#070b12", "#0d1420", "#e1ebf5", "#4d91cf"],
  ["ember", "Ember Forge", "#0d0807", "#17100d", "#f2e4dc", "#c7653e"],
  ["moss", "Verdant Moss", "#080c09", "#0f1510", "#e2eadf", "#73965c"],
  ["amethyst", "Royal Amethyst", "#0b0810", "#14101b", "#eee5f3", "#9b68bc"],
];

function rgb(hex) {
  const value = Number.parseInt(hex.slice(1), 16);
  return `rgb(${value >> 16}, ${(value >> 8) & 255}, ${value & 255})`;
}

function themedBoard(id, name, theme) {
  return {
    id,
    name,
    theme,
    lists: [{ id: `list_${id}`, name: "Todo", cards: [makeCard(1, { id: `card_${id}` })] }],
    triage: [],
    suggestions: [],
  };
}

let app;
before(async () => {
  app = await launchApp();
});
after(async () => {
  await app.close();
});

async function pageColours(page) {
  return page.evaluate(() => {
    const probe = (variable) => {
      const node = document.createElement("div");
      node.style.color = `var(${variable})`;
      document.body.append(node);
      const value = getComputedStyle(node).color;
      node.remove();
      return value;
    };
    return {
      theme: document.documentElement.dataset.theme,
      values: ["--bg", "--surface", "--text", "--accent"].map(probe),
      body: getComputedStyle(document.body).backgroundColor,
    };
  });
}

describe("themes", () => {
  test("each theme applies its colours and is stored on the active board", async () => {
    await seedWorkspace(app, workspaceOf([themedBoard("board_a", "First", "foundry")]));
    const { page } = app;
    const captions = [];
    for (const [id, , bg, surface, text, accent] of THEMES) {
      await page.click("#settingsButton");
      await page.click(`#themeChoices [data-theme-choice="${id}"]`);
      captions.push(await page.textContent(`#themeChoices [data-theme-choice="${id}"]`));
      assert.equal(await page.getAttribute(`#themeChoices [data-theme-choice="${id}"]`, "aria-checked"), "true");
      const colours = await pageColours(page);
      assert.equal(colours.theme, id === "foundry" ? "" : id);
      assert.deepEqual(colours.values, [bg, surface, text, accent].map(rgb), id);
      assert.equal(colours.body, rgb(bg));
      await waitForStored(page, (stored) => stored.boards[0].theme === id);
      await page.keyboard.press("Escape");
    }
    assert.deepEqual(
      captions,
      THEMES.map((theme) => theme[1]),
    );
  });

  test("switching boards switches colours; without a board the choice is kept for the device", async () => {
    await seedWorkspace(
      app,
      workspaceOf([themedBoard("board_a", "First", "azure"), themedBoard("board_b", "Second", "ember")]),
    );
    const { page } = app;
    assert.equal((await pageColours(page)).theme, "azure");
    assert.equal(await page.getAttribute("#activeBoardDot", "data-theme"), "azure");
    await page.click("#boardSwitcherButton");
    assert.equal(await page.getAttribute('#boardList [data-board-id="board_b"] .board-dot', "data-theme"), "ember");
    await page.locator("#boardList button", { hasText: "Second" }).click();
    assert.equal((await pageColours(page)).theme, "ember");

    await seedWorkspace(app, workspaceOf([]));
    assert.equal((await pageColours(page)).theme, "");
    await page.click("#settingsButton");
    await page.click('#themeChoices [data-theme-choice="moss"]');
    assert.equal(await page.evaluate(() => localStorage.getItem("progress-board-theme")), "moss");
    await page.reload();
    await page.waitForSelector("#startupSplash", { state: "detached" });
    assert.equal((await pageColours(page)).theme, "moss");
    assert.deepEqual(app.pageErrors, []);
  });
});
