// Releases in Chromium: the view of a planned board, suggested versions per mode, creating,
// activating, editing, deleting and publishing releases (with the manual next version), the
// frozen changelog, and copying and exporting it in the browser and through the desktop bridge.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { launchApp } from "./support/browser.mjs";
import { seedWorkspace, toastText, workspaceOf } from "./board-fixtures.mjs";
import { RELEASES, seedReleases } from "./release-fixtures.mjs";
import { injectStorageFaults } from "./support/storage.mjs";

let app;
before(async () => {
  app = await launchApp();
  await injectStorageFaults(app.page);
  await app.context.grantPermissions(["clipboard-read", "clipboard-write"]);
});
after(() => app.close());

async function openReleases(options) {
  await seedReleases(app, options);
  app.pageErrors.length = 0;
  await app.page.click('.view-tab[data-view="releases"]');
  await app.page.waitForSelector(".release-panel");
}

const panel = (releaseId) => `.release-panel[data-release-id="${releaseId}"]`;

function panelFacts(releaseId) {
  return app.page.$eval(panel(releaseId), (node) => ({
    version: node.querySelector(".release-version").textContent,
    status: node.querySelector(".release-status").textContent,
    actions: [...node.querySelectorAll(".release-actions button")].map((button) => button.textContent),
    readiness: [...(node.querySelector(".release-readiness")?.children || [])].map((part) => part.textContent),
    cards: node.querySelector(".release-cards > summary").textContent,
    changelogTitle: node.querySelector(".release-changelog h4").textContent,
    changelog: node.querySelector(".release-changelog-text").textContent,
  }));
}

function board() {
  return app.page.evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    return JSON.parse(JSON.stringify(api.state.boards[0]));
  });
}

async function releaseAction(releaseId, action) {
  await app.page.click(`${panel(releaseId)} [data-release-action="${action}"]`);
}

async function answerText(text) {
  await app.page.waitForSelector("#textDialog[open]");
  await app.page.fill("#textDialogInput", text);
  await app.page.keyboard.press("Enter");
}

async function confirm() {
  await app.page.waitForSelector("#actionConfirmDialog[open]");
  await app.page.click("#actionConfirmSubmit");
}

const newestRevisionTexts = async () => {
  await app.page.evaluate(() => globalThis.__tambryStorageFaults.api.revisionRecordingSettled());
  return app.page.evaluate(() => globalThis.__tambryStorageFaults.api.state.boards[0].revisions[0].changes);
};

