// Real bug reports for the duplicate-quality bench: 1,076 SeaMonkey reports and the pairs its
// triagers marked as duplicates, from the shared data beside the repository
// (../shared/data/seamonkey-bugs; TAMBRY_SEAMONKEY_DIR names another place).
//
// Source: the GitBugs collection, released under Creative Commons Attribution 4.0 (CC BY 4.0).
// Cite: A. Patil, K. Han, A. Jadon, "A Comparative Analysis of Text Embedding Models for Bug
// Report Semantic Similarity", SPIN 2024, doi 10.1109/SPIN60856.2024.10512000.
//
// The all-reports board is split by filing time: Raw Intake holds every report whose duplicate
// partner (both in the set) was filed earlier, plus as many of the latest reports that have no
// duplicate at all; every other report waits in Needs Review. Raw reports are in filing order,
// so the analysis can match a later raw report to an earlier one. The small boards are drawn,
// seeded, from the reports outside the background vocabulary's text (see
// `isSeamonkeyVocabularyReport`).
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

export const SEAMONKEY_DIR =
  process.env.TAMBRY_SEAMONKEY_DIR || resolve(import.meta.dirname, "../../../shared/data/seamonkey-bugs");

// Rows of a CSV text (quoted fields may hold commas, doubled quotes and line breaks).
export function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = "";
  let quoted = false;
  for (let at = 0; at < text.length; at += 1) {
    const char = text[at];
    if (quoted) {
      if (char === '"' && text[at + 1] === '"') {
        field += '"';
        at += 1;
      } else if (char === '"') quoted = false;
      else field += char;
    } else if (char === '"') quoted = true;
    else if (char === ",") {
      row.push(field);
      field = "";
    } else if (char === "\n" || char === "\r") {
      if (char === "\r" && text[at + 1] === "\n") at += 1;
      row.push(field);
      rows.push(row);
      row = [];
      field = "";
    } else field += char;
  }
  if (field || row.length) rows.push([...row, field]);
  return rows;
}

function records(path) {
  const [header, ...rows] = parseCsv(readFileSync(path, "utf8"));
  return rows
    .filter((row) => row.length === header.length)
    .map((row) => Object.fromEntries(header.map((name, at) => [name, row[at]])));
}

// The reports in filing order, and each one's duplicate partners within the set.
function seamonkeyReports(dir) {
  const reports = records(`${dir}/reports.csv`)
    .map((report) => ({ ...report, filed: Date.parse(report.Created) }))
    .sort((a, b) => a.filed - b.filed || Number(a["Issue id"]) - Number(b["Issue id"]));
  const byId = new Map(reports.map((report) => [report["Issue id"], report]));
  const partners = new Map();
  for (const pair of records(`${dir}/duplicate-pairs.csv`)) {
    const [left, right] = [pair["Issue id"], pair["Duplicate id"]];
    if (!byId.has(left) || !byId.has(right) || left === right) continue;
    for (const [one, other] of [
      [left, right],
      [right, left],
    ]) {
      if (!partners.has(one)) partners.set(one, new Set());
      partners.get(one).add(other);
    }
  }
  const earlierPartners = (report) =>
    [...(partners.get(report["Issue id"]) || [])].filter((id) => byId.get(id).filed < report.filed);
  const duplicates = reports.filter((report) => earlierPartners(report).length > 0);
  const loners = reports.filter((report) => !partners.has(report["Issue id"]));
  // The raw reports of the all-reports board: every report with an earlier duplicate and as many
  // of the latest reports without one.
  const rawIds = new Set([...duplicates, ...loners.slice(-duplicates.length)].map((report) => report["Issue id"]));
  return { reports, byId, partners, earlierPartners, duplicates, loners, rawIds };
}

const card = (report) => ({ id: report["Issue id"], title: report.Summary, description: report.Description });

// The fixed split between the text the background vocabulary is built from and the reports the
// benches measure on. The vocabulary's text is every report that has no duplicate partner, is
// not a raw report of the all-reports board and has an even issue id; every report the benches
// judge (raw ones, and every report of a small board) is outside it.
export function isSeamonkeyVocabularyReport(report, { partners, rawIds }) {
  const id = report["Issue id"];
  return !partners.has(id) && !rawIds.has(id) && Number(id) % 2 === 0;
}

export function seamonkeyVocabularyCards(dir = SEAMONKEY_DIR) {
  const set = seamonkeyReports(dir);
  return set.reports.filter((report) => isSeamonkeyVocabularyReport(report, set)).map(card);
}

// The split board, and for every raw report the ids of its true earlier partners (empty for a
// report that has no duplicate).
export function seamonkeyTriageBoard(dir = SEAMONKEY_DIR) {
  const { reports, rawIds, earlierPartners } = seamonkeyReports(dir);
  const raw = reports.filter((report) => rawIds.has(report["Issue id"]));
  return {
    board: {
      triage: [
        { id: "raw", cards: raw.map(card) },
        { id: "review", cards: reports.filter((report) => !rawIds.has(report["Issue id"])).map(card) },
      ],
    },
    truePartners: new Map(raw.map((report) => [report["Issue id"], new Set(earlierPartners(report))])),
  };
}

// A small board of one seed, from reports outside the vocabulary's text: 10 raw reports (5 whose
// earlier duplicate is among the known ones, 5 without any duplicate) and 50 known reports (those
// 5 partners and 45 reports without a duplicate), known and raw each in filing order.
export function seamonkeySmallBoard(seed, random, set) {
  const shuffled = (list) => {
    const copy = [...list];
    for (let at = copy.length - 1; at > 0; at -= 1) {
      const other = Math.floor(random() * (at + 1));
      [copy[at], copy[other]] = [copy[other], copy[at]];
    }
    return copy;
  };
  const used = new Set();
  const pairs = [];
  for (const report of shuffled(set.duplicates)) {
    if (pairs.length === 5) break;
    const group = [report["Issue id"], ...set.partners.get(report["Issue id"])];
    if (group.some((id) => used.has(id))) continue;
    for (const id of group) used.add(id);
    pairs.push([report, set.byId.get(set.earlierPartners(report)[0])]);
  }
  const loners = shuffled(set.loners.filter((report) => !isSeamonkeyVocabularyReport(report, set))).slice(0, 50);
  const inFilingOrder = (list) => [...list].sort((a, b) => a.filed - b.filed);
  const raw = inFilingOrder([...pairs.map(([report]) => report), ...loners.slice(0, 5)]);
  const known = inFilingOrder([...pairs.map(([, partner]) => partner), ...loners.slice(5)]);
  const partnerOf = new Map(pairs.map(([report, partner]) => [report["Issue id"], partner["Issue id"]]));
  return {
    seed,
    board: {
      triage: [
        { id: "raw", cards: raw.map(card) },
        { id: "review", cards: known.map(card) },
      ],
    },
    truePartners: new Map(
      raw.map((report) => {
        const partner = partnerOf.get(report["Issue id"]);
        return [report["Issue id"], new Set(partner ? [partner] : [])];
      }),
    ),
  };
}

// The small boards of seeds 1 to `count`; the same seeds give the same boards.
export function seamonkeySmallBoards(count, seededRandom, dir = SEAMONKEY_DIR) {
  const set = seamonkeyReports(dir);
  return Array.from({ length: count }, (_, at) => seamonkeySmallBoard(at + 1, seededRandom(at + 1), set));
}
