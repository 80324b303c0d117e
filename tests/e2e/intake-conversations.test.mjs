// A reporter's Discord messages on the owner's page, against the test's own stack with the
// simulated Discord: an inbound message reaches the open card's "Private Discord" group and the
// Reporter Inbox without a reload, counts on the Bug Triage badge until the card is opened, and
// its markup and script link stay inert; replies to the ticket and (after the question) to the
// forum post reach Discord. The reporter writes in the simulated ticket; the service relays it.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { launchCloudDevice, waitForToastSeen } from "./support/cloud-page.mjs";
import { startCloudStack } from "./support/cloud-stack.mjs";
import {
  botMessages,
  claimedServer,
  linkedThreads,
  openDiscordBoard,
  openCardEditor,
  simDiscord,
} from "./support/discord-cards.mjs";

const REPORTER = { id: "5550001", username: "player" };

// A reporter's message in the simulated ticket; the service's polling relays it as an inbound row.
function inbound(cloud, threadId, { content, attachments = [] }) {
  return simDiscord(cloud.stack, `/channels/${threadId}/messages`, { author: REPORTER, content, attachments });
}

const badgeText = (page) =>
  page.evaluate(() => {
    const badge = document.getElementById("reporterInboxBadge");
    return badge && !badge.hidden ? badge.textContent : "";
  });

