// Duplicate finding on real bug reports: the rule-based analysis run on 1,076 SeaMonkey reports
// split by filing time (see lib/seamonkey-reports.mjs for the split and the data's attribution:
// GitBugs collection, CC BY 4.0). Printed:
// - non-duplicates sent to "Duplicate / Noise" (aim <= 5 %);
// - precision of the noise findings (share naming a true earlier partner);
// - duplicates found with the right partner (aim >= 25 %);
// - duplicates whose right partner is among the five similar reports (aim: at least plain BM25);
// - as the floor, computed in the same run: plain BM25 over title and description (every word
//   of the full text, term counts, k1 1.2, b 0.75) against every earlier report, its right
//   partner at the top and among its top five.
import { performance } from "node:perf_hooks";
import { pathToFileURL } from "node:url";
import { analyzeRawTriage } from "../web/core/triage-analysis.js";
import { triageText } from "../web/core/triage-text.js";
import { seamonkeyTriageBoard } from "./lib/seamonkey-reports.mjs";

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

export async function run() {
  const { board, truePartners } = seamonkeyTriageBoard();
  const start = performance.now();
  const report = analyzeRawTriage(board);
  const analysisMs = performance.now() - start;
  const bm25 = plainBm25Rankings(board, 5);
  let duplicates = 0;
  let rightPartner = 0;
  let similarHit = 0;
  let bm25Top = 0;
  let bm25Five = 0;
  let loners = 0;
  let lonersToNoise = 0;
  let noise = 0;
  let noiseRight = 0;
  for (const finding of report.findings) {
    const partners = truePartners.get(finding.cardId);
    const isNoise = finding.targetStageId === "noise";
    if (isNoise) {
      noise += 1;
      if (partners.has(finding.duplicateCardId)) noiseRight += 1;
    }
    if (!partners.size) {
      loners += 1;
      if (isNoise) lonersToNoise += 1;
      continue;
    }
    duplicates += 1;
    if (isNoise && partners.has(finding.duplicateCardId)) rightPartner += 1;
    if (finding.similar.some((similar) => partners.has(similar.cardId))) similarHit += 1;
    const ranking = bm25.get(finding.cardId);
    if (partners.has(ranking[0])) bm25Top += 1;
    if (ranking.some((id) => partners.has(id))) bm25Five += 1;
  }
  const known = board.triage[1].cards.length;
  return [
    `SeaMonkey reports (GitBugs, CC BY 4.0): ${known} known, ${report.findings.length} raw (${duplicates} with an earlier duplicate, ${loners} without); analysis ${analysisMs.toFixed(0)} ms`,
    `  non-duplicates sent to noise: ${lonersToNoise} of ${loners} = ${percent(lonersToNoise, loners)} (aim <= 5 %)`,
    `  precision of noise findings: ${noiseRight} of ${noise} = ${percent(noiseRight, noise)}`,
    `  duplicates found with the right partner: ${rightPartner} of ${duplicates} = ${percent(rightPartner, duplicates)} (aim >= 25 %)`,
    `  right partner among the five similar reports: ${similarHit} of ${duplicates} = ${percent(similarHit, duplicates)} (aim >= plain BM25's top five)`,
    `  floor, plain BM25 over every earlier report: right partner first ${bm25Top} = ${percent(bm25Top, duplicates)}; among the top five ${bm25Five} = ${percent(bm25Five, duplicates)}`,
  ];
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) for (const line of await run()) console.log(line);
