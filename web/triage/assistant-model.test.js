import { test } from "node:test";
import assert from "node:assert/strict";
import {
  applyTriageFindings,
  assistantPage,
  confidenceLevel,
  confidencePercent,
  markFindingDuplicate,
  mergeCapturedRows,
  preselectTriageFindings,
  priorityAfterRetarget,
  shownPriority,
  shownTarget,
  triageSummary,
} from "./assistant-model.js";

test("pages of 75 with the index clamped to the pages there are", () => {
  const cases = [
    [76, 0, { pageCount: 2, page: 0, start: 0, end: 75 }],
    [76, 1, { pageCount: 2, page: 1, start: 75, end: 76 }],
    [76, 5, { pageCount: 2, page: 1, start: 75, end: 76 }],
    [10, 3, { pageCount: 1, page: 0, start: 0, end: 10 }],
    [150, -1, { pageCount: 2, page: 0, start: 0, end: 75 }],
    [150, Number.NaN, { pageCount: 2, page: 0, start: 0, end: 75 }],
  ];
  for (const [total, index, expected] of cases)
    assert.deepEqual(assistantPage(total, index), expected, `${total}/${index}`);
});

test("confidence badges: the 0.85 and 0.70 edges, percent rounded half up", () => {
  const cases = [
    [0.85, "high", 85],
    [0.7, "medium", 70],
    [0.69, "low", 69],
    [0.9697, "high", 97],
    [0.645, "low", 65],
  ];
  for (const [confidence, level, percent] of cases) {
    assert.deepEqual(
      [confidenceLevel(confidence), confidencePercent(confidence)],
      [level, percent],
      String(confidence),
    );
  }
});

test("values a row cannot show are shown and captured as its first option", () => {
  assert.deepEqual([shownTarget({ targetStageId: "resolved" }), shownPriority({ priority: "urgent" })], ["review", ""]);
  const cache = {
    findings: [
      { cardId: "a", targetStageId: "info", priority: "p1" },
      { cardId: "b", targetStageId: "noise", priority: "p0" },
    ],
  };
  mergeCapturedRows(cache, [{ cardId: "a", selected: false, targetStageId: "clean", priority: "" }]);
  assert.deepEqual(cache.findings[0], { cardId: "a", selected: false, targetStageId: "clean", priority: "" });
  assert.deepEqual(cache.findings[1], { cardId: "b", targetStageId: "noise", priority: "p0" });
  assert.deepEqual([cache.summary.clean, cache.summary.duplicates, cache.summary.critical], [1, 1, 1]);
});

function board() {
  const stage = (id, name, cards = []) => ({ id, name, cards });
  return {
    triage: [
      stage("raw", "Raw Intake", [
        { id: "keep-p2", priority: "p2", activity: [] },
        { id: "to-clean", priority: "", activity: [] },
        { id: "unticked", activity: [] },
        { id: "bad-target", activity: [] },
        { id: 7, priority: "p1", activity: [] },
      ]),
      stage("review", "Needs Review"),
      stage("info", "Requires More Information"),
      stage("clean", "Clean Bugs"),
      stage("noise", "Duplicate / Noise"),
      stage("resolved", "Resolved", [{ id: "moved-away", activity: [] }]),
    ],
  };
}

test("applying moves selected raw cards with their activities and passes over the rest", () => {
  const live = board();
  const findings = [
    { cardId: "keep-p2", targetStageId: "info", priority: "p2" },
    { cardId: "to-clean", targetStageId: "clean", priority: "p0" },
    { cardId: "unticked", targetStageId: "clean", priority: "p1", selected: false },
    { cardId: "bad-target", targetStageId: "resolved", priority: "p1" },
    { cardId: "7", targetStageId: "noise", priority: "weird" },
    { cardId: "moved-away", targetStageId: "clean", priority: "p1" },
  ];
  const { moved } = applyTriageFindings(live, findings, "AI Triage Assistant");
  assert.deepEqual(
    moved.map(({ card, stageId }) => [card.id, stageId]),
    [
      ["keep-p2", "info"],
      ["to-clean", "clean"],
      [7, "noise"],
    ],
  );
  const [raw, , info, clean, noise, resolved] = live.triage;
  assert.deepEqual(
    raw.cards.map((card) => card.id),
    ["unticked", "bad-target"],
  );
  assert.deepEqual(
    resolved.cards.map((card) => card.id),
    ["moved-away"],
  );
  const texts = (card) => card.activity.map((entry) => entry.text);
  assert.deepEqual(texts(info.cards[0]), [
    "AI Triage Assistant moved report from Raw Intake to Requires More Information",
  ]);
  assert.deepEqual(texts(clean.cards[0]), [
    "AI Triage Assistant set priority to P0",
    "AI Triage Assistant moved report from Raw Intake to Clean Bugs",
  ]);
  assert.deepEqual(texts(noise.cards[0]), [
    "AI Triage Assistant removed priority",
    "AI Triage Assistant moved report from Raw Intake to Duplicate / Noise",
  ]);
  assert.equal(noise.cards[0].priority, "");
});

