// The Tambry Triage Bridge against the test's own stack: the intake service, the simulated
// Discord and the cloud stand-in. A forum connection is saved, the service asks for proof that
// the server is the owner's (a non-administrator's /tambry-link claims nothing, the admin's
// does), "Import now" brings 120 posts into Raw Intake in three batches with the progress bar,
// and a second import adds none.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { createBoardThroughDialog } from "./support/actions.mjs";
import {
  freshDevice,
  launchCloudDevice,
  signInThroughDialog,
  waitForSynced,
  waitForToastSeen,
} from "./support/cloud-page.mjs";
import { startCloudStack } from "./support/cloud-stack.mjs";
import { simulation } from "./support/intake-page.mjs";

const simDiscord = (stack, path, body) => simulation(stack.simDiscord.url, path, body);

const statusText = (page) => page.textContent("#discordSetupMessage");

function rawCount(page) {
  return page.evaluate(
    () => globalThis.__tambryStorageFaults.api.state.boards[0].triage.find((stage) => stage.id === "raw").cards.length,
  );
}

// Every value and visibility the import bar showed, from now on.
function recordProgress(page) {
  return page.evaluate(() => {
    globalThis.__progress = [];
    const bar = document.getElementById("discordImportProgress");
    new MutationObserver(() => globalThis.__progress.push({ value: bar.value, hidden: bar.hidden })).observe(bar, {
      attributes: true,
    });
  });
}

