// AI triage of one batch of Raw Intake reports: the free provider first, then the personal
// backup, the rule fallback when neither answers, quota as its own error, and the provider's
// findings checked before they reach the page. Triage reads the synced workspace and never
// changes it.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import {
  intake,
  intakeUrls,
  personalKey,
  rawReports,
  simAi,
  storedRow,
  userWithWorkspace,
  workspace,
} from "./stack.mjs";

const BOARD = "board_intake";

describe("AI triage", () => {
  let owner;
  const raw = rawReports(26, (i) =>
    i === 3
      ? { title: "Crash when saving", description: "The app crashes every time I save a board with many cards." }
      : { title: `Report ${i}`, description: `Report number ${i}, with enough words to read through.` },
  );
  const ids = raw.map((card) => card.id);

  before(async () => {
    owner = await userWithWorkspace(
      workspace({
        raw: [
          ...raw,
          {
            id: "triage_marks",
            title: "Odd [sim:unknown-stage] [sim:foreign-id]",
            description: "Something looks a little different from yesterday.",
          },
        ],
        clean: [{ id: "triage_old", title: "Report 2" }],
      }),
      "triage",
    );
  });
  beforeEach(() => simAi.reset());
  after(() => simAi.reset());

  const triage = (cardIds, options = {}) =>
    intake("/api/ai-triage", { token: owner.token, body: { boardId: BOARD, cardIds }, ...options });

  test("a batch of 25 goes to the free provider and comes back as checked findings", async () => {
    const before = await storedRow(owner);
    const res = await triage(ids.slice(0, 25));
    assert.equal(res.status, 200);
    assert.equal(res.body.provider, "free");
    assert.equal(res.body.model, "llama-3.1-8b-instruct");
    assert.equal(res.body.dropped, 0);
    assert.deepEqual(
      res.body.findings.map((f) => f.cardId),
      ids.slice(0, 25),
    );
    const byId = Object.fromEntries(res.body.findings.map((f) => [f.cardId, f]));
    assert.deepEqual(
      [byId.triage_2.targetStageId, byId.triage_2.duplicateCardId, byId.triage_2.duplicateTitle],
      ["noise", "triage_old", "Report 2"],
    );
    assert.deepEqual([byId.triage_3.targetStageId, byId.triage_3.priority], ["clean", "p1"]);
    for (const f of res.body.findings) {
      assert.ok(["review", "info", "clean", "noise"].includes(f.targetStageId));
      assert.ok(f.reasons.length > 0 && f.confidence >= 0 && f.confidence <= 1);
    }
    const served = (await simAi.requests()).requests;
    assert.deepEqual(
      served.map((r) => [r.caller, r.ids.length]),
      [["free", 25]],
    );
    // The other instance answers the same batch alike; the workspace is untouched.
    const other = await triage(ids.slice(0, 25), { instance: 1 });
    assert.deepEqual(other.body, res.body);
    assert.deepEqual(await storedRow(owner), before);
  });

  test("findings for cards outside the batch or stages outside the four are dropped and counted", async () => {
    const res = await triage(["triage_marks", "triage_1"]);
    assert.equal(res.status, 200);
    assert.equal(res.body.dropped, 2);
    assert.deepEqual(
      res.body.findings.map((f) => f.cardId),
      ["triage_1"],
    );
  });

  test("bad batches and other boards are refused before any provider is asked", async () => {
    const stranger = await userWithWorkspace(workspace({ boardId: "board_stranger" }), "stranger");
    const cases = [
      ["26 ids", { boardId: BOARD, cardIds: ids }, owner, 400, "bad_card_ids"],
      ["no ids", { boardId: BOARD, cardIds: [] }, owner, 400, "bad_card_ids"],
      ["repeated ids", { boardId: BOARD, cardIds: ["triage_1", "triage_1"] }, owner, 400, "bad_card_ids"],
      ["no board id", { cardIds: ["triage_1"] }, owner, 400, "bad_request"],
      ["a card outside Raw Intake", { boardId: BOARD, cardIds: ["triage_old"] }, owner, 409, "cards_not_in_raw_intake"],
      ["another user's board", { boardId: BOARD, cardIds: ["triage_1"] }, stranger, 404, "board_not_found"],
      ["a board that does not exist", { boardId: "board_none", cardIds: ["triage_1"] }, owner, 404, "board_not_found"],
    ];
    for (const [name, body, user, status, code] of cases) {
      const res = await intake("/api/ai-triage", { token: user.token, body });
      assert.equal(res.status, status, name);
      assert.equal(res.body.code, code, name);
    }
    assert.equal((await simAi.requests()).count, 0);
  });

  test("without the free provider the personal backup answers, and its quota is its own error", async () => {
    const backed = await userWithWorkspace(workspace({ raw: raw.slice(0, 2) }), "backed");
    const key = personalKey("triage");
    assert.equal(
      (await intake("/api/ai-config", { token: backed.token, body: { apiKey: key, model: "gpt-4o-mini" } })).status,
      200,
    );
    await simAi.mode({ outage: "free" });
    const body = { boardId: BOARD, cardIds: ["triage_1", "triage_2"] };
    const res = await intake("/api/ai-triage", { token: backed.token, body });
    assert.equal(res.status, 200);
    assert.deepEqual([res.body.provider, res.body.model, res.body.findings.length], ["openai", "gpt-4o-mini", 2]);

    await simAi.mode({ outage: "free", quota: "personal" });
    const quota = await intake("/api/ai-triage", { token: backed.token, body });
    assert.equal(quota.status, 429);
    assert.equal(quota.body.code, "openai_quota");
    assert.equal(quota.body.fallbackToRules, undefined);
  });

  test("when no provider gives a usable answer the page is told to use its rules", async () => {
    const cases = [
      ["free down, no backup", { outage: true }],
      ["free answers garbage", { garbage: true }],
      ["free answers unreadable findings", {}, ["triage_garbage"]],
      ["free too slow", { delay_ms: 3000 }],
      ["free without its model", { unavailable_models: ["llama-3.1-8b-instruct"] }],
    ];
    const garbage = await userWithWorkspace(
      workspace({
        raw: [...raw.slice(0, 1), { id: "triage_garbage", title: "[sim:garbage]", description: "Anything." }],
      }),
      "garbage",
    );
    for (const [name, mode, cardIds] of cases) {
      await simAi.mode(mode);
      const started = Date.now();
      const res = await intake("/api/ai-triage", {
        token: garbage.token,
        body: { boardId: BOARD, cardIds: cardIds ?? ["triage_1"] },
      });
      assert.equal(res.status, 503, name);
      assert.equal(res.body.fallbackToRules, true, name);
      assert.equal(res.body.code, "ai_unavailable", name);
      assert.match(res.body.error, /unavailable/, name);
      assert.ok(Date.now() - started < 10000, `${name} took too long`);
    }
    await simAi.reset();
    for (const [instance] of intakeUrls.entries()) assert.equal((await intake("/health", { instance })).status, 200);
  });
});