describe("the Releases view", () => {
  test("drafts newest first with readiness and changelog, the published history collapsed", async () => {
    await openReleases();
    const { page } = app;
    assert.equal(await page.textContent(".releases-header h2"), "Releases");
    assert.deepEqual(
      await page.$$eval(".release-drafts > .release-panel", (nodes) => nodes.map((node) => node.dataset.releaseId)),
      [RELEASES.later, RELEASES.active],
    );
    const active = await panelFacts(RELEASES.active);
    assert.deepEqual(
      { ...active, changelog: undefined },
      {
        version: "2.4.0",
        status: "Next release",
        actions: ["Edit version", "Publish release"],
        readiness: [
          "Needs attention",
          "Clear the outstanding release checks below",
          "1 blocker · 1 needs info · 2 overdue · 1 missing changelog",
        ],
        cards: "7 cards",
        changelogTitle: "Changelog preview",
        changelog: undefined,
      },
    );
    const summary =
      "Players on large modpacks reported that opening the inventory while chunks generate stalls the game. " +
      "The fix moves texture uploads off the main thread and caches atlas lookups betw…";
    assert.equal(
      active.changelog,
      [
        "# Version 2.4.0",
        "",
        "## Added",
        "",
        "- Crafting queue survives a reload",
        "- Controller support in menus",
        "",
        "## Changed",
        "",
        "- Localise the settings screen — French and German.",
        "",
        "## Fixed",
        "",
        `- Chunk generation stalls on low-end machines — ${summary}`,
        "- Audio desync after alt-tab",
      ].join("\n"),
    );
    assert.deepEqual(await panelFacts(RELEASES.later), {
      version: "3.0.0",
      status: "Draft",
      actions: ["Use for new cards", "Edit version", "Delete draft", "Publish release"],
      readiness: ["Ready to publish", "No release blockers detected"],
      cards: "0 cards",
      changelogTitle: "Changelog preview",
      changelog: "# Version 3.0.0\n\nNo user-facing changes recorded.",
    });
    assert.equal(
      await page.textContent('.releases-section[data-section="published"] > summary'),
      "Published release history1 release · Latest 2.3.0",
    );
    assert.equal(await page.isVisible(panel(RELEASES.published)), false, "the history starts collapsed");
    await page.click('.releases-section[data-section="published"] > summary');
    // The section draws its panels when it opens, on the toggle event after the click.
    await page.waitForSelector('.releases-section[data-section="published"] .release-panel');
    const published = await panelFacts(RELEASES.published);
    assert.deepEqual(
      [published.status, published.changelogTitle, published.actions],
      ["Published", "Generated changelog", ["Edit version"]],
    );
    assert.equal(published.changelog, "# Version 2.3.0\n\n## Fixed\n\n- Night vision potion duration");

    await page.click(".switch:has(#truncateChangelogToggle)");
    assert.equal(await toastText(page), "Changelogs now use titles only");
    assert.doesNotMatch((await panelFacts(RELEASES.active)).changelog, / — /);
    assert.ok((await newestRevisionTexts()).includes("Enabled title-only changelogs"));
    assert.equal(await page.isVisible(panel(RELEASES.published)), true, "an open section stays open");
    await page.selectOption("#versionModeSelect", "whole");
    assert.equal((await board()).versionIncrementMode, "whole");
    assert.ok((await newestRevisionTexts()).includes("Changed next-version mode to Whole number"));
    assert.deepEqual(app.pageErrors, []);
  });

  test("the suggested version follows the last release and the board's mode", async () => {
    const cases = [
      // [versions in creation order, mode, suggestion]
      [["1.0.0"], "patch", "1.0.1"],
      [["1.0.1", "1.0.0"], "patch", "1.0.2"],
      [["build-7"], "patch", "1.0.0"],
      [["build-7"], "whole", "1"],
      [["V9"], "whole", "10"],
      [["2.3.4"], "major", "3.0.0"],
      [["2.3.4"], "minor", "2.4.0"],
      [["2.3.4"], "manual", ""],
    ];
    for (const [versions, mode, suggestion] of cases) {
      const releases = versions.map((version, index) => ({
        id: `release_${index}`,
        version,
        status: "draft",
        createdAt: "2026-01-01T00:00:00.000Z",
      }));
      await seedWorkspace(
        app,
        workspaceOf([{ id: "board_v", name: "Versions", lists: [], releases, versionIncrementMode: mode }]),
      );
      await app.page.click('.view-tab[data-view="releases"]');
      await app.page.click("#createReleaseButton");
      await app.page.waitForSelector("#textDialog[open]");
      assert.equal(await app.page.inputValue("#textDialogInput"), suggestion, `${versions} in ${mode}`);
      await app.page.keyboard.press("Escape");
    }
  });
});

