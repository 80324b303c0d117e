// Signatures of bug reports and the inverted index that finds the few earlier reports worth
// comparing with a new one. A signature is built once per card and reused for every comparison;
// the index maps identities (Discord threads, source links), normalised titles and tokens to the
// cards that carry them, so a lookup costs the length of a few posting lists instead of a pass
// over the board, and never returns more than a fixed number of candidates.
//
// Board statistics. Each token's posting list holds every indexed card carrying it, in insertion
// order; its length is the token's document frequency on the board. What a token weighs blends
// that count with the background vocabulary (triage-vocabulary.js): the table counts as
// `TRIAGE_VOCABULARY_WEIGHT` reports, so a token's blended share is (its board count + that
// weight × its share in the table) / (board size + that weight). On a board of 60 the table
// decides most of a word's weight; on a board of 2,500 the board's own counts decide nearly all
// of it; at no size is every word taken as telling. The rules that rest on it:
// - Common tokens. A token whose blended share passes `TRIAGE_COMMON_TOKEN_SHARE` is not
//   distinctive: it counts neither for candidates nor as shared evidence, and it leaves the
//   distinctive-set sizes the coverage is taken over. The product's name, its platforms and
//   the usual words of bug reports are common through the table; a phrase repeated across one
//   board ("with mods", "since 2.4", a template's headings) becomes common through the board's
//   own count, even on a small board.
// - Bounded lookup. A lookup visits the posting lists of the report's tokens rarest first and
//   stops before the visits would pass `TRIAGE_LOOKUP_POSTING_BUDGET`. Rare tokens are the ones
//   that find a report's duplicates and carry most of a relevance score, so the candidates and
//   the similar reports come out of the first few lists; the budget makes the cost of a lookup
//   independent of the board's size, so an analysis grows linearly with the number of reports.
// - Similar reports. The same visits rank the most similar earlier reports by BM25 over the
//   blended counts (k1 1.2, b 0.75, a token counted once per card, a card's length in distinct
//   tokens, a token in the card's title weighing as three occurrences).
// - Relevance gate. A duplicate through shared concepts must also be the most similar earlier
//   report, with a relevance of at least `TRIAGE_DUPLICATE_RELEVANCE` of the report's relevance
//   to itself. Shared words are evidence only when they are what makes the two reports stand
//   out from the rest of the board. Matches by source or by exact title do not need it.
//
// How the constants were chosen, on the duplicate-quality bench (bench/triage-quality.bench.mjs:
// 1,076 real reports of a large open-source project, 984 known, 92 raw, 46 of them with an
// earlier duplicate and 46 without; figures are right partners found / non-duplicates sent to
// noise, of 46 each; the rules without these changes give 7 / 43):
// - common share 4 %: 14 / 1; 3 %: 12 / 1; 5 %: 14 / 1. The share alone, without the gate,
//   could not separate them: 7 / 4 at 1 %, 13 / 12 at 2 %, 17 / 16 at 4 %.
// - relevance 0.25: 14 / 1; 0.2: 15 / 3; 0.3: 10 / 1.
// - title weight 3: 14 / 1; 1: 11 / 1; 2 and 4: 15 / 1. Any weight above 1 keeps the gate
//   from following long descriptions; the five similar reports hold the right partner for 32 of
//   46 at every weight from 1 to 4, as many as plain BM25 over the full text and every earlier
//   report does.
// - posting budget 2,500: 14 / 1 (similar 32); 1,500: 14 / 2 (similar 33); 4,000: 15 / 1;
//   6,000: 16 / 2. On the 2,500 / 10,000 speed bench one run took 3.5 s at 1,500, 4.0 s at 2,500
//   and 5.0 s at 4,000.
// - vocabulary weight, on the bench's 40 small boards (200 raw reports with a duplicate among
//   50 known ones, 200 without; right partners / non-duplicates to noise, of 200 each): 100:
//   76 / 4; 30: 71 / 5; 300: 81 / 8. The all-reports figures are the same at all three. Without
//   the table (the board's counts alone) the small boards give 96 / 48.
// - crowd share 0.9: on a generated board of 12,500 reports with 50 copies of one template
//   differing in a single word, 4 copies are sent to noise (those with fewer than five earlier
//   copies), against 49 without the rule; 0.8 and 0.95 give 4 too. The duplicate-quality
//   figures are the same with and without it.
import { triageProseText } from "./triage-prose.js";
import { NO_TRIAGE_VOCABULARY } from "./triage-vocabulary.js";
import {
  TRIAGE_GENERIC_TOKENS,
  TRIAGE_SYMPTOM_VOCABULARY,
  symptomGroupCount,
  triageSymptomBits,
  forEachTriageToken,
  isNumberTriageToken,
  triageSymptoms,
  triageText,
  triageTokens,
} from "./triage-text.js";

