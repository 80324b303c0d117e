import assert from "node:assert/strict";
import test from "node:test";
import { providerLabel, reviewInBatches } from "./ai-batches.js";

const ids = (count) => Array.from({ length: count }, (_, at) => `c${at + 1}`);

test("26 reports go as two requests of 25 and 1, with their ranges", async () => {
  const asked = [];
  const progress = [];
  const result = await reviewInBatches(ids(26), {
    request: async (batch) => {
      asked.push(batch);
      return {
        provider: "cloudflare",
        findings: [...batch.map((cardId) => ({ cardId, targetStageId: "clean", reasons: [] })), { cardId: "c99" }],
      };
    },
    onBatch: (text) => progress.push(text),
  });
  assert.deepEqual(
    asked.map((batch) => [batch[0], batch.length]),
    [
      ["c1", 25],
      ["c26", 1],
    ],
  );
  assert.deepEqual(progress, ["AI is reviewing reports 1–25 of 26…", "AI is reviewing reports 26–26 of 26…"]);
  assert.equal(result.findings.length, 26);
  assert.equal(result.dropped, 2);
  assert.equal(result.label, "Free Cloudflare AI");
});

test("a failed batch fails the pass and no later batch is asked", async () => {
  let requests = 0;
  const pass = reviewInBatches(ids(60), {
    request: async () => {
      requests += 1;
      if (requests === 2) throw new Error("AI is down");
      return { findings: [] };
    },
    onBatch: () => {},
  });
  await assert.rejects(pass, { message: "AI is down" });
  assert.equal(requests, 2);
});

test("the provider label names the personal model when the batch used it", () => {
  const cases = [
    [{ provider: "openai", model: "gpt-x" }, "gpt-5-mini", "Personal OpenAI · gpt-x"],
    [{ provider: "openai" }, "gpt-5-mini", "Personal OpenAI · gpt-5-mini"],
    [{ provider: "cloudflare", model: "gpt-x" }, "gpt-5-mini", "Free Cloudflare AI"],
    [{}, "", "Free Cloudflare AI"],
  ];
  for (const [answer, model, expected] of cases) assert.equal(providerLabel(answer, model), expected);
});
