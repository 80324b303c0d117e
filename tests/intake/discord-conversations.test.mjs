// The owner's side of a card's Discord conversation: threads verified before the bot speaks in
// them, replies into the private ticket or the public post kept as outbound rows, and a failing
// Discord that leaves the workspace as it was.
import assert from "node:assert/strict";
import { test } from "node:test";
import { callIntake, discordServer, sim } from "./discord-support.mjs";
import {
  address,
  botMessages,
  cardIn,
  claimedOwner,
  conversationRows,
  discordThreads,
  storedState,
  writeCards,
} from "./conversation-support.mjs";

async function ownerWithCards(cards = []) {
  const setup = await claimedOwner();
  const { ticket, post } = await discordThreads(setup.server, setup.tickets);
  const linked = {
    id: "card_1",
    title: "Crash on save",
    stage: "info",
    discordThreadId: ticket.id,
    discordForumThreadId: post.id,
    sourceUrl: address(setup.server, post.id),
  };
  await writeCards(setup.owner, [linked, ...cards]);
  return { ...setup, ticket, post };
}

const reply = (owner, body, instance = 0) =>
  callIntake("/api/conversation-reply", owner.token, { boardId: "board_1", cardId: "card_1", ...body }, instance);

test("replies go into the ticket or the post and come back as outbound rows", async () => {
  const { owner, ticket, post } = await ownerWithCards();
  const registered = await callIntake("/api/conversation-register", owner.token, {});
  assert.equal(registered.status, 200, JSON.stringify(registered.body));
  assert.equal(registered.body.registered, 2);
  assert.equal((await callIntake("/api/conversation-register", owner.token, {}, 1)).body.registered, 0);

  const cases = [
    ["private", ticket.id, "Could you send the log file?"],
    ["public", post.id, "<b>Thanks</b>, we are on it."],
    ["private", ticket.id, "é".repeat(2000)],
  ];
  for (const [i, [visibility, threadId, text]] of cases.entries()) {
    const answer = await reply(owner, { visibility, text }, i);
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    const { message } = answer.body;
    assert.equal(message.direction, "outbound");
    assert.equal(message.visibility, visibility);
    assert.equal(message.body, text);
    assert.equal(message.card_id, "card_1");
    const sent = await botMessages(threadId);
    assert.equal(sent.at(-1).content, text, "the text reached Discord as written");
  }
  const rows = await conversationRows(owner, "card_1");
  assert.deepEqual(
    rows.map((r) => [r.visibility, r.direction]),
    cases.map(([visibility]) => [visibility, "outbound"]),
  );
});

test("bad replies are refused before anything is posted", async () => {
  const { owner, ticket, post } = await ownerWithCards([{ id: "card_local", title: "No Discord" }]);
  await callIntake("/api/conversation-register", owner.token, {});
  const cases = [
    [{ visibility: "private", text: "x".repeat(2001) }, 400, "reply_too_long"],
    [{ visibility: "private", text: "  \n " }, 400, "reply_empty"],
    [{ visibility: "secret", text: "hi" }, 400, "bad_request"],
    [{ visibility: "private", text: "hi", cardId: "card_local" }, 409, "no_discord_thread"],
    [{ visibility: "public", text: "hi", cardId: "card_missing" }, 404, "card_not_found"],
    [{ visibility: "public", text: "hi", boardId: "board_x" }, 404, "board_not_found"],
  ];
  for (const [body, status, code] of cases) {
    const answer = await reply(owner, body);
    assert.equal(answer.status, status, JSON.stringify(body));
    assert.equal(answer.body.code, code);
    assert.ok(answer.body.error);
  }
  assert.deepEqual(await botMessages(ticket.id), []);
  assert.deepEqual(await botMessages(post.id), []);
  assert.deepEqual(await conversationRows(owner, "card_1"), []);
});

