import { test } from "node:test";
import assert from "node:assert/strict";
import { analyzeRawTriage, compactTriageBoardForAnalysis } from "./triage-analysis.js";
import { guardAiDuplicateFindings, UNVERIFIED_DUPLICATE_REASON } from "./triage-guard.js";
import {
  TRIAGE_DUPLICATE_CANDIDATE_LIMIT,
  createTriageCandidateIndex,
  indexedTriageCandidates,
} from "./triage-index.js";
import { recommendedPriority, suggestedBugPriority } from "./triage-priority.js";

const board = (raw, others = {}) => ({
  triage: [{ id: "raw", cards: raw }, ...Object.entries(others).map(([id, cards]) => ({ id, cards }))],
});

const REASON = {
  vague: "The description is missing, too vague, or contains only placeholder text.",
  unverifiable: "The report needs an observed result, reproduction steps, or enough context to verify safely.",
  clean:
    "The report identifies the problem, observed result, and enough reproduction or environment detail to investigate.",
  review: "The report has useful evidence, but one or more verification details still need a human pass.",
  p0: "Critical wording suggests data loss, a server failure, an exploit, or a load blocker.",
  p1: "High-impact wording suggests a crash, freeze, blocker, or unusable feature.",
  p3: "The wording suggests a cosmetic or text-only issue.",
};

test("priority wording, negations and a priority already set", () => {
  const cases = [
    [{ title: "Lost all progress after update" }, "p0"],
    [{ description: "Save file corrupt on exit" }, "p0"],
    [{ actualResult: "corrupted the save" }, "p0"],
    [{ title: "Server won't boot" }, "p0"],
    [{ title: "cannot load any save" }, "p0"],
    [{ title: "Crash loop on launch" }, "p0"],
    [{ title: "Dupe exploit with chests" }, "p0"],
    [{ title: "All players kicked" }, "p0"],
    [{ title: "Game crashed twice" }, "p1"],
    [{ title: "Soft-lock in the cave" }, "p1"],
    [{ description: "I can't equip the sword" }, "p1"],
    [{ description: "Major feature is now totally broken" }, "p1"],
    [{ description: "crashers" }, "p2"],
    [{ title: "It does not crash anymore" }, "p2"],
    [{ title: "No longer crashes and does not freeze" }, "p2"],
    [{ title: "Never data loss here" }, "p2"],
    [{ title: "Typo in the menu" }, "p3"],
    [{ title: "Wrong icon on the map" }, "p3"],
    [{ title: "Minor visual glitch", expectedResult: "no crash, just data loss" }, "p3"],
    [{ title: "Typo but the game crashes" }, "p1"],
    [{ title: "Typo", priority: "p0" }, "p0"],
    [{ title: "Crash", priority: "urgent" }, "p1"],
    [{}, "p2"],
  ];
  for (const [card, priority] of cases) assert.equal(suggestedBugPriority(card), priority, JSON.stringify(card));
});

test("findings: classification, confidence and reasons", () => {
  const quality = {
    title: "Map crash",
    description: "The game crashes when I open the map",
    actualResult: "Crash to desktop",
    environment: "Windows 11",
  };
  const cases = [
    ["no description", { id: "a", title: "Lighthouse dims" }, "info", 0.88, [REASON.vague]],
    ["placeholder description", { id: "b", title: "Lighthouse", description: "n/a!!" }, "info", 0.88, [REASON.vague]],
    ["useful description, nothing else", { id: "c", ...quality }, "info", 0.76, [REASON.unverifiable, REASON.p1]],
    [
      "complete without useful reproduction",
      {
        id: "d",
        ...quality,
        title: "Closes to desktop",
        actualResult: "The game closes to desktop with no error",
        expectedResult: "Map opens normally",
        reproductionSteps: "Open the map",
      },
      "clean",
      0.86,
      [REASON.clean, REASON.p1],
    ],
    [
      "complete with reproduction and expected",
      {
        id: "e",
        title: "Lantern",
        description: "The lantern light flickers near the harbour",
        reproductionSteps: "Walk to the harbour at dusk",
        expectedResult: "Steady light",
        actualResult: "Light flickers every second",
        priority: "p3",
      },
      "clean",
      0.91,
      [REASON.clean, REASON.p3],
    ],
    [
      "useful evidence but not complete",
      {
        id: "f",
        title: "Lantern",
        description: "The lantern light flickers near the harbour",
        reproductionSteps: "Walk to the harbour at dusk",
        environment: "Linux",
      },
      "review",
      0.64,
      [REASON.review],
    ],
    [
      "a priority already set keeps its reason",
      { id: "g", title: "Lighthouse dims", priority: "p1" },
      "info",
      0.88,
      [REASON.vague, REASON.p1],
    ],
  ];
  // Each report alone, so none is taken for a duplicate of another case.
  for (const [name, card, target, confidence, reasons] of cases) {
    const report = analyzeRawTriage(board([card]));
    const [finding] = report.findings;
    assert.equal(finding.cardId, card.id, name);
    assert.deepEqual([finding.targetStageId, finding.confidence, finding.reasons], [target, confidence, reasons], name);
    assert.equal(report.summary[{ info: "needsInformation", clean: "clean", review: "review" }[target]], 1, name);
  }
});

