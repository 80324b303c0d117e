// The reporter and the forum follow a Discord card through triage: the forum post's status tag,
// one request for more information per stay in "info", one note and a locked ticket on "resolved".
import assert from "node:assert/strict";
import { test } from "node:test";
import { callIntake, sim } from "./discord-support.mjs";
import {
  address,
  botMessages,
  cardIn,
  claimedOwner,
  discordThreads,
  storedState,
  writeCards,
} from "./conversation-support.mjs";

async function ownerWithCard(card) {
  const setup = await claimedOwner();
  const { ticket, post } = await discordThreads(setup.server, setup.tickets);
  const full = {
    id: "card_1",
    title: "Crash on save",
    discordThreadId: ticket.id,
    discordForumThreadId: post.id,
    discordForumChannelId: setup.server.forum.id,
    sourceUrl: address(setup.server, post.id),
    ...card,
  };
  await writeCards(setup.owner, [full]);
  const registered = await callIntake("/api/conversation-register", setup.owner.token, {});
  assert.equal(registered.status, 200, JSON.stringify(registered.body));
  return { ...setup, ticket, post };
}

const call = (owner, path, instance = 0) =>
  callIntake(path, owner.token, { boardId: "board_1", cardId: "card_1" }, instance);

test("request-info asks the reporter once per stay, in the ticket, and stamps the card", async () => {
  const { owner, ticket, post } = await ownerWithCard({ stage: "info" });
  const [first, second] = await Promise.all([call(owner, "/api/request-info", 0), call(owner, "/api/request-info", 1)]);
  for (const answer of [first, second]) assert.equal(answer.status, 200, JSON.stringify(answer.body));
  const asked = [first.body, second.body].filter((b) => !b.skipped);
  assert.equal(asked.length, 1, "two instances asked at once: one asks, the other sees the stamp");
  const messages = await botMessages(ticket.id);
  assert.equal(messages.length, 1);
  assert.match(messages[0].content, /more information[\s\S]*“Crash on save”|“Crash on save”[\s\S]*more information/);
  assert.deepEqual(await botMessages(post.id), [], "the ticket is asked, not the public post");
  const { card } = cardIn(await storedState(owner), "card_1");
  assert.equal(card.moreInfoRequestedAt, asked[0].requestedAt);
});

test("request-info asks in the forum post when the card has no ticket, and only while in info", async () => {
  const cases = [
    { stage: "info", asked: true },
    { stage: "review", asked: false },
  ];
  for (const { stage, asked } of cases) {
    const { owner, post } = await ownerWithCard({ stage, discordThreadId: "" });
    const answer = await call(owner, "/api/request-info");
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    assert.equal(answer.body.skipped, !asked, stage);
    assert.equal((await botMessages(post.id)).length, asked ? 1 : 0, stage);
    assert.equal(Boolean(cardIn(await storedState(owner), "card_1").card.moreInfoRequestedAt), asked, stage);
  }
});

test("resolve tells the reporter and locks the ticket once", async () => {
  const { owner, ticket } = await ownerWithCard({ stage: "resolved" });
  const [first, second] = await Promise.all([call(owner, "/api/resolve", 0), call(owner, "/api/resolve", 1)]);
  for (const answer of [first, second]) assert.equal(answer.status, 200, JSON.stringify(answer.body));
  const done = [first.body, second.body].filter((b) => !b.skipped);
  assert.equal(done.length, 1);
  assert.deepEqual(done[0].warnings, []);
  const thread = await sim("GET", `/channels/${ticket.id}`);
  assert.equal(thread.thread_metadata.locked, true);
  assert.equal(thread.thread_metadata.archived, true);
  assert.equal(thread.messages.filter((m) => m.author.bot).length, 1);
  assert.match(thread.messages.at(-1).content, /resolved/);
  assert.equal(cardIn(await storedState(owner), "card_1").card.resolvedNotifiedAt, done[0].notifiedAt);
  const again = await call(owner, "/api/resolve");
  assert.equal(again.body.skipped, true);
  assert.equal(again.body.notifiedAt, done[0].notifiedAt);
});