export const TRIAGE_DUPLICATE_CANDIDATE_LIMIT = 180;
export const TRIAGE_COMMON_TOKEN_SHARE = 0.04;
export const TRIAGE_VOCABULARY_WEIGHT = 100;
export const TRIAGE_LOOKUP_POSTING_BUDGET = 2500;
export const TRIAGE_SIMILAR_LIMIT = 5;
export const TRIAGE_DUPLICATE_RELEVANCE = 0.25;
export const TRIAGE_CROWD_SHARE = 0.9;

const BM25_K1 = 1.2;
const BM25_B = 0.75;
const TITLE_TERM_WEIGHT = 3;

const DETAIL_FIELDS = ["description", "reproductionSteps", "expectedResult", "actualResult"];
const IDENTITY_FIELDS = ["discordForumThreadId", "discordThreadId", "sourceUrl"];

// The detail text of a report: its non-empty detail fields joined by single spaces.
export function triageDetailText(card) {
  return DETAIL_FIELDS.map((field) => triageText(card?.[field]))
    .filter(Boolean)
    .join(" ");
}

const NO_IDENTITIES = Object.freeze([]);

function triageIdentities(card) {
  let identities = NO_IDENTITIES;
  for (const field of IDENTITY_FIELDS) {
    const value = triageText(card?.[field]).trim();
    if (!value) continue;
    if (identities === NO_IDENTITIES) identities = [];
    identities.push([field, value]);
  }
  return identities;
}

// A report's title tokens and the tokens of its detail prose.
function triageReportTokens(card) {
  return {
    titleTokens: triageTokens(triageText(card?.title)),
    detailTokens: triageTokens(triageProseText(triageDetailText(card))),
  };
}

// Everything the duplicate rules know of a report, as token sets (for comparing two reports
// without a board). The sizes, symptom bits, identities and normalised title are what the
// scoring reads; the index keeps only those per card, with the tokens interned.
export function bugTriageSignature(card) {
  const title = triageText(card?.title);
  const { titleTokens, detailTokens } = triageReportTokens(card);
  // Tokenising "title detail" gives the title's tokens followed by the detail's new ones.
  const allTokens = new Set(titleTokens);
  for (const token of detailTokens) allTokens.add(token);
  const distinctiveTokens = new Set();
  let symptomBits = 0;
  for (const token of allTokens) {
    if (!TRIAGE_GENERIC_TOKENS.has(token) && !TRIAGE_SYMPTOM_VOCABULARY.has(token)) distinctiveTokens.add(token);
    symptomBits |= triageSymptomBits(token);
  }
  return {
    card,
    title,
    titleTokens,
    detailTokens,
    allTokens,
    distinctiveTokens,
    symptoms: triageSymptoms(allTokens),
    ...signatureSummary(card, [...titleTokens], detailTokens.size, allTokens.size, distinctiveTokens.size, symptomBits),
  };
}

// The summary is also the index's entry for the card once it is added (its position and its
// slice of the token pool are filled in then): one object per indexed card. `titleTokens` is an
// array of the title's distinct tokens, sorted here.
function signatureSummary(card, titleTokens, detailSize, allSize, distinctiveSize, symptomBits) {
  return {
    card,
    position: -1,
    start: 0,
    end: 0,
    normalizedTitle: titleTokens.sort().join(" "),
    identities: triageIdentities(card),
    titleSize: titleTokens.length,
    detailSize,
    allSize,
    distinctiveSize,
    symptomBits,
  };
}

// A key's entries: the entry itself while it is the only one (most titles are unique), then a
// list.
function addPosting(map, key, entry) {
  const held = map.get(key);
  if (held === undefined) map.set(key, entry);
  else if (Array.isArray(held)) held.push(entry);
  else map.set(key, [held, entry]);
}

// Token membership flags of an interned signature.
const IN_TITLE = 1;
const IN_DETAIL = 2;
const DISTINCTIVE = 4;
const IN_QUERY = 8;