test("priorities are proposed for every target but Duplicate / Noise, where only the card's own stays", () => {
  const known = { id: "k1", title: "Harbour crane crashes the game" };
  const cases = [
    // [name, raw card, target, priority, priority reason]
    ["a duplicate with crash wording", { id: "d1", title: "Harbour crane crashes the game" }, "noise", "", null],
    [
      "a duplicate with data-loss wording",
      { id: "d2", title: "Harbour crane crashes the game", description: "data loss after the crash" },
      "noise",
      "",
      null,
    ],
    [
      "a duplicate the user already made P1",
      { id: "d3", title: "Harbour crane crashes the game", priority: "p1" },
      "noise",
      "p1",
      null,
    ],
    [
      "the same source link",
      { id: "d4", title: "Typo", sourceUrl: "https://forum.example.com/t/9" },
      "noise",
      "",
      null,
    ],
    ["a vague report with crash wording", { id: "v1", title: "Lighthouse crashes" }, "info", "p1", REASON.p1],
    ["a vague typo", { id: "v2", title: "Lighthouse typo" }, "info", "p3", REASON.p3],
  ];
  for (const [name, card, target, priority, reason] of cases) {
    const others = {
      review: [known],
      noise: [{ id: "k2", title: "Other", sourceUrl: "https://forum.example.com/t/9" }],
    };
    const report = analyzeRawTriage(board([card], others));
    const [finding] = report.findings;
    assert.deepEqual([finding.targetStageId, finding.priority], [target, priority], name);
    assert.deepEqual(finding.reasons.slice(1), reason ? [reason] : [], name);
    assert.equal(recommendedPriority(card, target), priority, name);
  }
  const critical = analyzeRawTriage(
    board([{ id: "d5", title: "Harbour crane crashes the game", description: "lost all progress" }], {
      review: [known],
    }),
  );
  assert.deepEqual([critical.findings[0].targetStageId, critical.summary.critical], ["noise", 0]);
});

test("duplicates: reason texts, and later raw reports match only earlier ones", () => {
  const known = { id: "k1", title: "Inventory crashes on open" };
  const twinA = { id: "r2", title: "Copper drill jams in snow", description: "copper drill jams in deep snow" };
  const twinB = { id: "r3", title: "Copper drill jams in snow", description: "copper drill jams in deep snow" };
  const report = analyzeRawTriage(
    board(
      [
        { id: "r1", title: "Inventory crash on open" },
        twinA,
        twinB,
        { id: "r4", title: "Anything", sourceUrl: "https://forum.example.com/t/1" },
        { id: "r5", title: "", sourceUrl: "https://forum.example.com/t/2" },
      ],
      {
        review: [known],
        noise: [{ id: "k2", title: "Other", sourceUrl: " https://forum.example.com/t/1 " }],
        custom: [{ id: "k3", sourceUrl: "https://forum.example.com/t/2" }],
      },
    ),
  );
  const [r1, r2, r3, r4, r5] = report.findings;
  assert.deepEqual(
    [r1.targetStageId, r1.duplicateCardId, r1.confidence],
    ["noise", "k1", Math.min(0.99, 0.7 + 0.29 * 0.93)],
  );
  assert.equal(r1.reasons[0], "Likely duplicate of “Inventory crashes on open” (93% match; shared words: Inventory).");
  // "crash" in the title would make it P1, but a duplicate is not prioritised.
  assert.deepEqual([r1.priority, r1.reasons.length], ["", 1]);
  assert.equal(r2.duplicateCardId, "");
  assert.equal(r3.duplicateCardId, "r2");
  assert.equal(r4.reasons[0], "Likely duplicate of “Other” (100% match; the same Discord thread or source link).");
  assert.equal(
    r5.reasons[0],
    "Likely duplicate of “another report” (100% match; the same Discord thread or source link).",
  );
  assert.equal(r5.title, "Untitled report");
  assert.equal(report.summary.duplicates, 4);
});

