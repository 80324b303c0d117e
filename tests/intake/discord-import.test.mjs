// Forum import against the real intake service (two instances behind one database), the real
// PostgreSQL and the simulated Discord: batches, the Tracked tag, skipping what was imported, and
// unassociating.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  callIntake,
  claimServer,
  discordServer,
  importAll,
  ownerOf,
  rawCards,
  readWorkspace,
  sim,
} from "./discord-support.mjs";

function sum(rounds, field) {
  return rounds.reduce((total, round) => total + round[field], 0);
}

async function trackedPosts(forumId, threadIds) {
  const forum = await sim("GET", `/channels/${forumId}`);
  const tracked = forum.available_tags.find((tag) => tag.name === "Tracked");
  const posts = await Promise.all(threadIds.map((id) => sim("GET", `/channels/${id}`)));
  return posts.filter((post) => tracked && post.applied_tags.includes(tracked.id)).length;
}

test("120 posts arrive in Raw Intake in three batches across both instances; a second import adds none", async () => {
  const server = await discordServer();
  const { threads } = await sim("POST", `/channels/${server.forum.id}/posts`, {
    count: 120,
    title_prefix: "Crash",
    content: "It crashes on start",
    author: { id: "4242", username: "reporter" },
  });
  const owner = await ownerOf(server);
  await claimServer(owner, server);

  const rounds = await importAll(owner);
  assert.deepEqual(
    rounds.map((r) => [r.imported, r.processed, r.scanned, r.hasMore]),
    [
      [50, 50, 50, true],
      [50, 50, 50, true],
      [20, 20, 20, false],
    ],
  );
  assert.equal(sum(rounds, "tagged"), 120);
  assert.deepEqual(
    rounds.flatMap((r) => r.warnings),
    [],
  );
  assert.equal(rounds.at(-1).remaining, 0);

  const cards = rawCards(await readWorkspace(owner));
  assert.equal(cards.length, 120);
  assert.deepEqual(new Set(cards.map((c) => c.discordForumThreadId)), new Set(threads));
  const card = cards.find((c) => c.discordForumThreadId === threads[0]);
  assert.equal(card.title, "Crash 1");
  assert.equal(card.description, "It crashes on start");
  assert.equal(card.reporter, "reporter");
  assert.equal(card.sourceUrl, `https://discord.com/channels/${server.guild.id}/${threads[0]}`);
  assert.equal(card.discordForumChannelId, server.forum.id);
  assert.equal(await trackedPosts(server.forum.id, threads), 120);

  const again = await importAll(owner);
  assert.equal(sum(again, "imported"), 0);
  assert.equal(sum(again, "tagged"), 0);
  assert.equal(rawCards(await readWorkspace(owner)).length, 120);
});

test("the date limit, the excluded tag and archived posts decide what is imported", async () => {
  const server = await discordServer();
  const day = 86400000;
  const post = (title, extra = {}) =>
    sim("POST", `/channels/${server.forum.id}/posts`, { title, content: title, ...extra });
  await post("fresh");
  await post("fresh archived", { archived: true });
  await post("resolved already", { tags: ["Resolved"] });
  await post("old", { created_at: new Date(Date.now() - 40 * day).toISOString() });
  await post("old archived", { archived: true, created_at: new Date(Date.now() - 40 * day).toISOString() });
  const owner = await ownerOf(server, { import_all: false, import_days: 30, excluded_tag_name: "Resolved" });
  await claimServer(owner, server);

  const rounds = await importAll(owner);
  const titles = rawCards(await readWorkspace(owner)).map((c) => c.title);
  assert.deepEqual(titles.sort(), ["fresh", "fresh archived"]);
  assert.equal(sum(rounds, "imported"), 2);
});

test("unassociating removes Tracked in batches and stops automatic import; the cards stay and are not imported again", async () => {
  const server = await discordServer();
  const { threads } = await sim("POST", `/channels/${server.forum.id}/posts`, {
    count: 60,
    title_prefix: "Bug",
    content: "x",
  });
  const owner = await ownerOf(server);
  await claimServer(owner, server);
  await importAll(owner);
  assert.equal(await trackedPosts(server.forum.id, threads), 60);

  let cursor = "";
  let removed = 0;
  for (let round = 0; round < 10; round += 1) {
    const answer = await callIntake(
      "/api/unassociate-forum",
      owner.token,
      { configId: owner.configId, batchSize: 50, scanCursor: cursor },
      round,
    );
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    removed += answer.body.removed;
    if (!answer.body.hasMore) break;
    cursor = answer.body.nextCursor;
  }
  assert.equal(removed, 60);
  assert.equal(await trackedPosts(server.forum.id, threads), 0);
  const { data } = await owner.supabase
    .from("discord_channel_configs")
    .select("auto_import_enabled")
    .eq("id", owner.configId)
    .single();
  assert.equal(data.auto_import_enabled, false);

  const again = await importAll(owner);
  assert.equal(sum(again, "imported"), 0, "posts in the imported table are skipped without their tag");
  assert.equal(rawCards(await readWorkspace(owner)).length, 60);
});

test("import requests that are malformed or not the caller's are refused before any Discord work", async () => {
  const server = await discordServer();
  const owner = await ownerOf(server);
  const stranger = await ownerOf(await discordServer());
  const cases = [
    ["malformed config id", owner, { configId: "nope", batchSize: 50 }, 400],
    ["batch too large", owner, { configId: owner.configId, batchSize: 51 }, 400],
    ["batch not a number", owner, { configId: owner.configId, batchSize: "50" }, 400],
    ["cursor we never gave", owner, { configId: owner.configId, batchSize: 50, scanCursor: "x:1" }, 400],
    ["another owner's connection", stranger, { configId: owner.configId, batchSize: 50 }, 404],
  ];
  for (const [what, caller, body, status] of cases) {
    const answer = await callIntake("/api/import-forum", caller.token, body);
    assert.equal(answer.status, status, what);
    assert.equal(typeof answer.body.error, "string", what);
  }
  const noToken = await callIntake("/api/import-forum", "", { configId: owner.configId });
  assert.equal(noToken.status, 401);
});
