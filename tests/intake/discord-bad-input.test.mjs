// Hostile posts and a misbehaving Discord: clear errors, bounded work, the service stays up, and
// the owner's workspace changes only when a whole batch succeeded.
import assert from "node:assert/strict";
import { test } from "node:test";
import {
  callIntake,
  claimServer,
  discordServer,
  intakeUrls,
  ownerOf,
  rawCards,
  readWorkspace,
  sim,
} from "./discord-support.mjs";

test("huge bodies, markup and 500 attachments become cards within the limits, as plain text", async () => {
  const server = await discordServer();
  const attachments = Array.from({ length: 500 }, (_, i) => ({
    filename: `shot${i}.png`,
    url: `https://cdn.example/${i}.png`,
  }));
  await sim("POST", `/channels/${server.forum.id}/posts`, { title: "T".repeat(300), content: "x".repeat(100000) });
  await sim("POST", `/channels/${server.forum.id}/posts`, {
    title: "<img src=x onerror=alert(1)>",
    content: "**bold** <script>alert(1)</script> 🐛",
    attachments,
  });
  const owner = await ownerOf(server);
  await claimServer(owner, server);
  const answer = await callIntake("/api/import-forum", owner.token, {
    configId: owner.configId,
    batchSize: 50,
    scanCursor: "",
  });
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  assert.equal(answer.body.imported, 2);

  const cards = rawCards(await readWorkspace(owner));
  const long = cards.find((c) => c.title.startsWith("T"));
  assert.equal(long.title.length, 160);
  assert.equal(long.description.length, 12000);
  const markup = cards.find((c) => c.title.startsWith("<img"));
  assert.ok(
    markup.description.startsWith(
      "**bold** <script>alert(1)</script> 🐛\n\nAttachments:\nshot0.png: https://cdn.example/0.png",
    ),
  );
  assert.equal(markup.description.split("\n").filter((line) => line.startsWith("shot")).length, 10);
  assert.ok(markup.description.endsWith("… and 490 more attachments in the Discord post"));
});

test("a Discord answering with garbage, an error or too slowly fails the batch clearly and changes nothing", async () => {
  const server = await discordServer();
  await sim("POST", `/channels/${server.forum.id}/posts`, { count: 3, title_prefix: "Bug", content: "x" });
  const owner = await ownerOf(server);
  await claimServer(owner, server);
  const before = await readWorkspace(owner);

  const faults = [
    [{ garbage: true }, /^Discord sent an unreadable answer \(200\)\.$/],
    [{ status: 500 }, /^Discord refused the request \(500\): Simulated failure\.$/],
    [{ status: 429 }, /^Discord is rate-limiting Tambry's bot/],
    [{ delay_ms: 6000 }, /^Discord could not be reached: it answered too slowly\.$/],
  ];
  for (const [fault, message] of faults) {
    // Only this test's forum: the guild's thread list and the tag writes still answer.
    await sim("POST", "/faults", { scope: `/channels/${server.forum.id}`, ...fault });
    const started = Date.now();
    const answer = await callIntake("/api/import-forum", owner.token, {
      configId: owner.configId,
      batchSize: 50,
      scanCursor: "",
    });
    await sim("POST", "/faults", { scope: `/channels/${server.forum.id}` });
    assert.equal(answer.status, 502, JSON.stringify(fault));
    assert.match(answer.body.error, message);
    assert.equal(answer.body.code, "discord_failed");
    assert.ok(Date.now() - started < 12000, "one slow call costs at most the call's deadline");
    assert.deepEqual(await readWorkspace(owner), before, `${JSON.stringify(fault)} leaves the workspace alone`);
  }
  for (const url of intakeUrls) assert.deepEqual(await (await fetch(`${url}/health`)).json(), { ok: true });

  const recovered = await callIntake("/api/import-forum", owner.token, {
    configId: owner.configId,
    batchSize: 50,
    scanCursor: "",
  });
  assert.equal(recovered.body.imported, 3);
});

test("a starter message failing mid-batch lands none of the batch", async () => {
  const server = await discordServer();
  const { threads } = await sim("POST", `/channels/${server.forum.id}/posts`, {
    count: 5,
    title_prefix: "Bug",
    content: "x",
  });
  const owner = await ownerOf(server);
  await claimServer(owner, server);
  const before = await readWorkspace(owner);
  await sim("POST", "/faults", { scope: `/channels/${threads[3]}/messages`, status: 503 });
  const answer = await callIntake("/api/import-forum", owner.token, {
    configId: owner.configId,
    batchSize: 50,
    scanCursor: "",
  });
  await sim("POST", "/faults", { scope: `/channels/${threads[3]}/messages` });
  assert.equal(answer.status, 502);
  assert.deepEqual(await readWorkspace(owner), before);
  const posts = await Promise.all(threads.map((id) => sim("GET", `/channels/${id}`)));
  assert.ok(
    posts.every((p) => p.applied_tags.length === 0),
    "no post is marked handled without its card",
  );
});
