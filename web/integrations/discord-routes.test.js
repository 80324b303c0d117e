import assert from "node:assert/strict";
import test from "node:test";
import {
  hasDiscordTicket,
  hasPrivateDiscordRoute,
  hasPublicDiscordRoute,
  inBatches,
  stageSyncPlan,
  triageMovesToSync,
} from "./discord-routes.js";

const CHANNEL = "https://discord.com/channels/111/222";

test("ticket and reply routes read the card's Discord links", () => {
  const cases = [
    // card, ticket, private route, public route
    [{ discordThreadId: "123" }, true, true, false],
    [{ discordThreadId: "12a" }, false, false, false],
    [{ sourceUrl: CHANNEL }, true, true, false],
    [{ sourceUrl: "HTTPS://DISCORDAPP.COM/channels/1/2/" }, true, true, false],
    [{ sourceUrl: `See ${CHANNEL} for the report` }, false, true, false],
    [{ sourceUrl: "https://discord.com/channels/@me/222" }, false, false, false],
    [{ sourceUrl: "https://evil.example/discord.com/channels/1/2" }, false, true, false],
    [{ discordForumThreadId: "555" }, false, false, true],
    [{ discordForumThreadId: "555", discordPrivateSubmission: true }, false, false, false],
    [{ discordForumThreadId: 555 }, false, false, false],
  ];
  for (const [card, ticket, privateRoute, publicRoute] of cases) {
    assert.equal(hasDiscordTicket(card), ticket, JSON.stringify(card));
    assert.equal(hasPrivateDiscordRoute(card), privateRoute, JSON.stringify(card));
    assert.equal(hasPublicDiscordRoute(card), publicRoute, JSON.stringify(card));
  }
});

test("a move's plan follows the target stage and the card's stamps", () => {
  const ticket = { discordThreadId: "1" };
  const forum = { discordForumThreadId: "2" };
  const privateForum = { discordForumThreadId: "2", discordPrivateSubmission: true };
  const cases = [
    // card, stage, [clearRequest, forum, requestInfo, resolve]
    [ticket, "clean", [false, false, false, false]],
    [ticket, "info", [false, false, true, false]],
    [{ ...ticket, moreInfoRequestedAt: "2027-01-01T00:00:00Z" }, "info", [false, false, false, false]],
    [ticket, "resolved", [false, false, false, true]],
    [{ ...ticket, resolvedNotifiedAt: "2027-01-01T00:00:00Z" }, "resolved", [false, false, false, false]],
    [forum, "review", [false, true, false, false]],
    [forum, "info", [false, true, true, false]],
    [forum, "resolved", [false, true, false, false]],
    [{ ...forum, moreInfoRequestedAt: "x" }, "custom_triage_1", [true, false, false, false]],
    [privateForum, "info", [false, false, false, false]],
    [{ ...privateForum, ...ticket }, "info", [false, false, true, false]],
    [{}, "resolved", [false, false, false, false]],
  ];
  for (const [card, stage, expected] of cases) {
    const plan = stageSyncPlan(card, stage);
    assert.deepEqual(
      [plan.clearRequest, plan.forum, plan.requestInfo, plan.resolve],
      expected,
      `${JSON.stringify(card)} → ${stage}`,
    );
  }
});

test("the assistant syncs forum posts and tickets sent for information, in batches", () => {
  const moved = [
    { card: { id: "a", discordForumThreadId: "1" }, stageId: "clean" },
    { card: { id: "b", discordThreadId: "2" }, stageId: "clean" },
    { card: { id: "c", discordThreadId: "2" }, stageId: "info" },
    { card: { id: "d" }, stageId: "info" },
    { card: { id: "e", discordForumThreadId: "1", discordPrivateSubmission: true }, stageId: "duplicate" },
  ];
  assert.deepEqual(
    triageMovesToSync(moved).map(({ card }) => card.id),
    ["a", "c"],
  );
  assert.deepEqual(inBatches([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12], 5), [
    [1, 2, 3, 4, 5],
    [6, 7, 8, 9, 10],
    [11, 12],
  ]);
});
