import assert from "node:assert/strict";
import test from "node:test";
import { createStageSync } from "./stage-sync-runner.js";

// A page whose service answers from `answers[path]` (a value, an Error to throw, or a function of
// the body) and whose requests may be held open by `hold(path, cardId)` → promise.
function page({ signedIn = true, saved = true, token = "t", answers = {}, hold } = {}) {
  const calls = [];
  const told = [];
  const diagnosed = [];
  const cards = new Map();
  const deps = {
    isSignedIn: () => signedIn,
    accessToken: async () => token,
    saveCloudSilently: async () => {
      calls.push("save");
      return saved;
    },
    post: async (path, body, fallback) => {
      calls.push(`${path} ${body.cardId}`);
      if (hold) await hold(path, body.cardId);
      const answer = typeof answers[path] === "function" ? answers[path](body) : answers[path];
      if (answer instanceof Error) throw new Error(answer.message || fallback);
      return answer ?? {};
    },
    currentCard: (cardId) => cards.get(cardId) || null,
    updateCard: async (card, { field, value, activity }) => {
      card[field] = value;
      calls.push(`stamp ${field} ${activity}`);
    },
    clearInfoRequest: (card) => {
      card.moreInfoRequestedAt = "";
      calls.push("clear");
    },
    tell: (message, options) => told.push(options?.error ? `error: ${message}` : message),
    diagnose: (message) => diagnosed.push(message),
    pause: async () => calls.push("pause"),
    now: () => "2027-01-03T00:00:00.000Z",
  };
  const card = (fields) => {
    const made = { id: `card${cards.size + 1}`, ...fields };
    cards.set(made.id, made);
    return made;
  };
  return { sync: createStageSync(deps), calls, told, diagnosed, card };
}

test("each move sends what its stage asks for, after the silent cloud save, and says so once", async () => {
  const cases = [
    // card fields, stage, answers, expected calls, expected toasts
    [{ discordThreadId: "1" }, "clean", {}, [], []],
    [
      { discordThreadId: "1" },
      "info",
      { "/api/request-info": { requestedAt: "2027-01-02T10:00:00Z" } },
      ["save", "/api/request-info card1", "stamp moreInfoRequestedAt Asked the Discord reporter for more information"],
      ["Discord reporter asked for more information"],
    ],
    [
      { discordThreadId: "1", discordForumThreadId: "2" },
      "resolved",
      {},
      [
        "save",
        "/api/forum-state card1",
        "/api/resolve card1",
        "stamp resolvedNotifiedAt Notified Discord that the bug is resolved and locked the ticket",
      ],
      ["Discord reporter notified and ticket locked"],
    ],
    [{ discordForumThreadId: "2" }, "review", {}, ["save", "/api/forum-state card1"], ["Discord forum status updated"]],
    [
      { discordForumThreadId: "2" },
      "review",
      { "/api/forum-state": { skipped: true } },
      ["save", "/api/forum-state card1"],
      [],
    ],
    [{ discordThreadId: "1", moreInfoRequestedAt: "x" }, "custom_triage_1", {}, ["clear"], []],
  ];
  for (const [fields, stage, answers, calls, told] of cases) {
    const run = page({ answers });
    const card = run.card(fields);
    await run.sync.syncDiscordCardStage(card, "board", stage);
    assert.deepEqual(run.calls, calls, `${JSON.stringify(fields)} → ${stage}`);
    assert.deepEqual(run.told, told, `${JSON.stringify(fields)} → ${stage}`);
  }
});

test("an information request takes the service's time, else now; a skipped one stamps nothing", async () => {
  for (const [answer, expected] of [
    [{ requestedAt: "2027-01-02T10:00:00Z" }, "2027-01-02T10:00:00Z"],
    [{}, "2027-01-03T00:00:00.000Z"],
    [{ skipped: true }, undefined],
  ]) {
    const run = page({ answers: { "/api/request-info": answer } });
    const card = run.card({ discordThreadId: "1" });
    await run.sync.syncDiscordCardStage(card, "board", "info");
    assert.equal(card.moreInfoRequestedAt, expected);
  }
});

test("failures are collected as warnings, the other requests still run, nothing is stamped", async () => {
  const run = page({
    answers: { "/api/forum-state": new Error("Discord is down."), "/api/resolve": new Error("") },
  });
  const card = run.card({ discordThreadId: "1", discordForumThreadId: "2" });
  await run.sync.syncDiscordCardStage(card, "board", "resolved");
  assert.deepEqual(run.calls, ["save", "/api/forum-state card1", "/api/resolve card1"]);
  const warnings = "Discord is down. The private ticket could not be resolved.";
  assert.deepEqual(run.told, [`error: Card moved; ${warnings}`]);
  assert.deepEqual(run.diagnosed, [warnings]);
  assert.equal(card.resolvedNotifiedAt, undefined);
});

test("signed out, without a cloud save or without a token nothing reaches the service", async () => {
  const cases = [
    [{ signedIn: false }, [], "Card moved locally; sign in to update Discord"],
    [{ saved: false }, ["save"], "error: Card moved; Tambry must finish syncing before Discord can be updated."],
    [{ token: "" }, ["save"], "error: Card moved; Sign in to Tambry again to update Discord."],
  ];
  for (const [options, calls, told] of cases) {
    const run = page(options);
    const card = run.card({ discordThreadId: "1" });
    await run.sync.syncDiscordCardStage(card, "board", "info");
    assert.deepEqual(run.calls, calls);
    assert.deepEqual(run.told, [told]);
    assert.equal(run.sync.isSyncing(card.id), false);
  }
});

test("moves made while a card syncs wait, and only the latest is sent when the sync ends", async () => {
  let release;
  const held = new Promise((resolve) => (release = resolve));
  const run = page({ hold: (path) => (path === "/api/forum-state" && run.calls.length <= 2 ? held : null) });
  const card = run.card({ discordForumThreadId: "2" });
  const first = run.sync.syncDiscordCardStage(card, "board", "review");
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(run.sync.isSyncing(card.id), true);
  await run.sync.syncDiscordCardStage(card, "board", "clean");
  await run.sync.syncDiscordCardStage(card, "board", "resolved");
  assert.deepEqual(run.calls, ["save", "/api/forum-state card1"]);
  release();
  await first;
  assert.deepEqual(run.calls, ["save", "/api/forum-state card1", "save", "/api/forum-state card1"]);
  assert.equal(run.sync.isSyncing(card.id), false);
});

test("the assistant's moves sync five cards at a time with a pause between batches", async () => {
  const open = [];
  const run = page({
    hold: () =>
      new Promise((resolve) => {
        open.push(resolve);
      }),
  });
  const moved = Array.from({ length: 12 }, () => ({ card: run.card({ discordForumThreadId: "9" }), stageId: "clean" }));
  const done = run.sync.syncDiscordTriageMoves(moved, "board");
  const settle = async () => {
    for (let tick = 0; tick < 20; tick += 1) await new Promise((resolve) => setImmediate(resolve));
  };
  const batchSizes = [];
  for (await settle(); open.length; await settle()) {
    const waiting = open.splice(0);
    batchSizes.push(waiting.length);
    waiting.forEach((resolve) => resolve());
  }
  await done;
  assert.deepEqual(batchSizes, [5, 5, 2]);
  assert.equal(run.calls.filter((call) => call === "pause").length, 2);
});
