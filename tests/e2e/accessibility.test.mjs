// An automated accessibility pass with axe over the board, the Releases view, every dialog and
// floating panel of the shell, the card editor with its discard question and a list's quick
// add, in two themes (the board, Calendar and My Work in all six): no violation of serious or
// critical impact. Contrast of muted and caption text is part of it.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { AxeBuilder } from "@axe-core/playwright";
import { launchApp } from "./support/browser.mjs";
import { seedWorkspace } from "./board-fixtures.mjs";
import { LIST_MENU_BUTTON, press, SHELL_SURFACES, shellWorkspace, TILE } from "./support/shell-surfaces.mjs";

const ALL_THEMES = ["foundry", "obsidian", "azure", "ember", "moss", "amethyst"];
const SURFACE_THEMES = ["foundry", "azure"];

let app;
before(async () => {
  app = await launchApp();
});
after(async () => {
  await app.close();
});

// The serious and critical findings, each as "rule: target (summary)", so a failure names them.
async function seriousViolations(page, include) {
  const builder = new AxeBuilder({ page });
  if (include) builder.include(include);
  const { violations } = await builder.analyze();
  return violations
    .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
    .flatMap((violation) =>
      violation.nodes.map((node) => `${violation.id}: ${node.target.join(" ")} (${node.failureSummary})`),
    );
}

async function showBoard(theme) {
  await seedWorkspace(app, shellWorkspace(theme));
  await app.page.waitForSelector(TILE);
  await app.page.evaluate(() => document.fonts.ready);
}

describe("accessibility", () => {
  test("the board in every theme", async () => {
    for (const theme of ALL_THEMES) {
      await showBoard(theme);
      assert.deepEqual(await seriousViolations(app.page), [], theme);
    }
  });

  test("Calendar and My Work in every theme, with chips on today and on a day of the next month", async () => {
    const { page } = app;
    const key = (date) =>
      `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;
    const today = new Date();
    const first = new Date(today.getFullYear(), today.getMonth(), 1);
    // The grid's last cell: always a day of the next month, drawn as another month's day.
    const lastCell = new Date(first.getFullYear(), first.getMonth(), 1 - first.getDay() + 41);
    const found = {};
    for (const theme of ALL_THEMES) {
      const workspace = shellWorkspace(theme);
      const [todo] = workspace.boards[0].lists;
      todo.cards[0].dueDate = key(today);
      todo.cards[1].dueDate = key(lastCell);
      await seedWorkspace(app, workspace);
      await page.waitForSelector(TILE);
      await press(page, '.view-tab[data-view="calendar"]');
      await page.waitForSelector(".calendar-day.muted .calendar-chip");
      await page.evaluate(() => document.fonts.ready);
      const calendar = await seriousViolations(page, "#mainContent");
      if (calendar.length) found[`${theme}: Calendar`] = calendar;
      await press(page, '.view-tab[data-view="overview"]');
      await page.waitForSelector(".my-work [role=progressbar]");
      const myWork = await seriousViolations(page, "#mainContent");
      if (myWork.length) found[`${theme}: My Work`] = myWork;
    }
    assert.deepEqual(found, {});
    assert.deepEqual(app.pageErrors, []);
  });

  for (const theme of SURFACE_THEMES) {
    test(`${theme}: the Releases view, every dialog and panel, and the card editor`, async () => {
      const { page } = app;
      await showBoard(theme);
      const found = {};
      const note = (name, violations) => violations.length && (found[name] = violations);
      await press(page, '.view-tab[data-view="releases"]');
      await page.waitForSelector(".release-panel");
      note("Releases view", await seriousViolations(page, "#mainContent"));
      await press(page, '.view-tab[data-view="board"]');
      await page.waitForSelector(TILE);
      for (const { name, open, container } of SHELL_SURFACES) {
        await open(page);
        await page.waitForFunction(
          (selector) => document.querySelector(selector)?.contains(document.activeElement),
          container,
        );
        note(name, await seriousViolations(page, container));
        await page.keyboard.press("Escape");
        await page.waitForFunction((selector) => {
          const node = document.querySelector(selector);
          return !node || (node.tagName === "DIALOG" ? !node.open : node.hidden);
        }, container);
      }
      // The last surfaces leave another view shown.
      await press(page, '.view-tab[data-view="board"]');
      await page.waitForSelector(TILE);
      await press(page, TILE);
      await page.fill("#cardDescriptionInput", "Unsaved");
      await page.keyboard.press("Escape");
      await page.waitForFunction(() => document.activeElement?.id === "actionConfirmCancel");
      note("discard question", await seriousViolations(page, "#actionConfirmDialog"));
      await page.click("#actionConfirmSubmit");
      await page.waitForSelector("#cardDialog:not([open])", { state: "attached" });
      await press(page, LIST_MENU_BUTTON.replace(".list-menu-button", ".add-card-button"));
      await page.waitForSelector(".quick-add");
      note("quick add", await seriousViolations(page, ".quick-add"));
      await page.keyboard.press("Escape");
      assert.deepEqual(found, {});
      assert.deepEqual(app.pageErrors, []);
    });
  }
});