describe("Discord conversations on the page", () => {
  let cloud;
  let device;
  let page;
  let account;
  let report;

  before(async () => {
    // Replies are relayed by the service's polling: quickly here, so the test need not wait long.
    process.env.INTAKE_CONVERSATION_POLL_MS = "300";
    cloud = startCloudStack("intake-conversations");
    await simDiscord(cloud.stack, "/reset", {});
    account = await cloud.newAccount("conversations", { username: `talk_${Date.now() % 100000}` });
    const server = await claimedServer(cloud, account);
    report = { id: "card_talk", title: "Crash on save", stage: "review" };
    Object.assign(report, await linkedThreads(cloud.stack, server, report.title));
    device = await launchCloudDevice(cloud.settings);
    page = device.page;
    await openDiscordBoard(device, account, server, [
      report,
      { id: "card_plain", title: "No Discord link", stage: "raw" },
    ]);
  });

  after(async () => {
    await device?.close();
    cloud?.stop();
  });

  test("a card without Discord links shows no Discord groups and no reply destinations", async () => {
    await openCardEditor(page, "card_plain");
    const groups = await page.$$eval("details.comment-group", (nodes) =>
      nodes.map((node) => node.dataset.commentGroup),
    );
    assert.deepEqual(groups, ["internal", "shared"]);
    assert.equal(await page.isVisible("#commentDestinationInput"), false);
    await page.keyboard.press("Escape");
  });

  test("an inbound message counts on the badge, reaches the open inbox live, and opening the card reads it", async () => {
    await page.click("#openReporterInboxButton");
    await page.waitForSelector("#reporterInboxDialog[open]");
    await page.waitForFunction(
      () => document.getElementById("reporterInboxList").textContent === "No reporter replies yet.",
    );
    await inbound(cloud, report.discordThreadId, {
      content: '<img src=x onerror="globalThis.__owned=1">Still crashing',
      attachments: [
        { filename: "trick", url: "javascript:globalThis.__owned=2" },
        { filename: "log.txt", url: "https://cdn.example/log.txt" },
      ],
    });
    await page.waitForFunction(
      () => document.getElementById("reporterInboxList").textContent.includes("Still crashing"),
      null,
      {
        timeout: 15000,
      },
    );
    assert.equal(await page.textContent("#reporterInboxTitle"), "Reporter Inbox");
    assert.match(await page.textContent("#reporterInboxList"), /Crash on save.*Private.*player: <img src=x/);
    await page.click("#reporterInboxDialog button:text-is('Done')");
    await page.waitForFunction(() => !document.getElementById("reporterInboxDialog").open);

    await inbound(cloud, report.discordThreadId, { content: "Any news?" });
    await page.waitForFunction(() => document.getElementById("reporterInboxBadge")?.textContent === "1", null, {
      timeout: 15000,
    });
    await openCardEditor(page, report.id);
    await page.waitForFunction(
      () =>
        document
          .querySelector('details.comment-group[data-comment-group="private"]')
          ?.textContent.includes("Any news?"),
      null,
      { timeout: 15000 },
    );
    const group = page.locator('details.comment-group[data-comment-group="private"]');
    assert.match(await group.textContent(), /player.*Private Discord · Received/);
    assert.equal(await group.locator("img").count(), 0, "markup stays text");
    assert.deepEqual(
      await group.locator("a.comment-attachment").evaluateAll((links) => links.map((link) => link.href)),
      ["https://cdn.example/log.txt"],
    );
    assert.equal(await page.evaluate(() => globalThis.__owned), undefined);
    await page.waitForFunction(() => document.getElementById("reporterInboxBadge")?.hidden === true, null, {
      timeout: 15000,
    });

    await inbound(cloud, report.discordThreadId, { content: "Here is a video" });
    await page.waitForFunction(
      () =>
        document
          .querySelector('details.comment-group[data-comment-group="private"]')
          ?.textContent.includes("Here is a video"),
      null,
      { timeout: 15000 },
    );
    assert.equal(await badgeText(page), "", "a message for the open card is read at once");
  });

  test("a private reply and, after the question, a public reply reach Discord", async () => {
    await page.selectOption("#commentDestinationInput", "private");
    assert.equal(
      await page.textContent("#commentDestinationHint"),
      "Sends immediately to the reporter’s private Discord ticket.",
    );
    await page.fill("#newCommentInput", "Thanks, we are on it.");
    await page.click("#addCommentButton");
    await waitForToastSeen(page, "Reply sent to the private ticket", 15000);
    const ticket = await botMessages(cloud.stack, report.discordThreadId);
    assert.ok(ticket.some((message) => message.content.includes("Thanks, we are on it.")));

    await page.selectOption("#commentDestinationInput", "public");
    await page.fill("#newCommentInput", "A fix ships next week.");
    await page.click("#addCommentButton");
    await page.waitForSelector("#actionConfirmDialog[open]");
    assert.equal(await page.textContent("#actionConfirmTitle"), "Post this reply publicly?");
    await page.click("#actionConfirmCancel");
    assert.equal(
      await page.inputValue("#newCommentInput"),
      "A fix ships next week.",
      "declined: nothing sent, text kept",
    );
    assert.equal((await botMessages(cloud.stack, report.discordForumThreadId)).length, 0);
    await page.click("#addCommentButton");
    await page.waitForSelector("#actionConfirmDialog[open]");
    await page.click("#actionConfirmSubmit");
    await waitForToastSeen(page, "Reply posted publicly", 15000);
    const post = await botMessages(cloud.stack, report.discordForumThreadId);
    assert.ok(post.some((message) => message.content.includes("A fix ships next week.")));
    assert.match(await page.textContent('details.comment-group[data-comment-group="public"]'), /Public Discord · Sent/);
    await page.screenshot({ path: "build/intake-conversations.png" });
  });

  test("the Tambry Inbox lists the Discord messages", async () => {
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.getElementById("cardDialog").open);
    await page.locator(".view-tab", { hasText: "My Work" }).click();
    await page.locator("button", { hasText: "Open inbox" }).click();
    await page.waitForSelector("#reporterInboxDialog[open]");
    assert.equal(await page.textContent("#reporterInboxTitle"), "Tambry Inbox");
    await page.waitForFunction(() => document.getElementById("reporterInboxList").textContent.includes("Any news?"));
    await page.screenshot({ path: "build/intake-tambry-inbox.png" });
    await page.click("#closeReporterInboxButton");
  });
});