describe("release actions", () => {
  test("create, activate, edit and delete, refusing versions already used", async () => {
    await openReleases();
    const { page } = app;
    await page.click("#createReleaseButton");
    assert.equal(await page.textContent("#textDialogTitle"), "Create a release");
    await answerText("2.4.0");
    assert.equal(await toastText(page), "That version already exists");
    await page.click("#createReleaseButton");
    await answerText("3.0.1");
    assert.equal(await toastText(page), "Release 3.0.1 created");
    let stored = await board();
    const created = stored.releases.at(-1);
    assert.deepEqual([created.version, created.status, stored.activeReleaseId], ["3.0.1", "draft", created.id]);
    assert.equal(await page.inputValue("#releaseFilterSelect"), created.id, "the release filter follows");

    await releaseAction(RELEASES.later, "activate");
    assert.equal(await toastText(page), "New cards will target 3.0.0");
    assert.equal((await panelFacts(RELEASES.later)).status, "Next release");
    assert.equal((await panelFacts(created.id)).status, "Draft");

    await page.focus(`${panel(RELEASES.active)} [data-release-action="edit"]`);
    await page.keyboard.press("Enter");
    await answerText("3.0.0");
    assert.equal(await toastText(page), "That version already exists");
    await releaseAction(RELEASES.active, "edit");
    await answerText("2.4.1");
    assert.equal(await toastText(page), "Version updated");
    assert.equal(
      await page.evaluate(() => document.activeElement?.dataset.focusKey),
      `edit:${RELEASES.active}`,
      "the focus comes back to the control after the redraw",
    );
    stored = await board();
    assert.equal(stored.releases.find((release) => release.id === RELEASES.active).version, "2.4.1");
    assert.equal(stored.lists[0].cards[0].targetReleaseId, RELEASES.active, "cards keep their target");

    await releaseAction(created.id, "delete");
    await page.waitForSelector("#actionConfirmDialog[open]");
    assert.deepEqual(
      [await page.textContent("#actionConfirmTitle"), await page.textContent("#actionConfirmWarning")],
      ["Delete release draft?", "Draft 3.0.1 will be deleted."],
    );
    assert.equal(await page.textContent("#actionConfirmSubmit"), "Delete draft");
    await page.click("#actionConfirmSubmit");
    assert.equal(await toastText(page), "Draft 3.0.1 deleted");
    assert.equal(
      (await board()).releases.some((release) => release.id === created.id),
      false,
    );
    assert.ok((await newestRevisionTexts()).includes("Deleted unused draft 3.0.1"));
    assert.deepEqual(app.pageErrors, []);
  });

  test("publishing freezes the changelog, opens the next draft and is announced only when signed in", async () => {
    await openReleases();
    const { page } = app;
    await page.evaluate(() => {
      const { api } = globalThis.__tambryStorageFaults;
      globalThis.announced = [];
      api.defineFeature({ id: "release-listener", releasePublished: (release) => globalThis.announced.push(release) });
    });
    const before = (await panelFacts(RELEASES.active)).changelog;
    await releaseAction(RELEASES.active, "publish");
    await page.waitForSelector("#actionConfirmDialog[open]");
    assert.deepEqual(
      [await page.textContent("#actionConfirmTitle"), await page.textContent("#actionConfirmIntro")],
      ["Publish 2.4.0?", "This freezes the generated changelog and moves the version into release history."],
    );
    assert.equal(await page.getAttribute("#actionConfirmSubmit", "class"), "button primary");
    await page.click("#actionConfirmSubmit");
    assert.equal(await toastText(page), "2.4.0 published. 2.4.1 is ready next.");
    let stored = await board();
    const published = stored.releases.find((release) => release.id === RELEASES.active);
    assert.equal(published.status, "published");
    assert.equal(published.changelog, before);
    assert.ok(Date.parse(published.publishedAt) > 0);
    const next = stored.releases.at(-1);
    assert.deepEqual([next.version, next.status, stored.activeReleaseId], ["2.4.1", "draft", next.id]);
    assert.equal(stored.lists[0].cards[0].targetReleaseId, RELEASES.active, "cards keep their target");
    assert.deepEqual(await page.evaluate(() => globalThis.announced), [], "signed out: nothing is announced");

    await page.evaluate(() => {
      const { api } = globalThis.__tambryStorageFaults;
      const card = api.state.boards[0].lists[0].cards[0];
      card.title = "Renamed after publishing";
      api.saveState();
      api.render();
    });
    await page.click('.releases-section[data-section="published"] > summary');
    // The section draws its panels when it opens, on the toggle event after the click.
    await page.waitForSelector('.releases-section[data-section="published"] .release-panel');
    assert.equal((await panelFacts(RELEASES.active)).changelog, before, "the frozen changelog does not change");

    await page.evaluate(() => (globalThis.__tambryStorageFaults.api.cloud.user = { id: "user_1" }));
    await releaseAction(next.id, "publish");
    await confirm();
    assert.equal(await toastText(page), "2.4.1 published. 2.4.2 is ready next.");
    await page.waitForFunction(() => globalThis.announced.length === 1);
    assert.deepEqual(await page.evaluate(() => globalThis.announced), [
      { boardId: "board_releases", releaseId: next.id, version: "2.4.1" },
    ]);
    await page.evaluate(() => (globalThis.__tambryStorageFaults.api.cloud.user = null));
    stored = await board();
    assert.equal(stored.releases.filter((release) => release.status === "draft").length, 2);
    assert.deepEqual(app.pageErrors, []);
  });

  test("the release filter says what it hides: a card set to Unscheduled, then every card after publishing", async () => {
    await seedReleases(app);
    const { page } = app;
    const titles = () => page.$$eval("#boardCanvas .task-card .card-title", (nodes) => nodes.length);
    const notice = () => page.textContent("#hiddenCardsNotice");
    assert.equal(await titles(), 6);
    assert.equal(await page.locator("#hiddenCardsNotice").count(), 0, "nothing hidden, no line");
    assert.equal(await page.textContent("#filterCount"), "");

    await page.locator(".task-card", { hasText: "Controller support in menus" }).click();
    await page.waitForSelector("#cardDialog[open]");
    await page.selectOption("#cardReleaseInput", "");
    await page.click("#cardSaveButton");
    assert.equal(await toastText(page), "Card saved · now in Unscheduled, hidden by the release filter");
    assert.equal(await titles(), 5);
    assert.equal(await notice(), "Release 2.4.0 · 1 unscheduled card — Show all");
    assert.equal(await page.textContent("#filterCount"), "(1)");

    await page.click('.view-tab[data-view="releases"]');
    await releaseAction(RELEASES.active, "publish");
    await confirm();
    await page.click('.view-tab[data-view="board"]');
    assert.equal(await titles(), 0);
    assert.equal(await notice(), "Release 2.4.1 · 6 cards in other releases or unscheduled — Show all");
    await page.click('.view-tab[data-view="triage"]');
    assert.equal(await notice(), "Release 2.4.1 · 1 card in other releases — Show all");
    await page.click('.view-tab[data-view="board"]');

    // The way out is a real button: reached and pressed from the keyboard.
    await page.focus("#hiddenCardsButton");
    await page.keyboard.press("Enter");
    assert.equal(await titles(), 6);
    assert.equal(await page.locator("#hiddenCardsNotice").count(), 0);
    assert.equal(await page.textContent("#filterCount"), "");
    assert.equal(await page.evaluate(() => document.activeElement.id), "mainContent");
    await page.click('.view-tab[data-view="triage"]');
    assert.equal(await page.locator("#hiddenCardsNotice").count(), 0, "Show all lifts the filter in every view");
    await page.click('.view-tab[data-view="board"]');
    assert.deepEqual(app.pageErrors, []);
  });

  test("in manual mode publishing asks for the next version and refuses one already used", async () => {
    await openReleases({ mode: "manual" });
    const { page } = app;
    await releaseAction(RELEASES.active, "publish");
    await confirm();
    await page.waitForSelector("#textDialog[open]");
    assert.deepEqual(
      [
        await page.textContent("#textDialogTitle"),
        await page.textContent("#textDialogLabel"),
        await page.textContent("#textDialogSubmit"),
        await page.inputValue("#textDialogInput"),
      ],
      ["Choose the next release", "Next version number", "Publish release", "2.4.1"],
    );
    await answerText("3.0.0");
    assert.equal(await toastText(page), "That next version already exists");
    assert.equal(
      (await board()).releases.find((release) => release.id === RELEASES.active).status,
      "draft",
      "the release stays unpublished",
    );
    await releaseAction(RELEASES.active, "publish");
    await confirm();
    await answerText("2.5.0-rc1");
    assert.equal(await toastText(page), "2.4.0 published. 2.5.0-rc1 is ready next.");
    assert.deepEqual(app.pageErrors, []);
  });
});