// `vocabulary` (see triage-vocabulary.js) supplies the background shares the board's counts are
// blended with.
export function createTriageCandidateIndex(cards = [], vocabulary = NO_TRIAGE_VOCABULARY) {
  const index = {
    vocabulary,
    entries: [],
    byIdentity: new Map(),
    byTitle: new Map(),
    // Every token seen, interned to a small integer so lookups and comparisons run over arrays.
    tokenIds: new Map(),
    tokenNames: [],
    // Token id → positions of the entries carrying it, in insertion order (each position doubled,
    // plus 1 when the token is in that entry's title); the first `frequency[id]` are in use.
    postings: [],
    frequency: new Int32Array(256),
    // Token id → DISTINCTIVE when it is on neither word list, and its symptom groups' bits.
    tokenKinds: new Uint8Array(256),
    tokenSymptoms: new Uint16Array(256),
    // Token id → the background vocabulary's weight for it, in reports
    // (`TRIAGE_VOCABULARY_WEIGHT` × its share in the table).
    background: new Float32Array(256),
    // Scratch flags per token id, zero between calls.
    tokenFlags: new Uint8Array(256),
    // The entries' interned tokens, one after another (an entry holds `start` to `end`), so an
    // indexed card costs a slice of two shared arrays rather than objects of its own for the
    // collector to trace.
    poolIds: new Int32Array(4096),
    poolFlags: new Uint8Array(4096),
    poolLength: 0,
    // Sum of the entries' token counts, for the average length of BM25.
    tokenTotal: 0,
    // Scratch space of lookups and comparisons, reset after each use.
    counts: new Int32Array(64),
    marks: new Uint8Array(64),
    relevance: new Float64Array(64),
    // Entry position → its number of distinct tokens, the length of BM25.
    lengths: new Int32Array(64),
  };
  for (const card of cards) addTriageCandidate(index, card);
  return index;
}

function grown(array, size) {
  if (array.length >= size) return array;
  const next = new array.constructor(Math.max(size, array.length * 2));
  next.set(array);
  return next;
}

// A token's blended document frequency: its count on the board plus the background's weight,
// out of the board's size plus `TRIAGE_VOCABULARY_WEIGHT`. The table speaks for as many reports
// as that weight, so on a board of 60 it decides most of a word's share and on a board of 2,500
// the board's own counts decide nearly all of it.
function blendedFrequency(index, id) {
  return index.frequency[id] + index.background[id];
}

function blendedSize(index) {
  return index.entries.length + TRIAGE_VOCABULARY_WEIGHT;
}

// Whether a token is too common to be evidence: more than `TRIAGE_COMMON_TOKEN_SHARE` of the
// blended reports carry it. A phrase repeated across one board's reports ("with mods", a
// template's headings) passes that share on the board's own counts even when the table has
// never seen it.
export function isCommonTriageToken(index, id) {
  return blendedFrequency(index, id) > TRIAGE_COMMON_TOKEN_SHARE * blendedSize(index);
}

function ensureTokenRoom(index, size) {
  if (index.frequency.length >= size) return;
  index.frequency = grown(index.frequency, size);
  index.tokenKinds = grown(index.tokenKinds, size);
  index.tokenSymptoms = grown(index.tokenSymptoms, size);
  index.tokenFlags = grown(index.tokenFlags, size);
  index.background = grown(index.background, size);
}

function tokenId(index, token) {
  let id = index.tokenIds.get(token);
  if (id === undefined) {
    id = index.tokenNames.length;
    ensureTokenRoom(index, id + 1);
    index.tokenIds.set(token, id);
    index.tokenNames.push(token);
    index.postings.push(new Int32Array(4));
    index.tokenKinds[id] = TRIAGE_GENERIC_TOKENS.has(token) || TRIAGE_SYMPTOM_VOCABULARY.has(token) ? 0 : DISTINCTIVE;
    index.tokenSymptoms[id] = triageSymptomBits(token);
    index.background[id] = TRIAGE_VOCABULARY_WEIGHT * (index.vocabulary.shares.get(token) || 0);
  }
  return id;
}