test("progress arrives every 50 reports and after the last; an empty Raw Intake reports none", () => {
  const calls = [];
  const raw = Array.from({ length: 120 }, (_, at) => ({ id: `r${at}`, title: `Report ${at}` }));
  analyzeRawTriage(board(raw), { onProgress: (progress) => calls.push(progress) });
  assert.deepEqual(
    calls.map((call) => [call.processed, call.total]),
    [
      [50, 120],
      [100, 120],
      [120, 120],
    ],
  );
  const empty = [];
  const report = analyzeRawTriage(
    { triage: [{ id: "review", cards: [{ id: "x" }] }] },
    { onProgress: () => empty.push(1) },
  );
  assert.deepEqual(empty, []);
  assert.deepEqual(report, {
    findings: [],
    summary: { total: 0, duplicates: 0, needsInformation: 0, clean: 0, review: 0, critical: 0 },
    stats: { candidateComparisons: 0, candidateLimit: 180 },
  });
  assert.deepEqual(analyzeRawTriage({ triage: "nope" }).findings, []);
});

test("candidate lookup orders identity, exact title, shared tokens, position, and stops at the limit", () => {
  const cards = [
    { id: "tokens2", title: "Copper drill" },
    { id: "tokens3", title: "Copper drill snow" },
    { id: "one-token", title: "Copper" },
    { id: "title", title: "Drill of copper" },
    { id: "identity", title: "Elsewhere", discordThreadId: "77" },
    { id: "tokens3-later", title: "Copper drill snow again" },
  ];
  const index = createTriageCandidateIndex(cards);
  const card = { title: "Copper drill", description: "snow", discordThreadId: "77" };
  assert.deepEqual(
    indexedTriageCandidates(card, index).map((entry) => entry.card.id),
    ["identity", "tokens2", "title", "tokens3", "tokens3-later"],
  );
  const crowd = createTriageCandidateIndex(
    Array.from({ length: 400 }, (_, at) => ({ id: `c${at}`, title: at % 2 ? "copper drill" : "copper drill snow" })),
  );
  const chosen = indexedTriageCandidates({ title: "copper drill snow" }, crowd);
  assert.equal(chosen.length, TRIAGE_DUPLICATE_CANDIDATE_LIMIT);
  assert.deepEqual(
    chosen.slice(0, 2).map((entry) => entry.card.id),
    ["c0", "c2"],
  );
  assert.equal(chosen.at(-1).card.id, "c358");
  // A second lookup on the same index starts from clean counters.
  assert.deepEqual(indexedTriageCandidates({ title: "copper drill snow" }, crowd), chosen);
});

