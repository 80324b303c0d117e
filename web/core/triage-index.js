// Signatures of bug reports and the inverted index that finds the few earlier reports worth
// comparing with a new one. A signature is built once per card and reused for every comparison;
// the index maps identities (Discord threads, source links), normalised titles and distinctive
// tokens to the cards that carry them, so a lookup costs the length of a few posting lists
// instead of a pass over the board, and never returns more than a fixed number of candidates.
//
// Each distinctive token's posting list holds every indexed card carrying it, in insertion
// order: its length is the token's document frequency on the board, which is what term
// statistics (how common a word is among the indexed cards) are derived from.
import {
  TRIAGE_GENERIC_TOKENS,
  TRIAGE_SYMPTOM_VOCABULARY,
  triageSymptoms,
  triageText,
  triageTokens,
} from "./triage-text.js";

export const TRIAGE_DUPLICATE_CANDIDATE_LIMIT = 180;

const DETAIL_FIELDS = ["description", "reproductionSteps", "expectedResult", "actualResult"];
const IDENTITY_FIELDS = ["discordForumThreadId", "discordThreadId", "sourceUrl"];

// The detail text of a report: its non-empty detail fields joined by single spaces.
export function triageDetailText(card) {
  return DETAIL_FIELDS.map((field) => triageText(card?.[field]))
    .filter(Boolean)
    .join(" ");
}

export function bugTriageSignature(card) {
  const title = triageText(card?.title);
  const titleTokens = triageTokens(title);
  const detailTokens = triageTokens(triageDetailText(card));
  // Tokenising "title detail" gives the title's tokens followed by the detail's new ones.
  const allTokens = new Set(titleTokens);
  for (const token of detailTokens) allTokens.add(token);
  const distinctiveTokens = new Set();
  for (const token of allTokens) {
    if (!TRIAGE_GENERIC_TOKENS.has(token) && !TRIAGE_SYMPTOM_VOCABULARY.has(token)) distinctiveTokens.add(token);
  }
  const identities = [];
  for (const field of IDENTITY_FIELDS) {
    const value = triageText(card?.[field]).trim();
    if (value) identities.push([field, value]);
  }
  return {
    card,
    title,
    titleTokens,
    detailTokens,
    allTokens,
    distinctiveTokens,
    symptoms: triageSymptoms(allTokens),
    normalizedTitle: [...titleTokens].sort().join(" "),
    identities,
  };
}

function addPosting(map, key, entry) {
  const list = map.get(key);
  if (list) list.push(entry);
  else map.set(key, [entry]);
}

export function createTriageCandidateIndex(cards = []) {
  const index = {
    entries: [],
    byIdentity: new Map(),
    byTitle: new Map(),
    byToken: new Map(),
    // Scratch space of lookups, one slot per entry, so a lookup allocates only its result.
    counts: new Int32Array(64),
    marks: new Uint8Array(64),
  };
  for (const card of cards) addTriageCandidate(index, card);
  return index;
}

// Appends a card (or a signature already built for it) and indexes it.
export function addTriageCandidate(index, cardOrSignature) {
  const signature = cardOrSignature?.allTokens instanceof Set ? cardOrSignature : bugTriageSignature(cardOrSignature);
  const entry = { card: signature.card, signature, position: index.entries.length };
  index.entries.push(entry);
  if (index.counts.length < index.entries.length) {
    const size = index.counts.length * 2;
    index.counts = new Int32Array(size);
    index.marks = new Uint8Array(size);
  }
  for (const [field, value] of signature.identities) addPosting(index.byIdentity, `${field}:${value}`, entry);
  if (signature.normalizedTitle) addPosting(index.byTitle, signature.normalizedTitle, entry);
  for (const token of signature.distinctiveTokens) addPosting(index.byToken, token, entry);
  return entry;
}

const IDENTITY_MARK = 2;
const TITLE_MARK = 1;

// The entries worth comparing with a signature, best first: shared identity, then the same
// normalised title, then the most shared distinctive tokens, then the earliest indexed. Entries
// with none of these but a single shared token are left out.
export function indexedTriageCandidates(signature, index, limit = TRIAGE_DUPLICATE_CANDIDATE_LIMIT) {
  const { counts, marks } = index;
  const touched = [];
  const touch = (entry) => {
    const at = entry.position;
    if (counts[at] === 0 && marks[at] === 0) touched.push(at);
  };
  for (const [field, value] of signature.identities) {
    for (const entry of index.byIdentity.get(`${field}:${value}`) || []) {
      touch(entry);
      marks[entry.position] |= IDENTITY_MARK;
    }
  }
  if (signature.normalizedTitle) {
    for (const entry of index.byTitle.get(signature.normalizedTitle) || []) {
      touch(entry);
      marks[entry.position] |= TITLE_MARK;
    }
  }
  for (const token of signature.distinctiveTokens) {
    for (const entry of index.byToken.get(token) || []) {
      touch(entry);
      counts[entry.position] += 1;
    }
  }
  // Rank = marks above every possible shared-token count, so one number orders the tiers.
  const span = signature.distinctiveTokens.size + 1;
  const rankOf = (at) => marks[at] * span + counts[at];
  const kept = [];
  for (const at of touched) if (marks[at] !== 0 || counts[at] >= 2) kept.push(at);
  const chosen = kept.length > limit ? bestRanked(kept, rankOf, span * 4, limit) : kept;
  chosen.sort((a, b) => rankOf(b) - rankOf(a) || a - b);
  const result = chosen.map((at) => index.entries[at]);
  for (const at of touched) {
    counts[at] = 0;
    marks[at] = 0;
  }
  return result;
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
