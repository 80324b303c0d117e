import { test } from "node:test";
import assert from "node:assert/strict";
import { analyzeRawTriage } from "./triage-analysis.js";
import { createTriageCandidateIndex, indexedTriageReport, isCommonTriageToken } from "./triage-index.js";
import { writtenSharedWords } from "./triage-reasons.js";
import { NO_TRIAGE_VOCABULARY, triageVocabularyFromTable, triageVocabularyTable } from "./triage-vocabulary.js";

const BOILERPLATE = "Playing with mods since 2.4. Steps: launch the game, load a save.";
const TOPICS = [
  "Gamepad vibration never stops",
  "Audio crackles on the loading screen",
  "Fishing rod loses bait",
  "Parrot perches on thin air",
  "Glass panes turn opaque at noon",
  "Beehive honey count resets",
  "Cauldron bubbles without heat",
  "Banner patterns appear mirrored",
  "Spyglass zoom sticks halfway",
  "Goat horns play the wrong note",
  "Copper doors rust overnight",
  "Sunflowers face west",
  "Hopper drops every second item",
  "Trident returns to the wrong hand",
  "Cobwebs slow arrows forever",
  "Llama caravan splits at bridges",
];
const report = (id, topic, extra = "") => ({
  id,
  title: `${topic} with mods`,
  description: `${topic.toLowerCase()} every time. ${extra}${BOILERPLATE}`,
});
const board = (raw, known) => ({
  triage: [
    { id: "raw", cards: raw },
    { id: "review", cards: known },
  ],
});

test("the table round-trips its shares, and a malformed table is no vocabulary", () => {
  const table = triageVocabularyTable(
    [new Set(["toolbar", "window"]), new Set(["window"]), new Set(["window", "toolbar", "once"]), new Set()],
    { licence: "CC BY 4.0" },
  );
  assert.deepEqual(table, { licence: "CC BY 4.0", documents: 4, terms: { 3: "window", 2: "toolbar" } });
  const { documents, shares } = triageVocabularyFromTable(JSON.parse(JSON.stringify(table)));
  assert.deepEqual([documents, Object.fromEntries(shares)], [4, { toolbar: 0.5, window: 0.75 }]);
  for (const bad of [null, "x", { documents: 0, terms: {} }, { documents: 3 }, { documents: 2.5, terms: {} }]) {
    assert.equal(triageVocabularyFromTable(bad), NO_TRIAGE_VOCABULARY);
  }
});

test("a word's weight blends the board's counts with the table, the board weighing more as it grows", () => {
  const vocabulary = triageVocabularyFromTable({ documents: 10, terms: { 5: "window" } });
  // [board size, cards of it carrying the word, word, common?]
  const cases = [
    [60, 2, "window", true], // half of all reports carry it: no evidence on a small board
    [60, 2, "zeppelin", false], // unknown to the table and rare on the board
    [2500, 2, "window", false], // the board's own counts outweigh the table
    [40, 8, "mods", true], // boilerplate of this board, unknown to the table
    [40, 3, "mods", false],
    [2500, 150, "mods", true],
  ];
  for (const [size, carrying, word, common] of cases) {
    const cards = Array.from({ length: size }, (_, at) => ({
      id: `c${at}`,
      title: `${at < carrying ? word : "other"} report ${at}`,
    }));
    const index = createTriageCandidateIndex(cards, vocabulary);
    indexedTriageReport(index, { title: word });
    assert.equal(isCommonTriageToken(index, index.tokenIds.get(word)), common, `${word} on ${carrying} of ${size}`);
  }
});

test("boilerplate shared by a small board's reports pairs none of them; a real repeat still matches", () => {
  const known = TOPICS.map((topic, at) => report(`k${at}`, topic));
  const raw = [
    report("r_audio", "Audio stutters in menu"),
    report("r_fish", "Fishing rod loses bait"),
    report("r_other", "Glider wings tear in storms"),
  ];
  const findings = analyzeRawTriage(board(raw, known)).findings;
  assert.deepEqual(
    findings.map((finding) => [finding.cardId, finding.targetStageId, finding.duplicateCardId]),
    [
      ["r_audio", "info", ""],
      ["r_fish", "noise", "k2"],
      ["r_other", "info", ""],
    ],
  );
});

test("reasons name shared words as each report wrote them, never a stem or a number", () => {
  const left = { title: "Bookmarks toolbars vanish", description: "since 2.4, one window" };
  const right = { title: "bookmarks toolbar gone", description: "version 2.4 in one window" };
  assert.deepEqual(writtenSharedWords(left, right, ["bookmark", "toolbar", "2", "1", "window", "absent"]), [
    "Bookmarks",
    "toolbars / toolbar",
    "window",
  ]);
  const { findings } = analyzeRawTriage(
    board(
      [{ id: "r", title: "Saved games lost after one crash", description: "the saved games lost in 2.4 builds" }],
      [{ id: "k", title: "Saved games lost after 1 crash", description: "saved games lost on 2.4 builds" }],
    ),
  );
  assert.equal(findings[0].targetStageId, "noise");
  const words = findings[0].reasons[0].match(/shared words: ([^)]*)\)/)[1];
  assert.doesNotMatch(words, /\b(?:sav|1|2|4)\b/);
  assert.match(words, /Saved/);
});

