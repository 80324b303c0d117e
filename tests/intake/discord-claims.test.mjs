// Server ownership and the signed interactions it rests on: a connection is acted on only after a
// server administrator of that very server ran /tambry-link with the owner's code.
import assert from "node:assert/strict";
import { test } from "node:test";
import { newUser } from "../cloud/stack.mjs";
import { callIntake, claimCode, discordServer, intakeUrls, ownerOf, runCommand, sim } from "./discord-support.mjs";

const firstBatch = (owner) =>
  callIntake("/api/import-forum", owner.token, { configId: owner.configId, batchSize: 50, scanCursor: "" });

test("an unclaimed server is refused with a one-time code, and only its administrator's /tambry-link claims it", async () => {
  const server = await discordServer("Owned");
  const elsewhere = await discordServer("Elsewhere");
  await sim("POST", `/channels/${server.forum.id}/posts`, { title: "Crash", content: "boom" });
  const owner = await ownerOf(server);

  const refusal = await firstBatch(owner);
  assert.equal(refusal.status, 403);
  assert.equal(refusal.body.code, "discord_unverified");
  const code = claimCode(refusal);
  assert.match(
    refusal.body.error,
    /^Confirm this Discord server is yours: as a server administrator, run \/tambry-link [A-Z0-9]{10} in a channel the Tambry bot can see, then try again\.$/,
  );

  const attempts = [
    ["a member without Administrator", server, server.member, code, /Only a server administrator/],
    ["an administrator of another server", elsewhere, elsewhere.admin, code, /belongs to another Discord server/],
    ["a made-up code", server, server.admin, "ZZZZZZZZZZ", /unknown or was already used/],
  ];
  for (const [who, where, user, tried, reply] of attempts) {
    const delivered = await runCommand(where, user, "tambry-link", { code: tried });
    assert.equal(delivered.status, 200, who);
    assert.match(delivered.body.data.content, reply, who);
    assert.equal(delivered.body.data.flags, 64, `${who}: the reply is ephemeral`);
    assert.equal((await firstBatch(owner)).status, 403, `${who} claims nothing`);
  }

  // Each refusal above issued a new code; the first is still good because none of them spent it.
  const linked = await runCommand(server, server.admin, "tambry-link", { code: code.toLowerCase() });
  assert.match(linked.body.data.content, /now linked/);
  const imported = await firstBatch(owner);
  assert.equal(imported.status, 200);
  assert.equal(imported.body.imported, 1);

  const reused = await runCommand(server, server.admin, "tambry-link", { code });
  assert.match(reused.body.data.content, /unknown or was already used/);
});

test("another owner's claim does not cover a stranger binding the same server", async () => {
  const server = await discordServer();
  const owner = await ownerOf(server);
  const refusal = await firstBatch(owner);
  await runCommand(server, server.admin, "tambry-link", { code: claimCode(refusal) });
  assert.equal((await firstBatch(owner)).status, 200);

  const strangerAccount = await newUser("stranger");
  const forumId = server.forum.id;
  // The stranger cannot even save a connection to the owner's forum (same channel key) …
  const { error } = await strangerAccount.supabase.from("discord_channel_configs").insert({
    user_id: strangerAccount.user.id,
    guild_id: server.guild.id,
    report_channel_id: `forum_import_${forumId}`,
    ticket_channel_id: forumId,
    forum_channel_id: forumId,
    board_id: "board_1",
    intake_mode: "forum_import",
  });
  assert.ok(error, "the channel already belongs to a connection of its owner");
  // … and a panel connection of theirs in the same server is refused until they claim it.
  const { data } = await strangerAccount.supabase
    .from("discord_channel_configs")
    .insert({
      user_id: strangerAccount.user.id,
      guild_id: server.guild.id,
      report_channel_id: "123",
      ticket_channel_id: "123",
      board_id: "b",
    })
    .select("id")
    .single();
  const panel = await callIntake("/api/panel", strangerAccount.session.access_token, { configId: data.id });
  assert.equal(panel.status, 403);
  assert.equal(panel.body.code, "discord_unverified");
});

test("interactions must carry a valid, fresh signature; PING answers PONG", async () => {
  const server = await discordServer();
  const ping = await sim("POST", "/interactions", { ping: true });
  assert.equal(ping.status, 200);
  assert.deepEqual(ping.body, { type: 1 });

  const forged = await sim("POST", "/interactions", { ping: true, sign_with: "11".repeat(32) });
  assert.equal(forged.status, 401);

  for (const headers of [{}, { "x-signature-ed25519": "00".repeat(64), "x-signature-timestamp": "1" }]) {
    const response = await fetch(`${intakeUrls[0]}/discord/interactions`, {
      method: "POST",
      headers: { "content-type": "application/json", ...headers },
      body: JSON.stringify({ type: 2, guild_id: server.guild.id }),
    });
    assert.equal(response.status, 401);
    assert.equal(typeof (await response.json()).error, "string");
  }
});
