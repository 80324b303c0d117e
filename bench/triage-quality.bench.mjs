// Duplicate finding on real bug reports: the rule-based analysis, with the background
// vocabulary the worker loads, run on SeaMonkey reports (see lib/seamonkey-reports.mjs for the
// boards, the split that keeps the vocabulary's text out of every measured report, and the
// data's attribution: GitBugs collection, CC BY 4.0). Two sets of boards:
// - all reports: 1,076 reports split by filing time (984 known, 92 raw);
// - small boards: seeds 1 to 40, each 50 known and 10 raw reports (5 raw with their duplicate
//   among the known, 5 without any), every one of them outside the vocabulary's text.
// Printed for each: non-duplicates sent to "Duplicate / Noise"; the precision of the noise
// findings, in all and of the confident (pre-selected) ones; duplicates found with the right
// partner; duplicates whose right partner is among the five similar reports; and, computed on
// the same boards, plain BM25 over title and description (every word of the full text, term
// counts, k1 1.2, b 0.75) against every earlier report, its right partner at the top and among
// its top five.
import { readFileSync } from "node:fs";
import { performance } from "node:perf_hooks";
import { fileURLToPath, pathToFileURL } from "node:url";
import { analyzeRawTriage } from "../web/core/triage-analysis.js";
import { triageText } from "../web/core/triage-text.js";
import { triageVocabularyFromTable } from "../web/core/triage-vocabulary.js";
import { seamonkeySmallBoards, seamonkeyTriageBoard } from "./lib/seamonkey-reports.mjs";
import { seededRandom } from "./lib/seeded-random.mjs";

const VOCABULARY_PATH = fileURLToPath(new URL("../web/core/triage-vocabulary.json", import.meta.url));

const percent = (part, whole) => `${((100 * part) / Math.max(1, whole)).toFixed(1)} %`;

// Word counts of a text: lower-case runs of letters and digits, one-letter words dropped.
function termCounts(text) {
  const counts = new Map();
  for (const word of triageText(text)
    .toLowerCase()
    .split(/[^\p{L}\p{N}]+/u)) {
    if (word.length > 1) counts.set(word, (counts.get(word) || 0) + 1);
  }
  return counts;
}

// Plain BM25: every raw report (in filing order) ranks every report before it, known ones first.
function plainBm25Rankings(board, limit) {
  const raw = board.triage.find((stage) => stage.id === "raw").cards;
  const known = board.triage.filter((stage) => stage.id !== "raw").flatMap((stage) => stage.cards);
  const documents = [];
  const frequency = new Map();
  let totalLength = 0;
  const add = (card) => {
    const counts = termCounts(`${card.title} ${card.description}`);
    let length = 0;
    for (const [term, count] of counts) {
      frequency.set(term, (frequency.get(term) || 0) + 1);
      length += count;
    }
    totalLength += length;
    documents.push({ id: card.id, counts, length });
  };
  known.forEach(add);
  const rankings = new Map();
  for (const card of raw) {
    const query = termCounts(`${card.title} ${card.description}`);
    const size = documents.length;
    const average = totalLength / size;
    const scored = documents.map((document, at) => {
      let score = 0;
      for (const term of query.keys()) {
        const count = document.counts.get(term);
        if (!count) continue;
        const df = frequency.get(term);
        const idf = Math.log(1 + (size - df + 0.5) / (df + 0.5));
        score += (idf * count * 2.2) / (count + 1.2 * (0.25 + (0.75 * document.length) / average));
      }
      return { id: document.id, score, at };
    });
    scored.sort((a, b) => b.score - a.score || a.at - b.at);
    rankings.set(
      card.id,
      scored.slice(0, limit).map((entry) => entry.id),
    );
    add(card);
  }
  return rankings;
}