// Writes a report's tokens as interned ids at the end of the token pool, past the entries in
// use: the title's, then the detail's new ones (the order of `allTokens`), each with its
// membership flags. Adding the report to the index then takes them where they are; until then
// the next report written overwrites them. Returns the report's summary and its pool slice.
function internReport(index, card) {
  const marks = () => index.tokenFlags;
  const start = index.poolLength;
  let end = start;
  const push = (id) => {
    if (end === index.poolIds.length) {
      index.poolIds = grown(index.poolIds, end + 1);
      index.poolFlags = grown(index.poolFlags, end + 1);
    }
    index.poolIds[end] = id;
    end += 1;
  };
  const titleTokens = [];
  forEachTriageToken(triageText(card?.title), (token) => {
    const id = tokenId(index, token);
    if (marks()[id] !== 0) return;
    marks()[id] = IN_TITLE;
    titleTokens.push(token);
    push(id);
  });
  let detailSize = 0;
  forEachTriageToken(triageProseText(triageDetailText(card)), (token) => {
    const id = tokenId(index, token);
    const mark = marks()[id];
    if (mark & IN_DETAIL) return;
    detailSize += 1;
    if (mark === 0) push(id);
    marks()[id] = mark | IN_DETAIL;
  });
  const { tokenFlags, tokenKinds, tokenSymptoms, poolIds, poolFlags } = index;
  let distinctive = 0;
  let symptomBits = 0;
  for (let at = start; at < end; at += 1) {
    const id = poolIds[at];
    poolFlags[at] = tokenFlags[id] | tokenKinds[id];
    tokenFlags[id] = 0;
    if (tokenKinds[id]) distinctive += 1;
    symptomBits |= tokenSymptoms[id];
  }
  const signature = signatureSummary(card, titleTokens, detailSize, end - start, distinctive, symptomBits);
  return { signature, start, end };
}

// What the index needs of a report: its summary (see `bugTriageSignature`) and its interned
// tokens (views of the pool, valid until the next report is interned or added).
export function indexedTriageReport(index, card) {
  const report = internReport(index, card);
  report.interned = {
    ids: index.poolIds.subarray(report.start, report.end),
    flags: index.poolFlags.subarray(report.start, report.end),
  };
  return report;
}

// Appends a card and indexes it; `report` is the card's `indexedTriageReport` when the caller
// has just made it.
export function addTriageCandidate(index, card, report = null) {
  const { signature, start, end } = report?.start === index.poolLength ? report : internReport(index, card);
  const { poolIds: ids, poolFlags: flags } = index;
  const position = index.entries.length;
  index.poolLength = end;
  const entry = signature;
  entry.position = position;
  entry.start = start;
  entry.end = end;
  index.entries.push(entry);
  if (position === index.lengths.length) {
    index.counts = grown(index.counts, position + 1);
    index.marks = grown(index.marks, position + 1);
    index.relevance = grown(index.relevance, position + 1);
    index.lengths = grown(index.lengths, position + 1);
  }
  index.lengths[position] = end - start;
  for (const [field, value] of signature.identities) addPosting(index.byIdentity, `${field}:${value}`, entry);
  if (signature.normalizedTitle) addPosting(index.byTitle, signature.normalizedTitle, entry);
  const { postings, frequency } = index;
  for (let at = start; at < end; at += 1) {
    const id = ids[at];
    const used = frequency[id];
    if (used === postings[id].length) postings[id] = grown(postings[id], used * 2);
    postings[id][used] = position * 2 + (flags[at] & IN_TITLE);
    frequency[id] = used + 1;
  }
  index.tokenTotal += end - start;
  return entry;
}

// The shared counts of `sharedTriageCounts` between each candidate and one report, counted over
// interned tokens: the report's tokens are flagged once, then each candidate's tokens are looked
// up in the flags. Tokens common on the board are not distinctive on either side.
export function sharedCountsWithCandidates(index, interned, signature, candidates, visit) {
  const flags = index.tokenFlags;
  const { frequency, background, poolIds, poolFlags } = index;
  const commonAbove = TRIAGE_COMMON_TOKEN_SHARE * blendedSize(index);
  let rightSpecific = 0;
  for (let at = 0; at < interned.ids.length; at += 1) {
    const id = interned.ids[at];
    if (interned.flags[at] & DISTINCTIVE && frequency[id] + background[id] <= commonAbove) rightSpecific += 1;
    flags[id] = interned.flags[at] | IN_QUERY;
  }
  for (const entry of candidates) {
    let title = 0;
    let detail = 0;
    let all = 0;
    let distinctive = 0;
    let specific = 0;
    let leftSpecific = 0;
    const sharedTerms = [];
    for (let at = entry.start; at < entry.end; at += 1) {
      const id = poolIds[at];
      const own = poolFlags[at];
      const isSpecific = (own & DISTINCTIVE) !== 0 && frequency[id] + background[id] <= commonAbove;
      if (isSpecific) leftSpecific += 1;
      const theirs = flags[id];
      if (theirs === 0) continue;
      const both = theirs & own;
      all += 1;
      if (both & IN_TITLE) title += 1;
      if (both & IN_DETAIL) detail += 1;
      if (both & DISTINCTIVE) {
        distinctive += 1;
        if (!isSpecific) continue;
        specific += 1;
        if (sharedTerms.length < 4 && !isNumberTriageToken(index.tokenNames[id]))
          sharedTerms.push(index.tokenNames[id]);
      }
    }
    const symptoms = symptomGroupCount(entry.symptomBits & signature.symptomBits);
    const shared = { title, detail, all, distinctive, symptoms, specific, leftSpecific, rightSpecific, sharedTerms };
    visit(entry, shared);
  }
  for (let at = 0; at < interned.ids.length; at += 1) flags[interned.ids[at]] = 0;
}