test("the analysis board carries exactly the twelve fields, every stage in board order", () => {
  const card = {
    id: "c1",
    title: "T",
    description: "D",
    reproductionSteps: "R",
    expectedResult: "E",
    actualResult: "A",
    environment: "Env",
    version: "1.0",
    priority: "p1",
    sourceUrl: "https://example.com",
    discordThreadId: "1",
    discordForumThreadId: "2",
    comments: [{ text: "private" }],
    reporter: "someone",
    activity: [],
  };
  const compact = compactTriageBoardForAnalysis({
    name: "Board",
    lists: [{ id: "l", cards: [card] }],
    triage: [
      { id: "raw", name: "Raw Intake", cards: [card, { id: "c2", title: "Only title" }] },
      { id: "mine", name: "Custom", cards: [] },
    ],
  });
  assert.deepEqual(Object.keys(compact), ["triage"]);
  assert.deepEqual(
    compact.triage.map((stage) => Object.keys(stage)),
    [
      ["id", "cards"],
      ["id", "cards"],
    ],
  );
  assert.deepEqual(Object.keys(compact.triage[0].cards[0]).sort(), Object.keys(card).slice(0, 12).sort());
  assert.deepEqual(compact.triage[0].cards[1], { id: "c2", title: "Only title" });
  assert.deepEqual(
    analyzeRawTriage(compact),
    analyzeRawTriage({
      triage: [
        { id: "raw", cards: [card, { id: "c2", title: "Only title" }] },
        { id: "mine", cards: [] },
      ],
    }),
  );
});

test("AI duplicate claims stand only when the rules agree", () => {
  const live = board(
    [
      { id: "r1", title: "Inventory crash on open" },
      { id: "r2", title: "Lantern flicker" },
    ],
    {
      review: [{ id: "k1", title: "Inventory crashes on open" }],
    },
  );
  const ai = [
    { cardId: "r1", targetStageId: "noise", duplicateCardId: "k1", confidence: 0.9, reasons: ["AI"] },
    { cardId: "r2", targetStageId: "noise", duplicateCardId: "k1", confidence: 0.9, reasons: ["AI"] },
    { cardId: "r2", targetStageId: "noise", duplicateCardId: "gone", confidence: "high", reasons: ["AI"] },
    { cardId: "r2", targetStageId: "clean", confidence: 0.8, reasons: ["AI"] },
  ];
  const guarded = guardAiDuplicateFindings(ai, live, [{ cardId: "r2", targetStageId: "info" }]);
  assert.deepEqual(guarded[0], ai[0]);
  assert.deepEqual(
    guarded
      .slice(1, 3)
      .map((finding) => [finding.targetStageId, finding.duplicateCardId, finding.confidence, finding.reasons]),
    [
      ["info", "", 0.55, [UNVERIFIED_DUPLICATE_REASON]],
      ["info", "", 0, [UNVERIFIED_DUPLICATE_REASON]],
    ],
  );
  assert.deepEqual(guarded[3], ai[3]);
  assert.equal(guardAiDuplicateFindings([ai[1]], live).at(0).targetStageId, "review");
});

test("hostile reports: no crash, no NaN, no undefined in any reason", () => {
  const long = "lorem ipsum dolor sit amet ".repeat(450);
  const raw = [
    { id: "empty" },
    { id: "blank", title: "   ", description: "" },
    { id: "long", title: "Long", description: long.slice(0, 12000) },
    { id: "stop", title: "the and of", description: "to be or not to be" },
    { id: "emoji", title: "🐛💥🔥", description: "👾 e\u0301\u0301\u0301 ̶c̶r̶a̶s̶h̶" },
    { id: "rtl", title: "התרסקות במשחק", description: "اللعبة تتعطل عند فتح الخريطة \u202e" },
    { id: "twin", title: "Copper drill jams", description: "copper drill jams in snow" },
    { id: "twin", title: "Copper drill jams", description: "copper drill jams in snow" },
    {
      id: "stack",
      title: "Crash",
      description: `Exception\n${"  at org.example.Frame.run(Frame.java:12)\n".repeat(400)}`,
    },
    { id: "one-word", title: "Lantern", description: "lantern ".repeat(1500) },
    { id: "cyrillic", title: "Игра вылетает при открытии карты", description: "Игра вылетает на сервере" },
    { id: "cjk", title: "打开地图时游戏崩溃", description: "打开地图时游戏崩溃。" },
    { id: "no-description", title: "Lantern flickers", description: "" },
    { id: 17, title: 42, description: { nested: true }, priority: null, sourceUrl: ["x"] },
    null,
    "card",
    ...Array.from({ length: 3000 }, (_, at) => ({ id: `copy${at}`, title: "Quest marker vanishes" })),
  ];
  const report = analyzeRawTriage(board(raw, { review: [{ title: undefined }, 7] }));
  assert.equal(report.findings.length, raw.length - 2);
  for (const finding of report.findings) {
    assert.ok(Number.isFinite(finding.confidence) && finding.confidence >= 0 && finding.confidence <= 1);
    assert.ok(Number.isFinite(finding.duplicateScore));
    assert.ok(finding.similar.every((similar) => Number.isFinite(similar.score) && similar.title && similar.cardId));
    assert.ok(finding.reasons.length >= 1);
    for (const reason of finding.reasons) assert.ok(reason && !/undefined|NaN|null/.test(reason), reason);
    assert.equal(typeof finding.cardId, "string");
  }
  assert.ok(report.stats.candidateComparisons <= report.findings.length * TRIAGE_DUPLICATE_CANDIDATE_LIMIT);
  assert.equal(report.findings.find((finding) => finding.cardId === "copy2999").duplicateCardId, "copy0");
  assert.equal(report.findings[7].duplicateCardId, "twin");
});

