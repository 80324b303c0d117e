// A board planned against releases, for the Releases view tests and its screenshots: an
// active draft with cards of every kind, a second draft, and a published release with its
// frozen changelog.
import { makeCard, seedWorkspace, workspaceOf } from "./board-fixtures.mjs";

export const RELEASES = {
  published: "release_fixture_published",
  active: "release_fixture_active",
  later: "release_fixture_later",
};

const LONG_DESCRIPTION =
  "Players on large modpacks reported that opening the inventory while chunks generate stalls the game. " +
  "The fix moves texture uploads off the main thread and caches atlas lookups between frames for smoother play.";

export function releasesWorkspace({ mode = "patch" } = {}) {
  const card = (index, title, extra) =>
    makeCard(index, { id: `card_release_${index}`, title, targetReleaseId: RELEASES.active, ...extra });
  const board = {
    id: "board_releases",
    name: "Northwind Mod",
    theme: "foundry",
    createdAt: "2026-08-01T10:00:00.000Z",
    versionIncrementMode: mode,
    lists: [
      {
        id: "list_progress",
        name: "In Progress",
        cards: [
          card(1, "Crafting queue survives a reload", { changeType: "added", priority: "p1" }),
          card(2, "Controller support in menus", { changeType: "added", priority: "" }),
          card(3, "Tooltip typo in the smelting guide", { changeType: "ignore", priority: "", dueDate: "2026-01-05" }),
        ],
      },
      {
        id: "list_done",
        name: "Completed",
        cards: [
          card(4, "Chunk generation stalls on low-end machines", {
            changeType: "fixed",
            description: LONG_DESCRIPTION,
          }),
          card(5, "Localise the settings screen", { changeType: "changed", description: "French and German." }),
          card(6, "Refactor the config loader", { changeType: "ignore", priority: "" }),
        ],
      },
    ],
    triage: [
      {
        id: "info",
        name: "Requires More Information",
        accent: "yellow",
        cards: [card(7, "Audio desync after alt-tab", { changeType: "fixed", priority: "" })],
      },
    ],
    suggestions: [],
    releases: [
      {
        id: RELEASES.published,
        version: "2.3.0",
        status: "published",
        createdAt: "2026-06-01T09:00:00.000Z",
        publishedAt: "2026-07-14T16:30:00.000Z",
        changelog: "# Version 2.3.0\n\n## Fixed\n\n- Night vision potion duration",
      },
      { id: RELEASES.active, version: "2.4.0", status: "draft", createdAt: "2026-07-14T16:30:00.000Z" },
      { id: RELEASES.later, version: "3.0.0", status: "draft", createdAt: "2026-07-20T08:00:00.000Z" },
    ],
    activeReleaseId: RELEASES.active,
  };
  return workspaceOf([board]);
}

export async function seedReleases(app, options) {
  await seedWorkspace(app, releasesWorkspace(options));
}

// Screenshot preparation (`node scripts/dev/screenshot.mjs OUT 1440x900 tests/e2e/release-fixtures.mjs`):
// the Releases view with the published history open; HISTORY=1 opens the revision history dialog.
export async function prepare(page) {
  await seedWorkspace({ page, url: page.url().split("#")[0] }, releasesWorkspace());
  await page.click('.view-tab[data-view="releases"]');
  await page.waitForSelector(".release-panel");
  await page.click('.releases-section[data-section="published"] > summary');
  await page.click(".release-cards > summary");
  if (process.env.HISTORY === "1") {
    await page.click("#boardMenuButton");
    await page.click('[data-board-action="history"]');
    await page.waitForSelector("#revisionHistoryDialog[open]");
  }
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(300);
}