describe("the Tambry Triage Bridge on the intake service", () => {
  let cloud;
  let device;
  let page;
  let guild;
  let admin;
  let stranger;
  let forum;
  const importRequests = [];

  before(async () => {
    cloud = startCloudStack("intake-discord");
    assert.ok(cloud.stack.simDiscord, "the stack runs the simulated Discord");
    await simDiscord(cloud.stack, "/_sim/reset", {});
    guild = await simDiscord(cloud.stack, "/_sim/guilds", { name: "Game community" });
    admin = await simDiscord(cloud.stack, `/_sim/guilds/${guild.id}/members`, { username: "owner", admin: true });
    stranger = await simDiscord(cloud.stack, `/_sim/guilds/${guild.id}/members`, { username: "visitor" });
    forum = await simDiscord(cloud.stack, `/_sim/guilds/${guild.id}/channels`, {
      type: 15,
      name: "bug-reports",
      available_tags: ["New", "Reviewing", "Requires More Info", "Confirmed", "Duplicate", "Resolved", "Tracked"],
    });
    await simDiscord(cloud.stack, `/_sim/channels/${forum.id}/posts`, {
      count: 120,
      title_prefix: "Forum bug",
      content: "The inventory closes by itself when I open the map.",
      author: { id: "5550001", username: "player" },
    });
    device = await launchCloudDevice(cloud.settings);
    page = device.page;
    page.on("request", (request) => {
      if (request.url().endsWith("/api/import-forum")) importRequests.push(JSON.parse(request.postData()));
    });
    const account = await cloud.newAccount("intake-discord", { username: `bridge_${Date.now() % 100000}` });
    await freshDevice(device);
    await createBoardThroughDialog(page, "Bridge board");
    await signInThroughDialog(page, account);
    await waitForSynced(page);
  });

  after(async () => {
    await device?.close();
    cloud?.stop();
  });

  test("the set-up dialog opens from Connections, checks its links and takes the focus", async () => {
    await page.click("#settingsButton");
    await page.click("#openDiscordSetupButton");
    await page.waitForSelector("#discordSetupDialog[open]");
    await page.waitForFunction(() => document.activeElement?.id === "discordBoardInput");
    await page.waitForFunction(
      () => document.getElementById("discordSetupList").textContent === "No Discord channels linked yet.",
    );
    await page.fill("#discordReportLinkInput", `https://discord.com/channels/${guild.id}/111`);
    await page.fill("#discordTicketLinkInput", `https://discord.com/channels/${guild.id}/112`);
    await page.fill("#discordForumLinkInput", `https://discord.com/channels/999/${forum.id}`);
    await page.click("#discordSetupSubmit");
    assert.equal(await statusText(page), "Paste valid channel links from the same Discord server.");
    await page.locator("#discordSimpleModeInput").check({ force: true });
    assert.equal(await page.isVisible("#discordPanelSetupFields"), false);
    assert.equal(await page.isVisible("#discordSimpleSetupFields"), true);
    assert.equal(await page.textContent("#discordSetupSubmit"), "Save and import");
  });

  test("a forum is linked once an administrator of its server confirms it, then imports 120 posts in three batches", async () => {
    await page.fill("#discordForumLinkInput", `https://discord.com/channels/${guild.id}/${forum.id}`);
    await page.click("#discordSetupSubmit");
    await page.waitForFunction(() =>
      document.getElementById("discordSetupMessage").textContent.startsWith("Confirm this Discord server is yours"),
    );
    const refusal = await statusText(page);
    const code = /\/tambry-link (\S+)/.exec(refusal)?.[1];
    assert.ok(code, `the status names the command to run: ${refusal}`);
    await page.waitForSelector(".discord-setup-row");
    await page.screenshot({ path: "build/intake-discord-dialog.png" });

    const claim = (userId) =>
      simDiscord(cloud.stack, "/_sim/interactions", {
        guild_id: guild.id,
        channel_id: forum.id,
        user_id: userId,
        command: "tambry-link",
        options: { code },
      });
    await claim(stranger.user.id);
    const importButton = page.locator(".discord-setup-row button", { hasText: "Import now" });
    await importButton.click();
    await page.waitForFunction(() =>
      document.getElementById("discordSetupMessage").textContent.startsWith("Confirm this Discord server is yours"),
    );
    assert.equal(await rawCount(page), 0, "a non-administrator's claim binds nothing");

    const { body } = await simDiscord(cloud.stack, "/_sim/interactions", {
      guild_id: guild.id,
      channel_id: forum.id,
      user_id: admin.user.id,
      command: "tambry-link",
      options: { code: /\/tambry-link (\S+)/.exec(await statusText(page))[1] },
    });
    assert.equal(body.type, 4, "the administrator's claim is answered");
    importRequests.length = 0;
    await recordProgress(page);
    await importButton.click();
    await waitForToastSeen(page, "Imported 120 new forum posts", 30000);
    assert.deepEqual(
      importRequests.map((request) => [request.batchSize, request.scanCursor === ""]),
      [
        [50, true],
        [50, false],
        [50, false],
      ],
    );
    assert.equal(await statusText(page), "Imported 120 new posts; tagged 120 as handled.");
    const progress = await page.evaluate(() => globalThis.__progress);
    const shown = progress.filter((step) => !step.hidden).map((step) => step.value);
    assert.equal(shown[0], 2, "the bar starts at 2 %");
    assert.ok(shown.includes(12) && shown.includes(100), `the bar moves with the rounds: ${shown}`);
    assert.equal(progress.at(-1).hidden, true, "the bar goes once the import ends");
    await page.waitForFunction(
      () =>
        globalThis.__tambryStorageFaults.api.state.boards[0].triage.find((stage) => stage.id === "raw").cards.length ===
        120,
    );
    assert.equal(await page.isEnabled(".discord-setup-row button >> text=Import now"), true);
  });

  test("a second import adds nothing", async () => {
    await page.locator(".discord-setup-row button", { hasText: "Import now" }).click();
    await waitForToastSeen(page, "Imported 0 new forum posts", 30000);
    assert.equal(await rawCount(page), 120);
  });

  test("Pause and Unassociate Tambry act on the connection", async () => {
    await page.locator(".discord-setup-row button", { hasText: "Pause" }).click();
    await waitForToastSeen(page, "Discord intake paused");
    await page.waitForSelector(".discord-setup-row button:text-is('Enable')");
    assert.equal(await page.locator(".discord-setup-row button", { hasText: "Import now" }).count(), 0);
    await page.locator(".discord-setup-row button", { hasText: "Unassociate Tambry" }).click();
    await page.waitForSelector("#actionConfirmDialog[open]");
    await page.click("#actionConfirmSubmit");
    await waitForToastSeen(page, "Tambry unassociated from the Discord Forum", 30000);
    assert.match(
      await statusText(page),
      /^Tambry unassociated\. Removed Tracked from 120 posts; existing Tambry cards were kept\.$/,
    );
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.getElementById("discordSetupDialog").open);
  });

  test("a report panel connection is saved, posts its panel, is edited with its mode locked and removed", async () => {
    const report = await simDiscord(cloud.stack, `/_sim/guilds/${guild.id}/channels`, { type: 0, name: "report-bugs" });
    await page.click("#settingsButton");
    await page.click("#openDiscordSetupButton");
    await page.waitForSelector("#discordSetupDialog[open]");
    assert.equal(await page.isChecked("#discordSimpleModeInput"), false, "the dialog opens in panel mode");
    await page.fill("#discordReportLinkInput", `https://discord.com/channels/${guild.id}/${report.id}`);
    await page.fill("#discordTicketLinkInput", `https://discord.com/channels/${guild.id}/${report.id}`);
    await page.selectOption("#discordFormTypeInput", "suggestion");
    await page.fill("#discordReviewerRoleInput", "role-1");
    await page.click("#discordSetupSubmit");
    assert.equal(await statusText(page), "Reviewer role ID must be the numeric Discord role ID.");
    await page.fill("#discordReviewerRoleInput", "4242");
    await page.click("#discordSetupSubmit");
    await waitForToastSeen(page, "Discord intake channel linked");
    assert.equal(await statusText(page), "Channel linked. Run /tambry-panel in that Discord channel.");
    const row = page.locator(".discord-setup-row", { hasText: "Suggestions" });
    assert.equal(await row.locator("p").first().textContent(), `Channel ${report.id}`);

    await row.locator("button", { hasText: "Post panel" }).click();
    await waitForToastSeen(page, "Discord report panel posted", 30000);
    const channel = await simDiscord(cloud.stack, `/_sim/channels/${report.id}`);
    assert.ok(channel.messages.length >= 1, "the panel reached the report channel");

    await row.locator("button", { hasText: "Edit" }).click();
    assert.equal(await statusText(page), "Editing this report panel and Conversation Bridge.");
    assert.equal(await page.isDisabled("#discordSimpleModeInput"), true);
    assert.equal(
      await page.inputValue("#discordReportLinkInput"),
      `https://discord.com/channels/${guild.id}/${report.id}`,
    );
    assert.equal(await page.inputValue("#discordReviewerRoleInput"), "4242");
    assert.equal(await page.textContent("#discordSetupSubmit"), "Update connection");

    await row.locator("button", { hasText: "Remove" }).click();
    await page.waitForSelector("#actionConfirmDialog[open]");
    await page.click("#actionConfirmSubmit");
    await waitForToastSeen(page, "Discord channel link removed");
    assert.equal(await page.isDisabled("#discordSimpleModeInput"), false, "removing the edited row ends the edit");
    await page.waitForFunction(
      () => !document.querySelector(".discord-setup-row")?.textContent.includes("Suggestions"),
    );
    await page.keyboard.press("Escape");
  });

  test("publishing a release asks the service to notify its reporters once the cloud holds it", async () => {
    const notices = [];
    page.on("response", async (response) => {
      if (response.url().endsWith("/api/release-published"))
        notices.push({
          request: JSON.parse(response.request().postData()),
          status: response.status(),
          body: await response.json(),
        });
    });
    await page.click('.view-tab[data-view="releases"]');
    const publish = page.locator('.release-panel [data-release-action="publish"]').first();
    const releaseId = await publish.evaluate((button) => button.closest(".release-panel").dataset.releaseId);
    await publish.click();
    await page.waitForSelector("#actionConfirmDialog[open]");
    await page.click("#actionConfirmSubmit");
    await page.waitForFunction(() => !document.getElementById("actionConfirmDialog").open);
    await waitForSynced(page);
    for (let wait = 0; wait < 200 && !notices.length; wait += 1) await new Promise((done) => setTimeout(done, 50));
    const boardId = await page.evaluate(() => globalThis.__tambryStorageFaults.api.state.boards[0].id);
    assert.deepEqual(
      notices.map(({ request, status }) => [request, status]),
      [[{ boardId, releaseId }, 200]],
    );
    assert.deepEqual([notices[0].body.notified, notices[0].body.failed], [0, 0]);
  });
});
