#!/usr/bin/env node
// Builds the background vocabulary of the triage analysis (web/core/triage-vocabulary.json):
// the share of bug reports each token appears in, counted the way the analysis reads a report
// (title and detail prose, normalised tokens, each token once per report).
//
// Text: the SeaMonkey bug reports shared beside the repository (../shared/data/seamonkey-bugs, or
// TAMBRY_SEAMONKEY_DIR), from the GitBugs collection, released under Creative Commons
// Attribution 4.0 (CC BY 4.0). Only the reports of the fixed split in
// bench/lib/seamonkey-reports.mjs are counted (no duplicate partner, not a raw report of the
// all-reports board, an even issue id), so the benches measure on reports the table never saw.
//
// Run: node scripts/build-triage-vocabulary.mjs (writes the table and prints its size).
import { writeFileSync } from "node:fs";
import { resolve } from "node:path";
import { gzipSync } from "node:zlib";
import { SEAMONKEY_DIR, seamonkeyVocabularyCards } from "../bench/lib/seamonkey-reports.mjs";
import { bugTriageSignature } from "../web/core/triage-index.js";
import { triageVocabularyTable } from "../web/core/triage-vocabulary.js";

const OUTPUT = resolve(import.meta.dirname, "../web/core/triage-vocabulary.json");

const cards = seamonkeyVocabularyCards(SEAMONKEY_DIR);
const table = triageVocabularyTable(
  cards.map((card) => bugTriageSignature(card).allTokens),
  {
    source: "SeaMonkey bug reports of the GitBugs collection (summary and description)",
    licence: "CC BY 4.0 (Creative Commons Attribution 4.0 International)",
    attribution:
      'A. Patil, K. Han, A. Jadon, "A Comparative Analysis of Text Embedding Models for Bug Report Semantic Similarity", SPIN 2024, doi 10.1109/SPIN60856.2024.10512000',
    built: "scripts/build-triage-vocabulary.mjs",
  },
);
const text = `${JSON.stringify(table, null, 2)}\n`;
writeFileSync(OUTPUT, text);
const tokens = Object.values(table.terms).reduce((sum, list) => sum + list.split(" ").length, 0);
console.log(
  `triage vocabulary: ${table.documents} reports, ${tokens} tokens; ${Buffer.byteLength(text)} bytes, ${gzipSync(text).length} gzip-compressed`,
);
