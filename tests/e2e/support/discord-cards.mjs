// Helpers of the Discord stage-sync and conversation browser tests: a claimed server of the
// simulated Discord with a forum and a ticket channel, the owner's forum connection, cards linked
// to ticket threads and forum posts put on the page's board through its own save, and moves made
// in the card editor as a user makes them.
import assert from "node:assert/strict";
import { freshDevice, signInThroughDialog, waitForSynced } from "./cloud-page.mjs";
import { simulation } from "./intake-page.mjs";

export const DISCORD_BOARD = "board_discord";
const STAGES = [
  ["raw", "Raw Intake"],
  ["review", "Needs Review"],
  ["info", "Requires More Information"],
  ["clean", "Clean Bugs"],
  ["noise", "Duplicate / Noise"],
  ["resolved", "Resolved"],
  ["custom_triage_1", "Waiting on release"],
];

export const simDiscord = (stack, path, body) => simulation(stack.simDiscord.url, `/_sim${path}`, body);
export const channelAddress = (guildId, channelId) => `https://discord.com/channels/${guildId}/${channelId}`;

async function intakeCall(stack, path, token, body) {
  const response = await fetch(`${stack.intake.urls[0]}${path}`, {
    method: "POST",
    headers: { "content-type": "application/json", authorization: `Bearer ${token}` },
    body: JSON.stringify(body),
  });
  return { status: response.status, body: await response.json().catch(() => ({})) };
}

// The owner's claimed server: { guild, admin, forum, tickets, token }.
export async function claimedServer(cloud, account) {
  const { stack } = cloud;
  const guild = await simDiscord(stack, "/guilds", { name: "Game community" });
  const admin = await simDiscord(stack, `/guilds/${guild.id}/members`, { username: "owner", admin: true });
  const forum = await simDiscord(stack, `/guilds/${guild.id}/channels`, {
    type: 15,
    name: "bug-reports",
    available_tags: ["Bug", "Tracked", "New", "Reviewing", "Requires More Info", "Confirmed", "Duplicate", "Resolved"],
  });
  const tickets = await simDiscord(stack, `/guilds/${guild.id}/channels`, { type: 0, name: "tickets" });
  const client = await cloud.userClient(account.email, account.password);
  const token = (await client.auth.getSession()).data.session.access_token;
  const { data, error } = await client
    .from("discord_channel_configs")
    .insert({
      user_id: account.userId,
      guild_id: guild.id,
      report_channel_id: `forum_import_${forum.id}`,
      ticket_channel_id: tickets.id,
      forum_channel_id: forum.id,
      board_id: DISCORD_BOARD,
      intake_mode: "forum_import",
    })
    .select("id")
    .single();
  if (error) throw error;
  const refusal = await intakeCall(stack, "/api/import-forum", token, {
    configId: data.id,
    batchSize: 1,
    scanCursor: "",
  });
  const code = /\/tambry-link ([A-Z0-9]+)/.exec(refusal.body.error || "")?.[1];
  await simDiscord(stack, "/interactions", {
    guild_id: guild.id,
    channel_id: forum.id,
    user_id: admin.user.id,
    command: "tambry-link",
    options: { code },
  });
  return {
    guild,
    admin: admin.user,
    forum,
    tickets,
    token,
    client,
    register: () => intakeCall(stack, "/api/conversation-register", token, {}),
  };
}

// A ticket thread and a forum post for one report: the card fields that link them.
export async function linkedThreads(stack, server, title, { ticket = true, post = true } = {}) {
  const fields = {};
  if (ticket) {
    const thread = await simDiscord(stack, `/guilds/${server.guild.id}/channels`, {
      type: 12,
      name: title,
      parent_id: server.tickets.id,
    });
    fields.discordThreadId = thread.id;
  }
  if (post) {
    const forumPost = await simDiscord(stack, `/channels/${server.forum.id}/posts`, {
      title,
      content: "It crashes.",
      tags: ["Bug", "Tracked"],
    });
    fields.discordForumThreadId = forumPost.id;
    fields.discordForumChannelId = server.forum.id;
    fields.sourceUrl = channelAddress(server.guild.id, forumPost.id);
  }
  return fields;
}

export const threadOf = (stack, id) => simDiscord(stack, `/channels/${id}`);

export async function botMessages(stack, id) {
  return (await threadOf(stack, id)).messages.filter((message) => message.author.bot);
}

// Puts the board with `cards` ([{ id, title, stage, ...fields }]) on the page through its save.
export function putDiscordBoard(page, cards) {
  return page.evaluate(
    ({ boardId, stages, cards }) => {
      const { api } = globalThis.__tambryStorageFaults;
      const stage = ([id, name]) => ({
        id,
        name,
        accent: "blue",
        custom: id.startsWith("custom_"),
        cards: cards.filter((card) => (card.stage || "raw") === id).map(({ stage: _stage, ...card }) => card),
      });
      api.state.boards = [
        ...api.state.boards.filter((board) => board.id !== boardId),
        { id: boardId, name: "Discord reports", lists: [], triage: stages.map(stage), suggestions: [] },
      ];
      api.state.activeBoardId = boardId;
      api.saveState({ revisionChanges: ["Discord reports board"] });
      api.render();
    },
    { boardId: DISCORD_BOARD, stages: STAGES, cards },
  );
}

// A fresh device signed in as `account` with the Discord board holding `cards`, its threads
// registered with the service, on Bug Triage.
export async function openDiscordBoard(device, account, server, cards) {
  await freshDevice(device);
  await signInThroughDialog(device.page, account);
  await waitForSynced(device.page);
  await putDiscordBoard(device.page, cards);
  await waitForSynced(device.page);
  const registered = await server.register();
  assert.equal(registered.status, 200, JSON.stringify(registered.body));
  await showBugTriage(device.page);
}

// The card as the page holds it, with the id of its stage.
export function pageCard(page, cardId) {
  return page.evaluate((id) => {
    const board = globalThis.__tambryStorageFaults.api.state.boards.find((entry) => entry.triage?.length);
    for (const stage of board.triage) {
      const card = stage.cards.find((entry) => entry.id === id);
      if (card) return { ...card, stageId: stage.id };
    }
    return null;
  }, cardId);
}

export async function showBugTriage(page) {
  await page.locator(".view-tab", { hasText: "Bug Triage" }).click();
  await page.waitForSelector(".workflow-intro");
}

export async function openCardEditor(page, cardId) {
  await page.click(`.task-card[data-card-id="${cardId}"]`);
  await page.waitForSelector("#cardDialog[open]");
}

// Moves the card to `stageId` through the editor's stage field and Save.
export async function moveInEditor(page, cardId, stageId) {
  await openCardEditor(page, cardId);
  await page.selectOption("#cardStageInput", stageId);
  await page.click("#cardSaveButton");
  await page.waitForFunction(() => !document.getElementById("cardDialog").open);
}