test("forum-state puts the stage's status tag on the post and keeps its other tags", async () => {
  const { owner, post, server } = await ownerWithCard({ stage: "raw" });
  const cases = [
    ["raw", "New"],
    ["review", "Reviewing"],
    ["info", "Requires More Info"],
    ["clean", "Confirmed"],
    ["noise", "Duplicate"],
    ["resolved", "Resolved"],
    ["review", "Reviewing"],
  ];
  for (const [i, [stage, tag]] of cases.entries()) {
    const { card } = cardIn(await storedState(owner), "card_1");
    await writeCards(owner, [{ ...card, stage }]);
    const answer = await call(owner, "/api/forum-state", i);
    assert.equal(answer.status, 200, JSON.stringify(answer.body));
    assert.equal(answer.body.skipped, false, stage);
    const thread = await sim("GET", `/channels/${post.id}`);
    assert.deepEqual(thread.applied_tag_names, ["Bug", "Tracked", tag], stage);
  }
  const forum = await sim("GET", `/channels/${server.forum.id}`);
  assert.equal(forum.available_tag_names.filter((n) => n === "Resolved").length, 1, "an existing tag is reused");

  const unchanged = await call(owner, "/api/forum-state");
  assert.equal(unchanged.body.skipped, true, "nothing to change");

  const { card } = cardIn(await storedState(owner), "card_1");
  for (const [name, moved] of [
    ["custom stage", { ...card, stage: "custom_triage_1" }],
    ["private submission", { ...card, stage: "clean", discordPrivateSubmission: true }],
  ]) {
    await writeCards(owner, [moved]);
    const answer = await call(owner, "/api/forum-state");
    assert.equal(answer.body.skipped, true, name);
    assert.deepEqual((await sim("GET", `/channels/${post.id}`)).applied_tag_names, ["Bug", "Tracked", "Reviewing"]);
  }
});

test("the stage endpoints refuse bad requests with clear errors", async () => {
  const { owner } = await ownerWithCard({ stage: "info" });
  const cases = [
    [{}, 400, "bad_request"],
    [{ boardId: "board_1" }, 400, "bad_request"],
    [{ boardId: "board_x", cardId: "card_1" }, 404, "board_not_found"],
    [{ boardId: "board_1", cardId: "card_x" }, 404, "card_not_found"],
  ];
  for (const path of ["/api/forum-state", "/api/request-info", "/api/resolve"])
    for (const [body, status, code] of cases) {
      const answer = await callIntake(path, owner.token, body);
      assert.equal(answer.status, status, `${path} ${JSON.stringify(body)}`);
      assert.equal(answer.body.code, code);
      assert.ok(answer.body.error);
    }
  const anonymous = await callIntake("/api/request-info", "", { boardId: "board_1", cardId: "card_1" });
  assert.equal(anonymous.status, 401);
});

test("a burst of requests about many cards on one instance all go through", async () => {
  const setup = await claimedOwner();
  const cards = [];
  for (let i = 1; i <= 12; i += 1) {
    const { post } = await discordThreads(setup.server, setup.tickets, `Report ${i}`);
    cards.push({ id: `card_${i}`, title: `Report ${i}`, stage: "info", discordForumThreadId: post.id, post });
  }
  await writeCards(
    setup.owner,
    cards.map(({ post: _post, ...card }) => card),
  );
  assert.equal((await callIntake("/api/conversation-register", setup.owner.token, {})).body.registered, 12);
  const answers = await Promise.all(
    cards.map((card) => callIntake("/api/request-info", setup.owner.token, { boardId: "board_1", cardId: card.id })),
  );
  assert.deepEqual(
    answers.map((a) => [a.status, a.body.skipped]),
    cards.map(() => [200, false]),
  );
  for (const card of cards) assert.equal((await botMessages(card.post.id)).length, 1, card.id);
});
