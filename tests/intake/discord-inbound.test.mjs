// Reporters' replies in recorded Discord threads arrive as inbound conversation rows, bounded and
// with web links only; a private reply to a request for information puts the card back in review.
import assert from "node:assert/strict";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { callIntake, sim } from "./discord-support.mjs";
import {
  address,
  cardIn,
  claimedOwner,
  conversationRows,
  discordThreads,
  watchConversations,
  storedState,
  writeCards,
} from "./conversation-support.mjs";

async function ownerWithThreads(card = {}, connection = {}) {
  const setup = await claimedOwner(connection);
  const { ticket, post } = await discordThreads(setup.server, setup.tickets);
  await writeCards(setup.owner, [
    {
      id: "card_1",
      title: "Crash on save",
      stage: "info",
      moreInfoRequestedAt: "2027-01-03T05:00:00.000Z",
      discordThreadId: ticket.id,
      discordForumThreadId: post.id,
      sourceUrl: address(setup.server, post.id),
      ...card,
    },
  ]);
  const registered = await callIntake("/api/conversation-register", setup.owner.token, {});
  assert.equal(registered.body.registered, 2, JSON.stringify(registered.body));
  return { ...setup, ticket, post };
}

async function inboundRows(owner, count) {
  for (let i = 0; i < 100; i += 1) {
    const rows = (await conversationRows(owner, "card_1")).filter((r) => r.direction === "inbound");
    if (rows.length >= count) return rows;
    await sleep(100);
  }
  throw new Error(`fewer than ${count} inbound rows arrived`);
}

const reporter = { id: "4242", username: "reporter" };

test("replies in the ticket and the post arrive once each, as text with web links only", async () => {
  const { owner, ticket, post } = await ownerWithThreads({ stage: "review" });
  const realtime = await watchConversations(owner);
  const huge = "long ".repeat(10000);
  const sent = [
    [ticket.id, { content: "<img src=x onerror=alert(1)> **bold**", attachments: [] }],
    [
      ticket.id,
      {
        content: "",
        attachments: [
          { filename: "log.txt", url: "https://cdn.discordapp.com/a/log.txt" },
          { filename: "evil", url: "javascript:alert(1)" },
          { filename: "data", url: "data:text/html,<b>x</b>" },
          { filename: "spaced", url: "https://cdn.example/a b" },
        ],
      },
    ],
    [post.id, { content: huge }],
  ];
  for (const [channel, message] of sent)
    await sim("POST", `/channels/${channel}/messages`, { author: reporter, ...message });
  // Tambry's own messages in the thread are not relayed back.
  await callIntake("/api/conversation-reply", owner.token, {
    boardId: "board_1",
    cardId: "card_1",
    visibility: "private",
    text: "ok",
  });

  const rows = await inboundRows(owner, 3);
  await sleep(1200); // two more polling rounds on each instance relay nothing twice
  const settled = (await conversationRows(owner, "card_1")).filter((r) => r.direction === "inbound");
  assert.equal(settled.length, 3, "each message is relayed once");
  await realtime.stop();
  assert.deepEqual(
    realtime.seen
      .filter((r) => r.direction === "inbound")
      .map((r) => r.id)
      .sort(),
    settled.map((r) => r.id).sort(),
    "every inbound row reached the page through realtime",
  );
  const byBody = (prefix) => rows.find((r) => r.body.startsWith(prefix));
  const markup = byBody("<img");
  assert.equal(markup.body, "<img src=x onerror=alert(1)> **bold**", "markup is kept as text");
  assert.equal(markup.visibility, "private");
  assert.equal(markup.author_name, "reporter");
  assert.ok(markup.discord_created_at);
  const links = rows.find((r) => r.body === "");
  assert.deepEqual(links.attachments, [{ name: "log.txt", url: "https://cdn.discordapp.com/a/log.txt" }]);
  const long = byBody("long");
  assert.equal(long.visibility, "public");
  assert.equal(long.body.length, 4000);
  assert.ok(long.body.endsWith("…"));
  assert.equal(cardIn(await storedState(owner), "card_1").stageId, "review", "a card outside info stays put");
});

test("a private reply to a request for information moves the card back to review when the connection says so", async () => {
  const cases = [
    { name: "private reply, auto review on", channel: "ticket", connection: {}, stage: "review" },
    { name: "public reply", channel: "post", connection: {}, stage: "info" },
    { name: "auto review off", channel: "ticket", connection: { auto_review_on_reply: false }, stage: "info" },
  ];
  for (const { name, channel, connection, stage } of cases) {
    const setup = await ownerWithThreads({}, connection);
    await sim("POST", `/channels/${setup[channel].id}/messages`, { author: reporter, content: "Steps: open, save." });
    await inboundRows(setup.owner, 1);
    await sleep(300);
    const { card, stageId } = cardIn(await storedState(setup.owner), "card_1");
    assert.equal(stageId, stage, name);
    if (stage === "review") {
      assert.equal(card.moreInfoRequestedAt, undefined, `${name}: the request is answered`);
      assert.match(card.activity.at(-1).text, /reporter replied on Discord/);
    } else assert.ok(card.moreInfoRequestedAt, name);
  }
});

test("threads of a connection with conversation sync off are not read", async () => {
  const { owner, ticket } = await ownerWithThreads({}, { conversation_sync_enabled: false });
  await sim("POST", `/channels/${ticket.id}/messages`, { author: reporter, content: "hello?" });
  await sleep(1500);
  assert.deepEqual(await conversationRows(owner, "card_1"), []);
});