const LOG_LINE = (at) =>
  `2026-08-01 10:${String(at % 60).padStart(2, "0")}:00 [INFO] loader: module texture_pack_${at} ok`;
const LOG = Array.from({ length: 260 }, (_, at) => LOG_LINE(at)).join("\n");
// A loop's output with neither timestamps nor levels.
const PLAIN_LOG = Array.from(
  { length: 300 },
  (_, at) => `Loaded shader ${at} for the water surface in ${at % 7} ms`,
).join("\n");

test("bad input: other scripts, emoji titles, template copies and a pasted log finish and flag only real repeats", () => {
  const words = "anchor barrel candle dagger ember falcon goblet hammer ivory jasper kettle ledger mallet nectar".split(
    " ",
  );
  const syllables = ["ba", "ke", "mi", "no", "pu", "ra", "se", "ti", "vo", "zu"];
  const made = (number) => `x${[...String(number)].map((digit) => syllables[digit]).join("")}`;
  const template = (word) => ({
    title: `Template report about ${word}`,
    description: `Describe the problem: the ${word} misbehaves. Expected: it works. Platform: Windows.`,
  });
  const cases = [
    {
      name: "Cyrillic and CJK",
      known: [
        { id: "k1", title: "Игра вылетает при загрузке", description: "После обновления игра вылетает" },
        { id: "k2", title: "游戏在加载时崩溃", description: "更新后游戏崩溃" },
      ],
      raw: [
        { id: "r1", title: "Нет звука в меню", description: "Звук пропадает в главном меню" },
        { id: "r2", title: "地图图标重叠", description: "小地图上的图标重叠" },
      ],
      noise: [],
    },
    {
      name: "emoji-only titles",
      known: [{ id: "k1", title: "🔥🔥🔥", description: "The furnace smelts without fuel" }],
      raw: [{ id: "r1", title: "🔥🔥🔥", description: "Merchant prices reset at dawn" }],
      noise: [],
    },
    {
      name: "50 copies of a template, one word different in each",
      known: Array.from({ length: 40 }, (_, at) => ({ id: `k${at}`, ...template(`${words[at % 14]}${at}`) })),
      raw: Array.from({ length: 10 }, (_, at) => ({ id: `r${at}`, ...template(`${words[at]}x${at}`) })),
      noise: [],
    },
    {
      // Among 600 reports the template's words are rare, so its copies look alike; once five
      // earlier copies are as close as the first, they are a crowd, not a repeat. The first few
      // copies cannot be told from a repeat.
      name: "50 copies of a template on a board of 600",
      known: Array.from({ length: 600 }, (_, at) => ({
        id: `k${at}`,
        title: `${made(at * 5)} ${made(at * 5 + 1)} stops`,
        description: `the ${made(at * 5 + 2)} near the ${made(at * 5 + 3)} ${made(at * 5 + 4)} stops working`,
      })),
      raw: Array.from({ length: 50 }, (_, at) => ({ id: `t${at}`, ...template(made(9000 + at)) })),
      noise: [1, 2, 3, 4].map((at) => [`t${at}`, "t0"]),
    },
    // The same log pasted into a report and into an unrelated one, and into a real repeat of a
    // report without it.
    ...[
      ["a 12,000-character log", LOG],
      ["a 12,000-character log without timestamps", PLAIN_LOG],
    ].map(([name, log]) => ({
      name,
      known: [
        { id: "k1", title: "Lantern oil never runs out", description: `lantern oil never runs out\n${log}` },
        { id: "k2", title: "Compass points south", description: "The compass needle points south in every biome" },
      ],
      raw: [
        { id: "r1", title: "Boat sinks near harbour", description: `boat sinks near the harbour\n${log}` },
        { id: "r2", title: "Compass needle points south", description: `compass needle points south\n${log}` },
      ],
      noise: [["r2", "k2"]],
    })),
  ];
  assert.ok(LOG.length >= 12000 && PLAIN_LOG.length >= 12000);
  for (const { name, known, raw, noise } of cases) {
    const { findings } = analyzeRawTriage(board(raw, known));
    assert.equal(findings.length, raw.length, name);
    const flagged = findings
      .filter((finding) => finding.targetStageId === "noise")
      .map((finding) => [finding.cardId, finding.duplicateCardId]);
    assert.deepEqual(flagged, noise, name);
    for (const finding of findings) assert.doesNotMatch(finding.reasons.join(" "), /undefined|NaN|texture_pack/, name);
  }
});