// A board past the size where word frequencies count: every known report carries the same
// toolbar words and a crash, and two rare words of its own.
const rare = (n) => `qx${n.toString(36)}`;
const crowdedBoard = (raw, knownCount = 600) =>
  board(raw, {
    review: Array.from({ length: knownCount }, (_, at) => ({
      id: `k${at}`,
      title: `Toolbar window crash ${rare(at)} ${rare(at + 1000)}`,
      description: `The browser window toolbar crashes when ${rare(at)} ${rare(at + 1000)} ${rare(at + 2000)} opens`,
    })),
  });

test("on a large board, words most reports carry are not evidence, and a match must be the most similar report", () => {
  const generic = {
    id: "generic",
    title: "Toolbar window crash",
    description: "The browser window toolbar crashes on start",
  };
  const restated = {
    id: "restated",
    title: `Crash with ${rare(5)} ${rare(1005)}`,
    description: `window toolbar crashes when ${rare(5)} ${rare(1005)} ${rare(2005)} open`,
  };
  const large = analyzeRawTriage(crowdedBoard([generic, restated]));
  const [genericFinding, restatedFinding] = large.findings;
  assert.notEqual(genericFinding.targetStageId, "noise");
  assert.deepEqual(
    [restatedFinding.targetStageId, restatedFinding.duplicateCardId, restatedFinding.similar[0].cardId],
    ["noise", "k5", "k5"],
  );
  assert.ok(restatedFinding.reasons[0].endsWith(`shared words: ${rare(5)}, ${rare(1005)}, ${rare(2005)}).`));
  // On a small board too: words every report of it carries are boilerplate, not evidence.
  assert.notEqual(analyzeRawTriage(crowdedBoard([generic], 20)).findings[0].targetStageId, "noise");
});

test("similar reports: at most five earlier ones, best first, each with its title and a finite score", () => {
  const twin = { title: "Lighthouse zzbeam zzflicker", description: "the zzbeam zzflicker at the harbour lighthouse" };
  const report = analyzeRawTriage(
    crowdedBoard([
      { id: "first", ...twin },
      { id: "second", ...twin },
      { id: "lone", title: "", description: "" },
    ]),
  );
  const [first, second, lone] = report.findings;
  assert.ok(first.similar.every((similar) => similar.cardId !== "second"));
  assert.deepEqual(
    second.similar.slice(0, 1).map(({ cardId, title }) => [cardId, title]),
    [["first", "Lighthouse zzbeam zzflicker"]],
  );
  for (const finding of report.findings) {
    assert.ok(finding.similar.length <= 5);
    const scores = finding.similar.map((similar) => similar.score);
    assert.ok(
      scores.every((score, at) => Number.isFinite(score) && score > 0 && (at === 0 || score <= scores[at - 1])),
    );
  }
  assert.deepEqual(lone.similar, []);
  const restated = analyzeRawTriage(
    crowdedBoard([{ id: "r", title: `${rare(7)} ${rare(1007)}`, description: `${rare(2007)} ${rare(8)}` }]),
  ).findings[0];
  assert.deepEqual(
    restated.similar.map((similar) => similar.cardId),
    ["k7", "k8"],
  );
});
