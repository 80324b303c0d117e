// The personal AI backup: status, save after the provider verified the key, model fallback,
// keeping the stored key, disconnect; the key itself never leaves in a response, a log line or
// the database in clear, and either instance serves what the other stored.
import assert from "node:assert/strict";
import { after, beforeEach, describe, test } from "node:test";
import { databaseDump, intake, intakeLogs, personalKey, simAi, userWithWorkspace, workspace } from "./stack.mjs";

const DISCONNECTED = { connected: false, model: "gpt-5-mini", keyHint: "" };

describe("AI configuration", () => {
  beforeEach(() => simAi.reset());
  after(() => simAi.reset());

  test("save verifies the key, answers only its hint, and disconnect removes it", async () => {
    const user = await userWithWorkspace(workspace());
    const token = user.token;
    assert.deepEqual((await intake("/api/ai-config", { token })).body, DISCONNECTED);

    const key = personalKey("save");
    const saved = await intake("/api/ai-config", { token, body: { apiKey: ` ${key} `, model: "gpt-4o-mini" } });
    assert.equal(saved.status, 200);
    assert.deepEqual(saved.body, {
      connected: true,
      model: "gpt-4o-mini",
      keyHint: key.slice(-4),
      modelAdjusted: false,
    });
    const verified = (await simAi.requests()).requests;
    assert.deepEqual(
      verified.map((r) => [r.path, r.caller]),
      [["/v1/models", "personal"]],
    );

    // The other instance reads the same row.
    assert.deepEqual((await intake("/api/ai-config", { token, instance: 1 })).body, {
      connected: true,
      model: "gpt-4o-mini",
      keyHint: key.slice(-4),
    });

    // An empty key keeps the stored one, verified again with the provider.
    const kept = await intake("/api/ai-config", { token, instance: 1, body: { apiKey: "", model: "gpt-5-mini" } });
    assert.equal(kept.status, 200);
    assert.equal(kept.body.keyHint, key.slice(-4));
    assert.equal(kept.body.model, "gpt-5-mini");
    assert.equal((await simAi.requests()).requests.filter((r) => r.caller === "personal").length, 2);

    assert.deepEqual((await intake("/api/ai-config", { token, method: "DELETE" })).body, DISCONNECTED);
    assert.deepEqual((await intake("/api/ai-config", { token })).body, DISCONNECTED);
  });

  test("an unavailable model falls back to the best one the project offers", async () => {
    const { token } = await userWithWorkspace(workspace());
    await simAi.mode({ unavailable_models: ["gpt-5-mini"] });
    const res = await intake("/api/ai-config", {
      token,
      body: { apiKey: personalKey("fallback"), model: "gpt-5-mini" },
    });
    assert.equal(res.status, 200);
    assert.equal(res.body.model, "gpt-4.1-mini");
    assert.equal(res.body.modelAdjusted, true);
  });

  test("refusals say what to fix and store nothing", async () => {
    const { token } = await userWithWorkspace(workspace());
    const cases = [
      ["no key stored yet", {}, { apiKey: "", model: "gpt-5-mini" }, 400, "key_required"],
      [
        "a key the provider refuses",
        {},
        { apiKey: "sk-invalid-000000000000000", model: "gpt-5-mini" },
        400,
        "openai_key_invalid",
      ],
      ["a key with spaces", {}, { apiKey: "sk-has space inside-000000", model: "gpt-5-mini" }, 400, "bad_key"],
      ["an over-long model", {}, { apiKey: personalKey(), model: "g".repeat(81) }, 400, "bad_model"],
      ["a key that is not text", {}, { apiKey: 42, model: "gpt-5-mini" }, 400, "bad_request"],
      [
        "the provider is down",
        { outage: true },
        { apiKey: personalKey(), model: "gpt-5-mini" },
        502,
        "openai_unavailable",
      ],
      [
        "the provider answers garbage",
        { garbage: true },
        { apiKey: personalKey(), model: "gpt-5-mini" },
        502,
        "openai_unavailable",
      ],
    ];
    for (const [name, mode, body, status, code] of cases) {
      await simAi.mode(mode);
      const res = await intake("/api/ai-config", { token, body });
      assert.equal(res.status, status, name);
      assert.equal(res.body.code, code, name);
      assert.equal(typeof res.body.error, "string", name);
      assert.deepEqual((await intake("/api/ai-config", { token })).body, DISCONNECTED, name);
    }
  });

  test("the key never appears in a response, a log line or the database in clear", async () => {
    const { token } = await userWithWorkspace(workspace({ raw: [{ id: "triage_k", title: "Key check" }] }));
    const key = personalKey("secret");
    const texts = [];
    texts.push((await intake("/api/ai-config", { token, body: { apiKey: key, model: "gpt-9" } })).text);
    texts.push((await intake("/api/ai-config", { token, body: { apiKey: "", model: "gpt-5-mini" } })).text);
    texts.push((await intake("/api/ai-config", { token, instance: 1 })).text);
    // The free provider down: the triage runs on the personal key, then fails on its quota.
    await simAi.mode({ outage: "free" });
    texts.push(
      (await intake("/api/ai-triage", { token, body: { boardId: "board_intake", cardIds: ["triage_k"] } })).text,
    );
    await simAi.mode({ outage: "free", quota: "personal" });
    texts.push(
      (await intake("/api/ai-triage", { token, body: { boardId: "board_intake", cardIds: ["triage_k"] } })).text,
    );
    assert.ok(
      (await simAi.requests()).requests.some((r) => r.caller === "personal" && r.path === "/v1/chat/completions"),
      "the personal key was used",
    );
    const secretPart = key.slice(0, -4);
    for (const text of texts) assert.ok(!text.includes(secretPart), `a response holds the key: ${text}`);
    assert.ok(!intakeLogs().includes(secretPart), "a log line holds the key");
    assert.ok(!databaseDump().includes(secretPart), "the database holds the key in clear");
  });
});
