// Automatic import: the service imports a due forum connection by itself, once, however many
// instances look for due connections at the same time.
import assert from "node:assert/strict";
import { test } from "node:test";
import { claimServer, discordServer, ownerOf, rawCards, readWorkspace, bulkPosts } from "./discord-support.mjs";

async function cardsWithin(owner, count, ms) {
  const until = Date.now() + ms;
  for (;;) {
    const cards = rawCards(await readWorkspace(owner));
    if (cards.length >= count || Date.now() > until) return cards;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

test("a connection with automatic import gets its posts without a request, each once", async () => {
  const server = await discordServer();
  const threads = await bulkPosts(server, 120, "Auto");
  const owner = await ownerOf(server, { auto_import_enabled: true, auto_import_minutes: 1 });
  const manual = await ownerOf(await discordServer(), { auto_import_enabled: false });
  await claimServer(owner, server);

  // The test stack looks for due connections twice a second; a default one, every 30 seconds.
  const cards = await cardsWithin(owner, 120, 40000);
  assert.equal(cards.length, 120);
  assert.deepEqual(new Set(cards.map((c) => c.discordForumThreadId)), new Set(threads));
  const { data } = await owner.supabase
    .from("discord_channel_configs")
    .select("last_import_at")
    .eq("id", owner.configId)
    .single();
  assert.ok(data.last_import_at);

  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.equal(rawCards(await readWorkspace(owner)).length, 120, "not imported a second time");
  assert.equal(rawCards(await readWorkspace(manual)).length, 0);
});