test("a thread outside the owner's claimed connections is refused everywhere", async () => {
  const setup = await claimedOwner();
  // Another team's server the bot is also in, and a channel of the owner's own server that no
  // connection names.
  const stranger = await discordServer("Stranger");
  const strangerTickets = await sim("POST", `/guilds/${stranger.guild.id}/channels`, { type: 0, name: "t" });
  const theirs = await discordThreads(stranger, strangerTickets, "Their report", ["Bug"]);
  const offside = await sim("POST", `/guilds/${setup.server.guild.id}/channels`, { type: 0, name: "general" });
  const offsideThread = await sim("POST", `/guilds/${setup.server.guild.id}/channels`, {
    type: 12,
    name: "chat",
    parent_id: offside.id,
  });
  const cards = [
    {
      id: "card_1",
      title: "Stranger ticket",
      stage: "info",
      discordThreadId: theirs.ticket.id,
      discordForumThreadId: theirs.post.id,
      sourceUrl: address(stranger, theirs.ticket.id),
    },
    { id: "card_2", title: "Address only", stage: "resolved", sourceUrl: address(stranger, theirs.ticket.id) },
    { id: "card_3", title: "Own server, other channel", stage: "info", discordThreadId: offsideThread.id },
  ];
  await writeCards(setup.owner, cards);
  const before = await storedState(setup.owner);

  const registered = await callIntake("/api/conversation-register", setup.owner.token, {});
  assert.equal(registered.status, 200);
  assert.equal(registered.body.registered, 0);
  assert.equal(registered.body.refused, 4);

  const attempts = [
    ["/api/request-info", { cardId: "card_1" }],
    ["/api/forum-state", { cardId: "card_1" }],
    ["/api/resolve", { cardId: "card_2" }],
    ["/api/request-info", { cardId: "card_3" }],
    ["/api/conversation-reply", { cardId: "card_1", visibility: "private", text: "hello" }],
    ["/api/conversation-reply", { cardId: "card_1", visibility: "public", text: "hello" }],
    ["/api/conversation-reply", { cardId: "card_3", visibility: "private", text: "hello" }],
  ];
  for (const [path, body] of attempts) {
    const answer = await callIntake(path, setup.owner.token, { boardId: "board_1", ...body });
    assert.equal(answer.status, 403, `${path} ${JSON.stringify(body)}`);
    assert.equal(answer.body.code, "discord_thread_unknown");
    assert.match(answer.body.error, /will not post there/);
  }
  for (const id of [theirs.ticket.id, theirs.post.id, offsideThread.id]) assert.deepEqual(await botMessages(id), []);
  assert.deepEqual((await sim("GET", `/channels/${theirs.post.id}`)).applied_tag_names, ["Bug"]);
  assert.equal((await storedState(setup.owner)).updated_at, before.updated_at, "the workspace is untouched");
});

test("a failing Discord gives clear errors and stamps only the steps that happened", async () => {
  const { owner, ticket, post } = await ownerWithCards([]);
  const fault = (threadId, switches) => sim("POST", "/faults", { scope: `/channels/${threadId}`, ...switches });
  // A thread Discord cannot show right now is a warning and is checked again on the next call.
  await fault(ticket.id, { status: 500 });
  const partly = await callIntake("/api/conversation-register", owner.token, {});
  await fault(ticket.id, {});
  assert.equal(partly.status, 200);
  assert.equal(partly.body.registered, 1);
  assert.match(partly.body.warnings.join(" "), /could not be checked: Discord refused the request \(500\)/);
  assert.equal((await callIntake("/api/conversation-register", owner.token, {}, 1)).body.registered, 1);
  const cases = [
    [
      "request-info, Discord down",
      ticket.id,
      { status: 500 },
      "/api/request-info",
      /Discord refused the request \(500\)/,
    ],
    ["request-info, garbage", ticket.id, { garbage: true }, "/api/request-info", /unreadable answer/],
    // Every second call fails: the post is read, the tag change is refused.
    ["forum-state, half failing", post.id, { status: 503, every: 2 }, "/api/forum-state", /\(503\)/],
  ];
  for (const [name, threadId, switches, path, error] of cases) {
    const before = await storedState(owner);
    await fault(threadId, switches);
    const body = { boardId: "board_1", cardId: "card_1", visibility: "private", text: "Any logs?" };
    const answer = await callIntake(path, owner.token, body);
    await fault(threadId, {});
    assert.equal(answer.status, 502, `${name}: ${JSON.stringify(answer.body)}`);
    assert.equal(answer.body.code, "discord_failed", name);
    assert.match(answer.body.error, error, name);
    assert.equal((await storedState(owner)).updated_at, before.updated_at, `${name}: workspace unchanged`);
  }

  // Replies with every second call failing: the one Discord took is kept, the other is not.
  await fault(ticket.id, { status: 500, every: 2 });
  const replies = [];
  for (const text of ["First question", "Second question"])
    replies.push(await reply(owner, { visibility: "private", text }));
  await fault(ticket.id, {});
  assert.deepEqual(
    replies.map((r) => r.status),
    [200, 502],
  );
  assert.match(replies[1].body.error, /Discord refused the request \(500\)/);
  assert.deepEqual(
    (await conversationRows(owner, "card_1")).map((r) => r.body),
    ["First question"],
  );
  assert.deepEqual(
    (await botMessages(ticket.id)).map((m) => m.content),
    ["First question"],
  );

  // Resolving with every second call failing: the note goes out, the lock fails and says so.
  const { card } = cardIn(await storedState(owner), "card_1");
  await writeCards(owner, [{ ...card, stage: "resolved" }]);
  await fault(ticket.id, { status: 500, every: 2 });
  const resolved = await callIntake("/api/resolve", owner.token, { boardId: "board_1", cardId: "card_1" });
  await fault(ticket.id, {});
  assert.equal(resolved.status, 200, JSON.stringify(resolved.body));
  assert.match(resolved.body.warnings[0], /told, but the ticket could not be locked/);
  assert.equal(cardIn(await storedState(owner), "card_1").card.resolvedNotifiedAt, resolved.body.notifiedAt);
  assert.equal((await sim("GET", `/channels/${ticket.id}`)).thread_metadata.locked, false);
  assert.equal((await botMessages(ticket.id)).length, 2, "the first reply and the note");
  const again = await callIntake("/api/resolve", owner.token, { boardId: "board_1", cardId: "card_1" }, 1);
  assert.equal(again.body.skipped, true, "the reporter is told once");
});
