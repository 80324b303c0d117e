// Real bug reports for the duplicate-quality bench: 1,076 SeaMonkey reports and the pairs its
// triagers marked as duplicates, from the shared data beside the repository
// (../shared/data/seamonkey-bugs; TAMBRY_SEAMONKEY_DIR names another place).
//
// Source: the GitBugs collection, released under Creative Commons Attribution 4.0 (CC BY 4.0).
// Cite: A. Patil, K. Han, A. Jadon, "A Comparative Analysis of Text Embedding Models for Bug
// Report Semantic Similarity", SPIN 2024, doi 10.1109/SPIN60856.2024.10512000.
//
// The board is split by filing time: Raw Intake holds every report whose duplicate partner (both
// in the set) was filed earlier, plus as many of the latest reports that have no duplicate at
// all; every other report waits in Needs Review. Raw reports are in filing order, so the
// analysis can match a later raw report to an earlier one.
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

// The split board, and for every raw report the ids of its true earlier partners (empty for a
// report that has no duplicate).
export function seamonkeyTriageBoard(dir = SEAMONKEY_DIR) {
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
  const loners = reports.filter((report) => !partners.has(report["Issue id"])).slice(-duplicates.length);
  const rawIds = new Set([...duplicates, ...loners].map((report) => report["Issue id"]));
  const card = (report) => ({ id: report["Issue id"], title: report.Summary, description: report.Description });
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