test("applying refuses without a selection or a Raw Intake, and reports when nothing moved", () => {
  const cases = [
    [
      board(),
      [{ cardId: "to-clean", targetStageId: "clean", selected: false }],
      { error: "Select at least one recommendation" },
    ],
    [
      { triage: [{ id: "clean", cards: [] }] },
      [{ cardId: "x", targetStageId: "clean" }],
      { error: "Raw Intake is unavailable" },
    ],
    [board(), [{ cardId: "moved-away", targetStageId: "clean" }], { moved: [] }],
  ];
  for (const [live, findings, outcome] of cases)
    assert.deepEqual(applyTriageFindings(live, findings, "Triage Assistant"), outcome);
});

test("a similar report marked as the duplicate sends the row to noise and applying confirms it", () => {
  const similar = [
    { cardId: "k1", title: "Lantern flickers", score: 4 },
    { cardId: "k2", title: "Harbour light", score: 3 },
  ];
  const cache = {
    findings: [
      { cardId: "to-clean", targetStageId: "clean", priority: "", selected: false, similar },
      { cardId: "keep-p2", targetStageId: "noise", priority: "p2", duplicateCardId: "k9", duplicateTitle: "Other" },
    ],
  };
  assert.equal(markFindingDuplicate(cache, "to-clean", "k3"), false, "not one of its similar reports");
  assert.equal(markFindingDuplicate(cache, "missing", "k1"), false);
  assert.equal(markFindingDuplicate(cache, "to-clean", "k2"), true);
  const [marked] = cache.findings;
  assert.deepEqual(
    [marked.targetStageId, marked.selected, marked.duplicateCardId, marked.duplicateTitle, cache.summary.duplicates],
    ["noise", true, "k2", "Harbour light", 2],
  );
  const live = board();
  applyTriageFindings(live, cache.findings, "Triage Assistant");
  const noise = live.triage.find((stage) => stage.id === "noise");
  const texts = (card) => card.activity.map((entry) => entry.text);
  assert.deepEqual(texts(noise.cards.find((card) => card.id === "to-clean")), [
    "Triage Assistant moved report from Raw Intake to Duplicate / Noise",
    "Triage Assistant confirmed duplicate of “Harbour light”",
  ]);
  // A rule finding sent to noise, not confirmed by the user, records only the move.
  assert.deepEqual(texts(noise.cards.find((card) => card.id === "keep-p2")), [
    "Triage Assistant moved report from Raw Intake to Duplicate / Noise",
  ]);
});

test("a row's priority follows its target across Duplicate / Noise, and only there", () => {
  const crash = { id: "c", title: "The game crashes on the pier" };
  const owned = { id: "o", title: "The game crashes on the pier", priority: "p3" };
  const cases = [
    // [name, card, from, to, shown before, shown after]
    ["to noise: no priority proposed", crash, "clean", "noise", "p1", ""],
    ["to noise: the card's own priority stays", owned, "info", "noise", "p0", "p3"],
    ["out of noise: the rules' priority again", crash, "noise", "review", "", "p1"],
    ["out of noise: the card's own priority", owned, "noise", "clean", "", "p3"],
    ["between other stages the user's choice stays", crash, "clean", "info", "p0", "p0"],
    ["noise to noise changes nothing", crash, "noise", "noise", "p2", "p2"],
  ];
  for (const [name, card, from, to, shown, expected] of cases) {
    assert.equal(priorityAfterRetarget(card, from, to, shown), expected, name);
  }
  const cache = {
    findings: [
      { cardId: "c", targetStageId: "clean", priority: "p1", similar: [{ cardId: "k1", title: "Pier", score: 3 }] },
      { cardId: "o", targetStageId: "clean", priority: "p1", similar: [{ cardId: "k1", title: "Pier", score: 3 }] },
    ],
  };
  markFindingDuplicate(cache, "c", "k1", crash);
  markFindingDuplicate(cache, "o", "k1", owned);
  assert.deepEqual(
    cache.findings.map((finding) => [finding.targetStageId, finding.priority]),
    [
      ["noise", ""],
      ["noise", "p3"],
    ],
  );
  assert.equal(cache.summary.duplicates, 2);
});

test("the rules' ticks leave borderline duplicates unticked, keep the user's, and the summary counts both", () => {
  const report = {
    findings: [
      { cardId: "a", targetStageId: "noise", priority: "" },
      { cardId: "b", targetStageId: "noise", priority: "", borderline: true },
      { cardId: "c", targetStageId: "info", priority: "p2", selected: false },
      { cardId: "d", targetStageId: "noise", priority: "", borderline: true, selected: true },
    ],
    summary: { total: 4 },
  };
  preselectTriageFindings(report);
  assert.deepEqual(
    report.findings.map((finding) => finding.selected),
    [true, false, false, true],
  );
  assert.deepEqual([report.summary.duplicates, report.summary.ticked, report.summary.shownOnly], [3, 2, 2]);
  report.findings[1].selected = true;
  assert.deepEqual([triageSummary(report.findings).ticked, triageSummary(report.findings).shownOnly], [3, 1]);
});