const IDENTITY_MARK = 2;
const TITLE_MARK = 1;

// Marks the entries held under a key (see `addPosting`), listing each position once.
function markAll(held, mark, marks, marked) {
  if (held === undefined) return;
  for (const entry of Array.isArray(held) ? held : [held]) {
    const at = entry.position;
    if (marks[at] === 0) marked.push(at);
    marks[at] |= mark;
  }
}

// The postings a lookup visits: the signature's tokens present on the board, rarest first, as
// long as their lists fit in the budget.
function visitedTokens(index, interned) {
  const order = [];
  for (let at = 0; at < interned.ids.length; at += 1) {
    if (index.frequency[interned.ids[at]] > 0) order.push(at);
  }
  const frequencyOf = (at) => index.frequency[interned.ids[at]];
  order.sort((a, b) => frequencyOf(a) - frequencyOf(b) || a - b);
  let visits = 0;
  let end = 0;
  while (end < order.length && visits + frequencyOf(order[end]) <= TRIAGE_LOOKUP_POSTING_BUDGET) {
    visits += frequencyOf(order[end]);
    end += 1;
  }
  return order.slice(0, end);
}

// The entries worth comparing with a signature, best first (shared identity, then the same
// normalised title, then the most shared distinctive tokens, then the earliest indexed; entries
// with none of these but a single shared token are left out), and the most similar entries by
// BM25, best first.
export function lookUpTriageCandidates(signature, index, interned, limit = TRIAGE_DUPLICATE_CANDIDATE_LIMIT) {
  const { counts, marks, relevance, postings, lengths } = index;
  const touched = [];
  const marked = [];
  for (const [field, value] of signature.identities) {
    markAll(index.byIdentity.get(`${field}:${value}`), IDENTITY_MARK, marks, marked);
  }
  if (signature.normalizedTitle) markAll(index.byTitle.get(signature.normalizedTitle), TITLE_MARK, marks, marked);
  const size = index.entries.length;
  const averageLength = size ? index.tokenTotal / size : 1;
  const lengthFactor = (BM25_K1 * BM25_B) / averageLength;
  const baseNorm = BM25_K1 * (1 - BM25_B);
  for (const at of visitedTokens(index, interned)) {
    const id = interned.ids[at];
    const positions = postings[id];
    const frequency = index.frequency[id];
    const distinctive = (interned.flags[at] & DISTINCTIVE) !== 0 && !isCommonTriageToken(index, id);
    const weight = blendedIdf(index, id) * (BM25_K1 + 1);
    // The term's share for a title and a detail occurrence, with the sums BM25 would do first.
    const titleShare = weight * TITLE_TERM_WEIGHT;
    const titleNorm = TITLE_TERM_WEIGHT + baseNorm;
    const detailNorm = 1 + baseNorm;
    for (let i = 0; i < frequency; i += 1) {
      const posting = positions[i];
      const position = posting >> 1;
      // Every visit adds a positive relevance, so a position not yet visited still reads 0.
      if (relevance[position] === 0) touched.push(position);
      if (distinctive) counts[position] += 1;
      relevance[position] +=
        posting & 1
          ? titleShare / (titleNorm + lengthFactor * lengths[position])
          : weight / (detailNorm + lengthFactor * lengths[position]);
    }
  }
  // Marked entries the postings did not reach.
  for (const at of marked) if (relevance[at] === 0) touched.push(at);
  // Rank = marks above every possible shared-token count, so one number orders the tiers.
  const span = signature.distinctiveSize + 1;
  const kept = [];
  for (const at of touched) if (marks[at] !== 0 || counts[at] >= 2) kept.push(at);
  const rankOf = (at) => marks[at] * span + counts[at];
  const chosen = kept.length > limit ? bestRanked(kept, rankOf, span * 4, limit) : kept;
  chosen.sort((a, b) => rankOf(b) - rankOf(a) || a - b);
  const similar = mostRelevant(touched, relevance, TRIAGE_SIMILAR_LIMIT).map((at) => ({
    entry: index.entries[at],
    score: relevance[at],
  }));
  const candidates = chosen.map((at) => index.entries[at]);
  for (const at of touched) {
    counts[at] = 0;
    marks[at] = 0;
    relevance[at] = 0;
  }
  return { candidates, similar, conceptGate: conceptGate(index, interned, similar, averageLength) };
}

