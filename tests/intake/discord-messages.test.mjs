// What the bot posts for an owner: the report panel, and the shipped note to the reporters of a
// published release's resolved cards.
import assert from "node:assert/strict";
import { test } from "node:test";
import { callIntake, claimCode, discordServer, ownerOf, readWorkspace, runCommand, sim } from "./discord-support.mjs";

async function panelOwner(server, reportChannelId, connection = {}) {
  return ownerOf(server, {
    report_channel_id: reportChannelId,
    ticket_channel_id: reportChannelId,
    forum_channel_id: server.forum.id,
    intake_mode: "panel",
    import_all: false,
    ...connection,
  });
}

async function claim(owner, server) {
  const refusal = await callIntake("/api/panel", owner.token, { configId: owner.configId });
  assert.equal(refusal.body.code, "discord_unverified");
  await runCommand(server, server.admin, "tambry-link", { code: claimCode(refusal) });
}

test("Post panel and /tambry-panel put the report button into the report channel", async () => {
  const server = await discordServer();
  const reports = await sim("POST", `/guilds/${server.guild.id}/channels`, { type: 0, name: "reports" });
  const owner = await panelOwner(server, reports.id);
  await claim(owner, server);

  const posted = await callIntake("/api/panel", owner.token, { configId: owner.configId });
  assert.equal(posted.status, 200, JSON.stringify(posted.body));
  const command = await runCommand(server, server.admin, "tambry-panel", {}, { channel_id: reports.id });
  assert.equal(command.body.data.content, "Report panel posted.");
  const byMember = await runCommand(server, server.member, "tambry-panel", {}, { channel_id: reports.id });
  assert.match(byMember.body.data.content, /Only a server administrator/);

  const channel = await sim("GET", `/channels/${reports.id}`);
  assert.equal(channel.messages.length, 2);
  for (const message of channel.messages) {
    assert.equal(message.author.bot, true);
    assert.equal(message.components[0].components[0].custom_id, "tambry-report");
  }

  const forum = await callIntake("/api/import-forum", owner.token, { configId: owner.configId, batchSize: 50 });
  assert.equal(forum.status, 400, "a panel connection is no forum import");
});

test("a published release notifies the reporters of its resolved Discord cards once", async () => {
  const server = await discordServer();
  const reports = await sim("POST", `/guilds/${server.guild.id}/channels`, { type: 0, name: "reports" });
  const ticket = await sim("POST", `/guilds/${server.guild.id}/channels`, { type: 0, name: "ticket" });
  const post = await sim("POST", `/channels/${server.forum.id}/posts`, { title: "Public", content: "x" });
  const owner = await panelOwner(server, reports.id);
  await claim(owner, server);

  const address = (id) => `https://discord.com/channels/${server.guild.id}/${id}`;
  const resolvedCards = [
    {
      id: "c_ticket",
      title: "Ticket bug",
      targetReleaseId: "r1",
      discordThreadId: ticket.id,
      sourceUrl: address(ticket.id),
    },
    {
      id: "c_forum",
      title: "Forum bug",
      targetReleaseId: "r1",
      discordForumThreadId: post.id,
      sourceUrl: address(post.id),
    },
    {
      id: "c_other_release",
      title: "Later",
      targetReleaseId: "r2",
      discordThreadId: ticket.id,
      sourceUrl: address(ticket.id),
    },
    { id: "c_local", title: "No Discord", targetReleaseId: "r1" },
    { id: "c_gone", title: "Deleted ticket", targetReleaseId: "r1", discordThreadId: "999", sourceUrl: address("999") },
  ];
  const { data: row } = await owner.supabase.from("board_states").select("data").eq("user_id", owner.user.id).single();
  const board = row.data.boards[0];
  board.releases = [
    { id: "r1", version: "2.4.0", status: "published" },
    { id: "r2", version: "2.5.0", status: "draft" },
  ];
  board.triage.push({ id: "resolved", name: "Resolved", cards: resolvedCards });
  await owner.supabase.from("board_states").update({ data: row.data }).eq("user_id", owner.user.id);

  const first = await callIntake("/api/release-published", owner.token, { boardId: "board_1", releaseId: "r1" }, 1);
  assert.equal(first.status, 200, JSON.stringify(first.body));
  assert.deepEqual(first.body, { notified: 2, failed: 1 });
  const ticketMessages = (await sim("GET", `/channels/${ticket.id}`)).messages;
  assert.deepEqual(
    ticketMessages.map((m) => m.content),
    ["The fix for your report “Ticket bug” shipped in version 2.4.0. Thank you for reporting it!"],
  );
  assert.equal((await sim("GET", `/channels/${post.id}`)).messages.length, 2, "the starter and the note");

  const stored = (await readWorkspace(owner)).data.boards[0].triage.find((s) => s.id === "resolved").cards;
  const stamped = stored.filter((c) => c.shippedNotifiedAt).map((c) => c.id);
  assert.deepEqual(stamped.sort(), ["c_forum", "c_ticket"]);

  const second = await callIntake("/api/release-published", owner.token, { boardId: "board_1", releaseId: "r1" });
  assert.deepEqual(second.body, { notified: 0, failed: 1 }, "only the undeliverable one is tried again");

  const cases = [
    [{ boardId: "board_1", releaseId: "nope" }, 404],
    [{ boardId: "other", releaseId: "r1" }, 404],
    [{ boardId: "board_1" }, 400],
  ];
  for (const [body, status] of cases)
    assert.equal((await callIntake("/api/release-published", owner.token, body)).status, status);
});

test("a connection with notifications off sends no shipped notes", async () => {
  const server = await discordServer();
  const reports = await sim("POST", `/guilds/${server.guild.id}/channels`, { type: 0, name: "reports" });
  const ticket = await sim("POST", `/guilds/${server.guild.id}/channels`, { type: 0, name: "ticket" });
  const owner = await panelOwner(server, reports.id, { notify_on_ship: false });
  await claim(owner, server);
  const { data: row } = await owner.supabase.from("board_states").select("data").eq("user_id", owner.user.id).single();
  row.data.boards[0].releases = [{ id: "r1", version: "1.0.0", status: "published" }];
  row.data.boards[0].triage.push({
    id: "resolved",
    cards: [
      {
        id: "c1",
        title: "Bug",
        targetReleaseId: "r1",
        discordThreadId: ticket.id,
        sourceUrl: `https://discord.com/channels/${server.guild.id}/${ticket.id}`,
      },
    ],
  });
  await owner.supabase.from("board_states").update({ data: row.data }).eq("user_id", owner.user.id);
  const answer = await callIntake("/api/release-published", owner.token, { boardId: "board_1", releaseId: "r1" });
  assert.deepEqual(answer.body, { notified: 0, failed: 0 });
  assert.equal((await sim("GET", `/channels/${ticket.id}`)).messages.length, 0);
});
