import assert from "node:assert/strict";
import test from "node:test";
import { importProgressText, importSummaryText, progressPercent, runForumBatches } from "./forum-batches.js";

const IMPORT = {
  configId: "cfg",
  fields: ["imported", "tagged", "processed", "scanned"],
  noCursorMessage: "The forum import could not continue to its next batch.",
  limitMessage: "Import paused after 5,000 posts. Run Import now again to continue.",
};

function service(answers) {
  const bodies = [];
  const rounds = [];
  return {
    bodies,
    rounds,
    post: async (body) => {
      bodies.push(body);
      return typeof answers === "function" ? answers(bodies.length) : answers[bodies.length - 1];
    },
    onRound: (round) => rounds.push({ ...round, totals: { ...round.totals } }),
  };
}

test("rounds follow the cursor and add up their counts and warnings", async () => {
  const fake = service([
    {
      imported: 50,
      tagged: 50,
      processed: 50,
      scanned: 50,
      hasMore: true,
      nextCursor: "c1",
      remaining: 70,
      warnings: ["w1"],
    },
    { imported: 40, tagged: "x", processed: 50, scanned: 50, hasMore: true, nextCursor: "c2", remaining: 20 },
    { imported: 20, tagged: 20, processed: 20, scanned: 20, hasMore: false, remaining: 0, warnings: ["w2", "w3"] },
  ]);
  const result = await runForumBatches({ ...IMPORT, ...fake });
  assert.deepEqual(
    fake.bodies.map((body) => body.scanCursor),
    ["", "c1", "c2"],
  );
  assert.ok(fake.bodies.every((body) => body.configId === "cfg" && body.batchSize === 50));
  assert.deepEqual(result.totals, { imported: 110, tagged: 70, processed: 120, scanned: 120 });
  assert.deepEqual(result.warnings, ["w1", "w2", "w3"]);
  assert.deepEqual(
    fake.rounds.map(({ round, done }) => progressPercent(round, done)),
    [12, 16, 100],
  );
  assert.equal(importSummaryText(result), "Imported 110 new posts; tagged 70 as handled. 3 posts could not be tagged.");
});

test("more pending without a cursor stops after counting that round", async () => {
  const fake = service([{ imported: 3, processed: 3, hasMore: true, nextCursor: "" }]);
  await assert.rejects(runForumBatches({ ...IMPORT, ...fake }), { message: IMPORT.noCursorMessage });
  assert.equal(fake.rounds[0].totals.imported, 3);
});

test("a run stops after 100 rounds", async () => {
  const fake = service(() => ({ processed: 50, hasMore: true, nextCursor: "more" }));
  await assert.rejects(runForumBatches({ ...IMPORT, ...fake }), { message: IMPORT.limitMessage });
  assert.equal(fake.bodies.length, 100);
  assert.equal(progressPercent(100, false), 94);
});

test("the progress text names the total only when the service knows what remains", () => {
  const cases = [
    [50, 70, "Importing forum posts… 50 of 120 handled in batches of 50."],
    [50, null, "Importing forum posts… 50 handled so far in batches of 50."],
    [50, undefined, "Importing forum posts… 50 handled so far in batches of 50."],
    [0, 0, "Importing forum posts… 0 handled so far in batches of 50."],
  ];
  for (const [processed, remaining, text] of cases) assert.equal(importProgressText(processed, remaining), text);
  assert.equal(
    importSummaryText({ totals: { imported: 1, tagged: 1 }, warnings: [] }),
    "Imported 1 new post; tagged 1 as handled.",
  );
});