// Whether a match through shared concepts is corroborated by relevance: only the most similar
// earlier report can be such a duplicate, only when its relevance reaches
// `TRIAGE_DUPLICATE_RELEVANCE` of the report's relevance to itself, and not when the report is as
// close to a crowd: when the fifth most similar report still has `TRIAGE_CROWD_SHARE` of the
// first one's relevance, what they share is a template or a common complaint, not one defect. `margin` says how far the
// most similar report stands out: its relevance over the next one's (Infinity when it is alone).
function conceptGate(index, interned, similar, averageLength) {
  const norm = BM25_K1 * (1 - BM25_B + (BM25_B * interned.ids.length) / averageLength);
  let own = 0;
  for (let at = 0; at < interned.ids.length; at += 1) {
    const termWeight = interned.flags[at] & IN_TITLE ? TITLE_TERM_WEIGHT : 1;
    own += (blendedIdf(index, interned.ids[at]) * termWeight) / (termWeight + norm);
  }
  const top = similar[0];
  const relevance = top && own > 0 ? top.score / (own * (BM25_K1 + 1)) : 0;
  const margin = similar[1] ? top.score / similar[1].score : Infinity;
  const crowded =
    similar.length === TRIAGE_SIMILAR_LIMIT &&
    similar[TRIAGE_SIMILAR_LIMIT - 1].score >= TRIAGE_CROWD_SHARE * top.score;
  return { entry: relevance >= TRIAGE_DUPLICATE_RELEVANCE && !crowded ? top.entry : null, margin };
}

// Inverse document frequency of BM25 over the blended counts.
function blendedIdf(index, id) {
  const size = blendedSize(index);
  const frequency = blendedFrequency(index, id);
  return Math.log(1 + (size - frequency + 0.5) / (frequency + 0.5));
}

export function indexedTriageCandidates(card, index, limit = TRIAGE_DUPLICATE_CANDIDATE_LIMIT) {
  const { signature, interned } = indexedTriageReport(index, card);
  return lookUpTriageCandidates(signature, index, interned, limit).candidates;
}

// The `limit` positions of highest relevance (above 0), best first, earlier first on ties.
function mostRelevant(positions, relevance, limit) {
  const best = [];
  for (const at of positions) {
    const score = relevance[at];
    if (!(score > 0)) continue;
    if (best.length === limit) {
      const last = best[limit - 1];
      if (score < relevance[last] || (score === relevance[last] && at > last)) continue;
      best.pop();
    }
    let slot = best.length;
    while (
      slot > 0 &&
      (relevance[best[slot - 1]] < score || (relevance[best[slot - 1]] === score && best[slot - 1] > at))
    ) {
      slot -= 1;
    }
    best.splice(slot, 0, at);
  }
  return best;
}

// The `limit` best of many positions without sorting them all: a histogram of ranks finds the
// lowest rank that still makes the cut, and only that rank's positions are sorted.
function bestRanked(positions, rankOf, rankCount, limit) {
  const histogram = new Int32Array(rankCount);
  for (const at of positions) histogram[rankOf(at)] += 1;
  let threshold = rankCount - 1;
  let above = 0;
  while (threshold > 0 && above + histogram[threshold] < limit) above += histogram[threshold--];
  const chosen = [];
  const boundary = [];
  for (const at of positions) {
    const rank = rankOf(at);
    if (rank > threshold) chosen.push(at);
    else if (rank === threshold) boundary.push(at);
  }
  boundary.sort((a, b) => a - b);
  for (let i = 0; i < limit - above && i < boundary.length; i += 1) chosen.push(boundary[i]);
  return chosen;
}
