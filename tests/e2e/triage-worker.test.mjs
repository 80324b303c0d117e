// The background analysis worker as the page starts it from build/web: it answers only
// "analyze" requests, fetches the background vocabulary only once an analysis is asked for, and
// for a few hundred generated boards its report and progress are the same, byte for byte, as
// the page's own run of the core rules with that vocabulary.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";

let app;
before(async () => {
  app = await launchApp();
  await app.page.goto(app.url);
  await app.page.waitForFunction(() => typeof globalThis.TambryCore?.analyzeRawTriage === "function");
});
after(async () => {
  await app.close();
});

// Runs in the page: seeded boards mixing the rules' own vocabulary, typos, identities shared
// between cards, placeholders, scripts other than Latin and hostile field values.
function generateBoards(count) {
  let seed = 20260824;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const pick = (list) => list[Math.floor(random() * list.length)];
  const words = [
    ..."crash crashes crashing freeze hang stuck save lost corrupt wipe missing vanish spawn cannot can't won't doesn’t open equip craft wrong damage texture typo lag fps server disconnect".split(
      " ",
    ),
    ..."bug issue problem game mod player work fail broken the and of during after please".split(" "),
    ..."wolf wolves pack base walls inventory copper drill lantern harbour quest marker map dock snow night boat raft anchor".split(
      " ",
    ),
    ..."invnetory copepr latern harbor qeust".split(" "),
    ..."data loss|soft-lock|does not crash|no longer freezes|all players|server won't start|wrong icon|minor visual|n/a!!|same...".split(
      "|",
    ),
    "🐛",
    "e\u0301",
    "مرحبا",
    "התרסקות",
    "Ünïcode",
    "1",
    "two",
  ];
  const sentence = (length) => Array.from({ length }, () => pick(words)).join(pick([" ", " ", ", ", ". ", "\n"]));
  const maybe = (probability, value) => (random() < probability ? value() : undefined);
  const card = (at) => {
    const result = { id: random() < 0.05 ? at : `card_${at}` };
    const fields = {
      title: () => (random() < 0.1 ? "" : sentence(1 + Math.floor(random() * 7))),
      description: () => sentence(Math.floor(random() * 30)),
      reproductionSteps: () => sentence(Math.floor(random() * 8)),
      expectedResult: () => sentence(Math.floor(random() * 5)),
      actualResult: () => sentence(Math.floor(random() * 6)),
      environment: () => pick(["Windows 11", "none", "none.", "n/a", "x", "Linux"]),
      version: () => pick(["1.2", "", "unknown", "0.9.1"]),
      priority: () => pick(["p0", "p1", "p2", "p3", "", "urgent", null]),
      sourceUrl: () => pick(["https://forum.example.com/t/1", " https://forum.example.com/t/2 ", ""]),
      discordThreadId: () => pick(["10", "11", "  "]),
      discordForumThreadId: () => pick(["20", "21"]),
    };
    for (const [field, make] of Object.entries(fields)) {
      const value = maybe(field === "title" ? 0.95 : 0.5, make);
      if (value !== undefined) result[field] = value;
    }
    if (random() < 0.3) result.comments = [{ text: "stays on the page" }];
    return result;
  };
  return Array.from({ length: count }, (_, boardAt) => {
    let next = 0;
    const cards = (max) => Array.from({ length: Math.floor(random() * max) }, () => card(`${boardAt}_${next++}`));
    const stages = [
      { id: "raw", name: "Raw Intake", cards: cards(boardAt % 50 === 0 ? 130 : 40) },
      { id: "review", cards: cards(20) },
      { id: "custom_stage", cards: cards(10) },
      { id: "noise", cards: cards(20) },
    ];
    if (random() < 0.1) stages.shift();
    return { id: `board_${boardAt}`, name: "Generated", lists: [], triage: stages };
  });
}

test("the worker and the page give the same report and progress for generated boards", async () => {
  const vocabularyRequests = [];
  const noteRequest = (request) => {
    if (new URL(request.url()).pathname.endsWith("/triage-vocabulary.json")) vocabularyRequests.push(request.url());
  };
  app.context.on("request", noteRequest);
  const loadedAtStart = await app.page.evaluate(() =>
    performance.getEntriesByType("resource").some((entry) => entry.name.includes("triage-vocabulary")),
  );
  assert.equal(loadedAtStart, false, "the page does not load the vocabulary before an analysis");
  const outcome = await app.page.evaluate(
    async ({ source, count }) => {
      const boards = new Function(`return (${source})(${count})`)();
      const core = globalThis.TambryCore;
      const build = encodeURIComponent(core.APP_BUILD);
      const vocabulary = core.triageVocabularyFromTable(
        await (await fetch(`triage-vocabulary.json?v=${build}`)).json(),
      );
      const worker = new Worker(`worker.js?v=${build}`);
      const answers = new Map();
      const finished = new Map();
      worker.addEventListener("message", ({ data }) => {
        if (!answers.has(data.runId)) answers.set(data.runId, []);
        answers.get(data.runId).push(data);
        if (data.type !== "progress") finished.get(data.runId)?.();
      });
      // A message of another type gets no answer: the next answer is for the first real run.
      worker.postMessage({ type: "status", runId: -1 });
      const mismatches = [];
      let findings = 0;
      for (const [runId, board] of boards.entries()) {
        const analysisBoard = core.compactTriageBoardForAnalysis(board);
        const onPage = [];
        core.answerTriageAnalysisRequest(
          { type: "analyze", runId, board: analysisBoard },
          (message) => onPage.push(message),
          vocabulary,
        );
        const done = new Promise((resolve) => finished.set(runId, resolve));
        worker.postMessage({ type: "analyze", runId, board: analysisBoard });
        await done;
        findings += onPage.at(-1).report?.findings.length || 0;
        if (JSON.stringify(answers.get(runId)) !== JSON.stringify(onPage)) mismatches.push(runId);
      }
      worker.terminate();
      return {
        vocabularyReports: vocabulary.documents,
        mismatches,
        findings,
        unanswered: answers.has(-1),
        types: [...answers.values()].flat().map((m) => m.type),
      };
    },
    { source: generateBoards.toString(), count: 300 },
  );
  app.context.off("request", noteRequest);
  assert.ok(outcome.vocabularyReports > 0);
  // The page's own fetch and the worker's, each with the build tag.
  assert.equal(vocabularyRequests.length, 2, vocabularyRequests.join(" "));
  assert.ok(vocabularyRequests.every((url) => url.includes("?v=")));
  assert.deepEqual(outcome.mismatches, []);
  assert.equal(outcome.unanswered, false);
  assert.ok(outcome.findings > 2000, `only ${outcome.findings} findings were compared`);
  assert.ok(outcome.types.includes("progress") && !outcome.types.includes("error"));
});