describe("copying and exporting the changelog", () => {
  test("copy to the clipboard, or say it could not", async () => {
    await openReleases();
    const { page } = app;
    await releaseAction(RELEASES.later, "copy");
    assert.equal(await toastText(page), "Changelog copied");
    assert.equal(
      await page.evaluate(() => navigator.clipboard.readText()),
      "# Version 3.0.0\n\nNo user-facing changes recorded.",
    );
    await page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new DOMException("denied", "NotAllowedError"));
    });
    await releaseAction(RELEASES.later, "copy");
    assert.equal(await toastText(page), "Could not copy the changelog");
  });

  test("export as a download, or through the desktop host's save command", async () => {
    await openReleases();
    const { page } = app;
    const [download] = await Promise.all([page.waitForEvent("download"), releaseAction(RELEASES.active, "export")]);
    assert.equal(download.suggestedFilename(), "Changelog-2.4.0.md");
    assert.equal(await readFile(await download.path(), "utf8"), (await panelFacts(RELEASES.active)).changelog);
    assert.equal(await toastText(page), "Changelog exported");

    const outcomes = [
      // [what the host's save command does, toast]
      ["written", "Changelog exported"],
      ["cancelled", null],
      ["failed", "Tambry could not save that board: disk full"],
    ];
    for (const [outcome, toast] of outcomes) {
      await page.evaluate((outcome) => {
        globalThis.savedFiles = [];
        document.getElementById("toast").hidden = true;
        globalThis.TambryDesktop = {
          isDesktop: true,
          async saveTextFile(suggestedName, contents) {
            globalThis.savedFiles.push({ suggestedName, contents });
            if (outcome === "failed") throw new Error("Tambry could not save that board: disk full");
            return outcome === "written";
          },
        };
      }, outcome);
      await releaseAction(RELEASES.later, "export");
      await page.waitForFunction(() => globalThis.savedFiles.length === 1);
      assert.deepEqual(await page.evaluate(() => globalThis.savedFiles), [
        { suggestedName: "Changelog-3.0.0.md", contents: "# Version 3.0.0\n\nNo user-facing changes recorded." },
      ]);
      if (toast) assert.equal(await toastText(page), toast, outcome);
      else assert.equal(await page.isHidden("#toast"), true, outcome);
    }
    assert.deepEqual(app.pageErrors, []);
  });
});
