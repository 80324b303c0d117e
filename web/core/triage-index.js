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

function addPosting(map, key, value) {
  const list = map.get(key);
  if (list) list.push(value);
  else map.set(key, [value]);
}

// Token membership flags of an interned signature.
const IN_TITLE = 1;
const IN_DETAIL = 2;
const DISTINCTIVE = 4;

export function createTriageCandidateIndex(cards = []) {
  const index = {
    entries: [],
    byIdentity: new Map(),
    byTitle: new Map(),
    // Distinctive token → positions of the entries carrying it, in insertion order.
    byToken: new Map(),
    // Every token seen, interned to a small integer so comparisons run over typed arrays.
    tokenIds: new Map(),
    tokenNames: [],
    // Scratch space of lookups and comparisons, reset after each use.
    counts: new Int32Array(64),
    marks: new Uint8Array(64),
    tokenFlags: new Uint8Array(256),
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

// A signature's tokens as interned ids (title first, then the detail's new tokens, as in
// `allTokens`) with their membership flags, and its symptom groups.
export function internTriageSignature(index, signature) {
  const ids = new Int32Array(signature.allTokens.size);
  const flags = new Uint8Array(ids.length);
  let at = 0;
  for (const token of signature.allTokens) {
    let id = index.tokenIds.get(token);
    if (id === undefined) {
      id = index.tokenNames.length;
      index.tokenIds.set(token, id);
      index.tokenNames.push(token);
    }
    ids[at] = id;
    flags[at] =
      (signature.titleTokens.has(token) ? IN_TITLE : 0) |
      (signature.detailTokens.has(token) ? IN_DETAIL : 0) |
      (signature.distinctiveTokens.has(token) ? DISTINCTIVE : 0);
    at += 1;
  }
  index.tokenFlags = grown(index.tokenFlags, index.tokenNames.length);
  return { ids, flags };
}

// Appends a card (or a signature already built for it) and indexes it.
export function addTriageCandidate(index, cardOrSignature, interned = null) {
  const signature = cardOrSignature?.allTokens instanceof Set ? cardOrSignature : bugTriageSignature(cardOrSignature);
  const position = index.entries.length;
  const entry = {
    card: signature.card,
    signature,
    position,
    interned: interned || internTriageSignature(index, signature),
  };
  index.entries.push(entry);
  index.counts = grown(index.counts, position + 1);
  index.marks = grown(index.marks, position + 1);
  for (const [field, value] of signature.identities) addPosting(index.byIdentity, `${field}:${value}`, entry);
  if (signature.normalizedTitle) addPosting(index.byTitle, signature.normalizedTitle, entry);
  for (const token of signature.distinctiveTokens) addPosting(index.byToken, token, position);
  return entry;
}

// The shared counts of `sharedTriageCounts` between each candidate and one signature, counted
// over interned tokens: the signature's tokens are flagged once, then each candidate's tokens
// are looked up in the flags.
export function sharedCountsWithCandidates(index, interned, signature, candidates, visit) {
  const flags = index.tokenFlags;
  for (let at = 0; at < interned.ids.length; at += 1) flags[interned.ids[at]] = interned.flags[at] | 8;
  for (const entry of candidates) {
    const { ids, flags: own } = entry.interned;
    let title = 0;
    let detail = 0;
    let all = 0;
    let distinctive = 0;
    const sharedTerms = [];
    for (let at = 0; at < ids.length; at += 1) {
      const theirs = flags[ids[at]];
      if (theirs === 0) continue;
      const both = theirs & own[at];
      all += 1;
      if (both & IN_TITLE) title += 1;
      if (both & IN_DETAIL) detail += 1;
      if (both & DISTINCTIVE) {
        distinctive += 1;
        if (sharedTerms.length < 4) sharedTerms.push(index.tokenNames[ids[at]]);
      }
    }
    let symptoms = 0;
    for (const name of entry.signature.symptoms) if (signature.symptoms.has(name)) symptoms += 1;
    visit(entry, { title, detail, all, distinctive, sharedTerms, symptoms });
  }
  for (let at = 0; at < interned.ids.length; at += 1) flags[interned.ids[at]] = 0;
}

const IDENTITY_MARK = 2;
const TITLE_MARK = 1;

// The entries worth comparing with a signature, best first: shared identity, then the same
// normalised title, then the most shared distinctive tokens, then the earliest indexed. Entries
// with none of these but a single shared token are left out.
export function indexedTriageCandidates(signature, index, limit = TRIAGE_DUPLICATE_CANDIDATE_LIMIT) {
  const { counts, marks } = index;
  const touched = [];
  for (const [field, value] of signature.identities) {
    for (const entry of index.byIdentity.get(`${field}:${value}`) || []) {
      const at = entry.position;
      if (counts[at] === 0 && marks[at] === 0) touched.push(at);
      marks[at] |= IDENTITY_MARK;
    }
  }
  if (signature.normalizedTitle) {
    for (const entry of index.byTitle.get(signature.normalizedTitle) || []) {
      const at = entry.position;
      if (counts[at] === 0 && marks[at] === 0) touched.push(at);
      marks[at] |= TITLE_MARK;
    }
  }
  for (const token of signature.distinctiveTokens) {
    const positions = index.byToken.get(token);
    if (!positions) continue;
    for (let i = 0; i < positions.length; i += 1) {
      const at = positions[i];
      if (counts[at]++ === 0 && marks[at] === 0) touched.push(at);
    }
  }
  // Rank = marks above every possible shared-token count, so one number orders the tiers.
  const span = signature.distinctiveTokens.size + 1;
  const kept = [];
  for (const at of touched) if (marks[at] !== 0 || counts[at] >= 2) kept.push(at);
  const rankOf = (at) => marks[at] * span + counts[at];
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
