// The background vocabulary of bug-report language: for each token, the share of reports that
// carry it, counted over a body of real reports (see triage-vocabulary.json for its source,
// licence and attribution, and scripts/build-triage-vocabulary.mjs for how it is built). A board
// of a few dozen reports cannot tell a common word from a telling one; the table can, and the
// board's own counts take over as the board grows.
//
// The table's form: `documents`, the number of reports counted, and `terms`, each document
// frequency (as text) mapped to the tokens of that frequency joined by single spaces. Tokens
// carried by a single report are left out: to the analysis they are as rare as tokens the table
// never saw.
import { isRecord } from "./json.js";

export const NO_TRIAGE_VOCABULARY = Object.freeze({ documents: 0, shares: new Map() });

// The shares of a table; anything malformed gives the empty vocabulary, so the analysis falls
// back to the board's own counts.
export function triageVocabularyFromTable(table) {
  const documents = Number(table?.documents);
  if (!isRecord(table?.terms) || !Number.isInteger(documents) || documents <= 0) return NO_TRIAGE_VOCABULARY;
  const shares = new Map();
  for (const [count, tokens] of Object.entries(table.terms)) {
    const frequency = Number(count);
    if (!Number.isInteger(frequency) || frequency <= 0 || typeof tokens !== "string") continue;
    const share = Math.min(1, frequency / documents);
    for (const token of tokens.split(" ")) if (token) shares.set(token, share);
  }
  return { documents, shares };
}

// The table of a list of reports' token sets (used by the build script).
export function triageVocabularyTable(tokenSets, metadata = {}) {
  const frequency = new Map();
  for (const tokens of tokenSets) for (const token of tokens) frequency.set(token, (frequency.get(token) || 0) + 1);
  const byCount = new Map();
  for (const [token, count] of [...frequency].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))) {
    if (count < 2) continue;
    if (!byCount.has(count)) byCount.set(count, []);
    byCount.get(count).push(token);
  }
  const terms = {};
  for (const count of [...byCount.keys()].sort((a, b) => b - a)) terms[String(count)] = byCount.get(count).join(" ");
  return { ...metadata, documents: tokenSets.length, terms };
}