// The figures of the analysis on some boards, with plain BM25 run on the same boards beside.
function measure(boards, vocabulary) {
  const tally = {
    duplicates: 0,
    loners: 0,
    lonersToNoise: 0,
    noise: 0,
    noiseRight: 0,
    rightPartner: 0,
    similarHit: 0,
    bm25Top: 0,
    bm25Five: 0,
    preselected: 0,
    preselectedRight: 0,
    ms: 0,
  };
  for (const { board, truePartners } of boards) {
    const start = performance.now();
    const report = analyzeRawTriage(board, { vocabulary });
    tally.ms += performance.now() - start;
    const bm25 = plainBm25Rankings(board, 5);
    for (const finding of report.findings) {
      const partners = truePartners.get(finding.cardId);
      const isNoise = finding.targetStageId === "noise";
      const right = isNoise && partners.has(finding.duplicateCardId);
      if (isNoise) {
        tally.noise += 1;
        if (right) tally.noiseRight += 1;
        if (!finding.borderline) {
          tally.preselected += 1;
          if (right) tally.preselectedRight += 1;
        }
      }
      if (!partners.size) {
        tally.loners += 1;
        if (isNoise) tally.lonersToNoise += 1;
        continue;
      }
      tally.duplicates += 1;
      if (right) tally.rightPartner += 1;
      if (finding.similar.some((similar) => partners.has(similar.cardId))) tally.similarHit += 1;
      const ranking = bm25.get(finding.cardId);
      if (partners.has(ranking[0])) tally.bm25Top += 1;
      if (ranking.some((id) => partners.has(id))) tally.bm25Five += 1;
    }
  }
  return tally;
}

function lines(t) {
  return [
    `  non-duplicates sent to noise: ${t.lonersToNoise} of ${t.loners} = ${percent(t.lonersToNoise, t.loners)}`,
    `  precision of noise findings: ${t.noiseRight} of ${t.noise} = ${percent(t.noiseRight, t.noise)}; pre-selected (confident) ${t.preselected}, of them right ${t.preselectedRight} = ${percent(t.preselectedRight, t.preselected)}`,
    `  duplicates found with the right partner: ${t.rightPartner} of ${t.duplicates} = ${percent(t.rightPartner, t.duplicates)}`,
    `  right partner among the five similar reports: ${t.similarHit} of ${t.duplicates} = ${percent(t.similarHit, t.duplicates)}`,
    `  plain BM25 on the same boards: right partner first ${t.bm25Top} = ${percent(t.bm25Top, t.duplicates)}; among the top five ${t.bm25Five} = ${percent(t.bm25Five, t.duplicates)}`,
  ];
}

export const SMALL_BOARD_SEEDS = 40;

export async function run() {
  const vocabulary = triageVocabularyFromTable(JSON.parse(readFileSync(VOCABULARY_PATH, "utf8")));
  const all = seamonkeyTriageBoard();
  const large = measure([all], vocabulary);
  const small = measure(seamonkeySmallBoards(SMALL_BOARD_SEEDS, seededRandom), vocabulary);
  const known = all.board.triage[1].cards.length;
  return [
    `All SeaMonkey reports (GitBugs, CC BY 4.0): ${known} known, ${large.duplicates + large.loners} raw (${large.duplicates} with an earlier duplicate, ${large.loners} without); analysis ${large.ms.toFixed(0)} ms`,
    ...lines(large),
    `  aims: non-duplicates to noise <= 5 %; right partner >= 30 %; among the five similar >= plain BM25's top five + 5 points`,
    `Small boards (seeds 1-${SMALL_BOARD_SEEDS}, each 50 known + 10 raw of reports outside the vocabulary's text): ${small.duplicates} raw with a duplicate among the known, ${small.loners} without; analysis ${small.ms.toFixed(0)} ms in all`,
    ...lines(small),
    `  aims: non-duplicates to noise <= 10 %; right partner >= 30 %; among the five similar >= plain BM25's top five + 5 points`,
  ];
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) for (const line of await run()) console.log(line);
