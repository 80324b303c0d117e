// Discord follows a linked report through triage, against the test's own stack with the
// simulated Discord: "Needs info" asks the reporter once and stamps the card, "Resolved" notifies
// and locks the ticket once, a custom stage clears the request, the assistant's twelve moves go
// out five at a time, a move made while the card still syncs is sent after it, and signed out a
// move stays local.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { toastsSeen, launchCloudDevice, waitForSynced, waitForToastSeen } from "./support/cloud-page.mjs";
import { startCloudStack } from "./support/cloud-stack.mjs";
import {
  botMessages,
  claimedServer,
  linkedThreads,
  openDiscordBoard,
  moveInEditor,
  pageCard,
  putDiscordBoard,
  simDiscord,
  threadOf,
} from "./support/discord-cards.mjs";

// Waits for the toast; failing, names the toasts the page did show.
async function toastShown(page, text) {
  try {
    await waitForToastSeen(page, text, 30000);
  } catch {
    assert.fail(`no toast "${text}" among ${JSON.stringify(await toastsSeen(page))}`);
  }
}

async function until(check, what, timeout = 60000) {
  for (const start = Date.now(); !(await check());) {
    if (Date.now() - start > timeout) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

describe("Discord stage sync", () => {
  let cloud;
  let device;
  let page;
  let server;
  let report;
  let forumOnly;
  let assisted;
  const forumRequests = [];

  before(async () => {
    cloud = startCloudStack("intake-stage-sync");
    await simDiscord(cloud.stack, "/reset", {});
    const account = await cloud.newAccount("stage-sync", { username: `sync_${Date.now() % 100000}` });
    server = await claimedServer(cloud, account);
    report = { id: "card_report", title: "Crash on save", stage: "raw", changeType: "fixed" };
    Object.assign(report, await linkedThreads(cloud.stack, server, report.title));
    forumOnly = { id: "card_forum", title: "Map flickers", stage: "raw" };
    Object.assign(forumOnly, await linkedThreads(cloud.stack, server, forumOnly.title, { ticket: false }));
    assisted = [];
    const subjects = [
      "inventory",
      "map",
      "audio",
      "saving",
      "login",
      "chat",
      "shop",
      "camera",
      "quests",
      "fonts",
      "mounts",
      "weather",
    ];
    for (let at = 1; at <= 12; at += 1) {
      const fields = await linkedThreads(cloud.stack, server, `Assisted report ${at}`, { ticket: false });
      assisted.push({
        id: `card_assisted_${at}`,
        title: `The ${subjects[at - 1]} breaks after ${at} minutes`,
        description: `Every time, the ${subjects[at - 1]} stops working after ${at} minutes of play on version 1.${at}.`,
        stage: "raw",
        createdAt: "2026-12-01T10:00:00.000Z",
        ...fields,
      });
    }
    device = await launchCloudDevice(cloud.settings);
    page = device.page;
    page.on("request", (request) => {
      if (request.url().endsWith("/api/forum-state"))
        forumRequests.push({ cardId: JSON.parse(request.postData()).cardId, request, done: false });
    });
    page.on("requestfinished", (request) => {
      for (const entry of forumRequests) if (entry.request === request) entry.done = true;
    });
    await openDiscordBoard(device, account, server, [report]);
  });

  after(async () => {
    await device?.close();
    cloud?.stop();
  });

  test("Needs info asks the reporter once in the ticket and stamps the card", async () => {
    await moveInEditor(page, report.id, "info");
    await toastShown(page, "Discord reporter asked for more information");
    const asked = await botMessages(cloud.stack, report.discordThreadId);
    assert.equal(asked.length, 1, "one question in the ticket");
    assert.deepEqual(await botMessages(cloud.stack, report.discordForumThreadId), [], "not in the public post");
    const card = await pageCard(page, report.id);
    assert.ok(card.moreInfoRequestedAt, "the card is stamped");
    assert.ok(card.activity.some((entry) => entry.text === "Asked the Discord reporter for more information"));
    assert.deepEqual(
      (await threadOf(cloud.stack, report.discordForumThreadId)).applied_tag_names.at(-1),
      "Requires More Info",
    );
  });

  test("a custom stage clears the pending request without asking again", async () => {
    await moveInEditor(page, report.id, "custom_triage_1");
    await page.waitForFunction((id) => {
      const board = globalThis.__tambryStorageFaults.api.state.boards.find((entry) => entry.triage?.length);
      return board.triage
        .find((stage) => stage.id === "custom_triage_1")
        .cards.some((card) => card.id === id && !card.moreInfoRequestedAt);
    }, report.id);
    assert.equal((await botMessages(cloud.stack, report.discordThreadId)).length, 1);
  });

  test("Resolved notifies and locks the ticket once", async () => {
    await moveInEditor(page, report.id, "resolved");
    await toastShown(page, "Discord reporter notified and ticket locked");
    const ticket = await threadOf(cloud.stack, report.discordThreadId);
    assert.equal(ticket.thread_metadata.locked, true);
    assert.equal(ticket.messages.filter((message) => message.author.bot).length, 2);
    const stamped = (await pageCard(page, report.id)).resolvedNotifiedAt;
    assert.ok(stamped);
    await waitForSynced(page);
    await moveInEditor(page, report.id, "review");
    await toastShown(page, "Discord forum status updated");
    await moveInEditor(page, report.id, "resolved");
    await page.waitForFunction(
      () => globalThis.__toastsSeen.filter((text) => text === "Discord forum status updated").length >= 2,
      null,
      { timeout: 30000 },
    );
    assert.equal((await botMessages(cloud.stack, report.discordThreadId)).length, 2, "no second notice");
    assert.equal((await pageCard(page, report.id)).resolvedNotifiedAt, stamped);
  });

  test("a move made while the card still syncs is sent after it", async () => {
    await putDiscordBoard(page, [report, forumOnly]);
    await waitForSynced(page);
    await server.register();
    await simDiscord(cloud.stack, "/faults", { scope: "/channels/", delay_ms: 1500 });
    forumRequests.length = 0;
    await moveInEditor(page, forumOnly.id, "review");
    await moveInEditor(page, forumOnly.id, "raw");
    await moveInEditor(page, forumOnly.id, "clean");
    const finished = () => forumRequests.filter((entry) => entry.done).length;
    await until(() => finished() >= 2, "two forum updates");
    await until(async () => !(await page.evaluate(() => document.getElementById("cardDialog").open)), "idle");
    await simDiscord(cloud.stack, "/faults", { scope: "/channels/" });
    assert.equal(forumRequests.length, 2, "the first move, then only the latest target");
    const post = await threadOf(cloud.stack, forumOnly.discordForumThreadId);
    assert.equal(post.applied_tag_names.at(-1), "Confirmed");
  });

  test("twelve assistant moves sync as batches of five, five and two", async () => {
    await putDiscordBoard(page, [{ ...forumOnly, stage: "clean" }, ...assisted]);
    await waitForSynced(page);
    await server.register();
    await simDiscord(cloud.stack, "/faults", { scope: "/channels/", delay_ms: 400 });
    forumRequests.length = 0;
    const batches = [];
    page.on("request", (request) => {
      if (!request.url().endsWith("/api/forum-state")) return;
      const running = forumRequests.filter((entry) => !entry.done && entry.request !== request).length;
      if (!running || !batches.length) batches.push(0);
      batches[batches.length - 1] += 1;
    });
    await page.keyboard.press("Control+k");
    await page.locator(".palette-option", { hasText: "Triage Assistant" }).click();
    await page.waitForSelector("#triageAssistantDialog[open]");
    await page.waitForSelector(`#triageAssistantList .triage-row[data-card-id="${assisted[0].id}"]`);
    for (const card of assisted) {
      await page.locator(`#triageAssistantList .triage-row[data-card-id="${card.id}"] .triage-row-tick`).check();
      await page
        .locator(`#triageAssistantList .triage-row[data-card-id="${card.id}"] .triage-row-target`)
        .selectOption("clean");
    }
    await page.click("#applyTriageAssistantButton");
    await until(() => forumRequests.filter((entry) => entry.done).length >= 12, "twelve forum updates");
    await simDiscord(cloud.stack, "/faults", { scope: "/channels/" });
    assert.deepEqual(batches, [5, 5, 2]);
    assert.deepEqual(
      forumRequests.map((entry) => entry.cardId).sort(),
      assisted.map((card) => card.id).sort(),
      "one forum update per moved card",
    );
    const posts = await Promise.all(assisted.map((card) => threadOf(cloud.stack, card.discordForumThreadId)));
    assert.deepEqual(
      posts.map((post) => post.applied_tag_names.at(-1)),
      assisted.map(() => "Confirmed"),
    );
  });

  test("a stranger's thread and a failing Discord give warnings, keep the move and post nothing stray", async () => {
    const strangerGuild = await simDiscord(cloud.stack, "/guilds", { name: "Someone else" });
    const strangerThread = await simDiscord(cloud.stack, `/guilds/${strangerGuild.id}/channels`, {
      type: 0,
      name: "general",
    });
    const stranger = {
      id: "card_stranger",
      title: "Points elsewhere",
      stage: "raw",
      discordThreadId: strangerThread.id,
    };
    const flaky = { id: "card_flaky", title: "Flaky Discord", stage: "raw", changeType: "fixed" };
    Object.assign(flaky, await linkedThreads(cloud.stack, server, flaky.title));
    await putDiscordBoard(page, [{ ...forumOnly, stage: "clean" }, stranger, flaky]);
    await waitForSynced(page);
    await server.register();
    const warned = () =>
      page.evaluate(() => globalThis.__toastsSeen.filter((text) => text.startsWith("Card moved; ")).length);
    const cases = [
      [stranger, "info", strangerThread.id, () => null],
      [
        flaky,
        "resolved",
        flaky.discordThreadId,
        () => simDiscord(cloud.stack, "/faults", { scope: "/channels/", status: 500, every: 2 }),
      ],
    ];
    for (const [card, stageId, threadId, fault] of cases) {
      const before = await warned();
      const botBefore = (await botMessages(cloud.stack, threadId)).length;
      await fault();
      await moveInEditor(page, card.id, stageId);
      await until(async () => (await warned()) > before, `a warning for ${card.id}`, 30000);
      await simDiscord(cloud.stack, "/faults", { scope: "/channels/" });
      assert.equal((await pageCard(page, card.id)).stageId, stageId, "the local move stands");
      if (card !== stranger) continue;
      assert.equal((await botMessages(cloud.stack, threadId)).length, botBefore, "nothing posted there");
      assert.equal((await pageCard(page, card.id)).moreInfoRequestedAt || "", "", "a refused request stamps nothing");
    }
  });

  test("signed out, a move stays local and says so", async () => {
    const before = (await threadOf(cloud.stack, forumOnly.discordForumThreadId)).applied_tag_names;
    await page.click("#settingsButton");
    await page.click("#settingsSignOutButton");
    await waitForToastSeen(page, "Signed out. Local saving is still active.");
    await moveInEditor(page, forumOnly.id, "review");
    await waitForToastSeen(page, "Card moved locally; sign in to update Discord");
    assert.equal((await pageCard(page, forumOnly.id)).stageId, "review", "the move stands");
    assert.deepEqual((await threadOf(cloud.stack, forumOnly.discordForumThreadId)).applied_tag_names, before);
  });
});
