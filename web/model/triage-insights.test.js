import { describe, test } from "node:test";
import assert from "node:assert/strict";
import {
  ageBucket,
  cardCreationTime,
  risingLine,
  risingWords,
  titleWords,
  topicLine,
  triageInsights,
  RECENT_WINDOW_MS,
  PREVIOUS_WINDOW_MS,
} from "./triage-insights.js";

const NOW = Date.parse("2026-08-20T12:00:00.000Z");
const ago = (ms) => new Date(NOW - ms).toISOString();

function board(stages) {
  return { triage: Object.entries(stages).map(([id, cards]) => ({ id, name: id, cards })) };
}

describe("title words", () => {
  const cases = [
    ["Crash, crash, when loading", ["crash", "crash", "loading"]],
    ["The app is off by one", []],
    ["Broken save-file WORKS from menu", ["save", "file", "menu"]],
    ["bug issue problem report with from that this have does dont cannot work working", []],
    ["  fps_drop in  v1234  ", ["drop", "v1234"]],
    [undefined, []],
  ];
  for (const [title, words] of cases) {
    test(JSON.stringify(title ?? null), () => assert.deepEqual(titleWords(title), words));
  }
});

describe("the 7-day windows", () => {
  const cases = [
    ["exactly 7 days", RECENT_WINDOW_MS, "recent"],
    ["7 days and 1 ms", RECENT_WINDOW_MS + 1, "previous"],
    ["exactly 14 days", PREVIOUS_WINDOW_MS, "previous"],
    ["14 days and 1 ms", PREVIOUS_WINDOW_MS + 1, null],
    ["in the future", -5000, "recent"],
  ];
  for (const [name, age, bucket] of cases) {
    test(name, () => assert.equal(ageBucket(NOW - age, NOW), bucket));
  }
  test("an unreadable date is skipped", () =>
    assert.equal(ageBucket(cardCreationTime({ createdAt: "soon" }), NOW), null));
  test("creation falls back to the first activity, then to time zero", () => {
    assert.equal(cardCreationTime({ activity: [{ createdAt: ago(10) }, { createdAt: ago(0) }] }), NOW - 10);
    assert.equal(cardCreationTime({}), 0);
  });
});

describe("insights of a board", () => {
  test("repeated topics count every occurrence of open titles, most first, ignoring closed stages", () => {
    const insights = triageInsights(
      board({
        raw: [{ title: "crash, crash, when, loading" }],
        custom_triage_x: [{ title: "crash, crash, when, loading", priority: "p1" }],
        noise: [{ title: "loading loading loading" }],
        resolved: [{ title: "loading loading loading", priority: "p0" }],
        info: [{ title: "sound", priority: "p0" }],
      }),
      NOW,
    );
    assert.deepEqual(insights.topics, [
      { word: "crash", count: 4 },
      { word: "loading", count: 2 },
    ]);
    assert.equal(topicLine(insights.topics), "crash (4) · loading (2)");
    assert.deepEqual([insights.open, insights.critical, insights.waiting, insights.resolved], [3, 2, 1, 1]);
  });

  test("ties keep first-seen order and only five topics show", () => {
    const titles = "zeta zeta alpha alpha gamma gamma delta delta omega omega sigma sigma";
    const { topics } = triageInsights(board({ raw: [{ title: titles }] }), NOW);
    assert.deepEqual(
      topics.map((topic) => topic.word),
      ["zeta", "alpha", "gamma", "delta", "omega"],
    );
    assert.equal(topicLine([]), "No repeated title topics yet");
  });

  const risingCases = [
    ["2 recent and 2 previous does not rise", 2, 2, []],
    ["2 recent and 0 previous is new", 2, 0, ["stutter 2 (new)"]],
    ["3 recent and 2 previous rises", 3, 2, ["stutter 3 (was 2)"]],
    ["1 recent and 0 previous is too few", 1, 0, []],
  ];
  for (const [name, recentCount, previousCount, expected] of risingCases) {
    test(`rising: ${name}`, () => {
      const cards = [
        ...Array.from({ length: recentCount }, () => ({ title: "stutter", createdAt: ago(RECENT_WINDOW_MS) })),
        ...Array.from({ length: previousCount }, () => ({ title: "stutter", createdAt: ago(RECENT_WINDOW_MS + 1) })),
      ];
      // Closed reports count towards rising words too.
      const { rising } = triageInsights(board({ resolved: cards }), NOW);
      assert.deepEqual(
        rising.map((word) => risingLine([word])),
        expected,
      );
    });
  }

  test("rising words order by growth, then first seen, four at most", () => {
    const recent = new Map([
      ["aaaa", 2],
      ["bbbb", 5],
      ["cccc", 3],
      ["dddd", 3],
      ["eeee", 2],
    ]);
    const previous = new Map([["bbbb", 1]]);
    assert.equal(
      risingLine(risingWords(recent, previous)),
      "bbbb 5 (was 1) · cccc 3 (new) · dddd 3 (new) · aaaa 2 (new)",
    );
    assert.equal(risingLine([]), "No report spikes detected");
  });
});
