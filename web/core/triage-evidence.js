// Whether two bug reports describe the same defect. A shared source (the same Discord thread or
// link) settles it; otherwise the score blends the overlap of titles, details and distinctive
// words, then floors and caps it so that an exact title or several shared specific words count
// as strong evidence, reports without a single specific word in common never pass, and reports
// naming different kinds of symptom are marked down.
import { bugTriageSignature } from "./triage-index.js";
import { intersectionSize, isNumberTriageToken, overlapSimilarity } from "./triage-text.js";

const IDENTITY_ORDER = ["discordForumThreadId", "discordThreadId", "sourceUrl"];
export const TRIAGE_DUPLICATE_THRESHOLD = 0.7;

function identityValue(signature, field) {
  return signature.identities.find(([name]) => name === field)?.[1] || "";
}

function sameSource(left, right) {
  return IDENTITY_ORDER.some((field) => {
    const value = identityValue(left, field);
    return value !== "" && value === identityValue(right, field);
  });
}

// How much two signatures share: the sizes of the intersections of their title, detail, all and
// distinctive token sets, the number of symptom groups both name, and the specific tokens: the
// distinctive ones that are not common on the board, how many both have, how many each has and
// the first four shared words (not numbers) in `left`'s order. Without a board every distinctive
// token is specific.
// The candidate index counts the same figures faster over interned tokens, with its board's
// common tokens; both feed `evidenceFromSharedCounts`, so the two paths score alike.
export function sharedTriageCounts(left, right, isCommon = () => false) {
  const sharedTerms = [];
  let distinctive = 0;
  let specific = 0;
  const specificCount = (tokens) => [...tokens].filter((token) => !isCommon(token)).length;
  for (const token of left.distinctiveTokens) {
    if (!right.distinctiveTokens.has(token)) continue;
    distinctive += 1;
    if (isCommon(token)) continue;
    specific += 1;
    if (sharedTerms.length < 4 && !isNumberTriageToken(token)) sharedTerms.push(token);
  }
  return {
    title: intersectionSize(left.titleTokens, right.titleTokens),
    detail: intersectionSize(left.detailTokens, right.detailTokens),
    all: intersectionSize(left.allTokens, right.allTokens),
    distinctive,
    symptoms: intersectionSize(left.symptoms, right.symptoms),
    specific,
    leftSpecific: specificCount(left.distinctiveTokens),
    rightSpecific: specificCount(right.distinctiveTokens),
    sharedTerms,
  };
}

// The exact-title floor and the cap for pairs without a shared distinctive word go by the word
// lists alone, so two reports with the same title stay duplicates however common its words
// are. Everything that weighs shared concepts (coverage, the concept bonus and the strong
// concept match) counts only specific tokens: words most of the board carries say nothing about
// two reports describing the same defect.
export function evidenceFromSharedCounts(left, right, counts) {
  if (left.identities.length && right.identities.length && sameSource(left, right)) {
    return { score: 1, isDuplicate: true, matchedBy: "same-source", sharedTerms: [], symptomConflict: false };
  }
  const shared = counts.specific;
  const coverage = shared / Math.max(1, Math.min(counts.leftSpecific, counts.rightSpecific));
  const sharedSymptoms = counts.symptoms;
  const symptomConflict = left.symptomBits !== 0 && right.symptomBits !== 0 && sharedSymptoms === 0;
  const exactTitle = left.normalizedTitle !== "" && left.normalizedTitle === right.normalizedTitle;

  let score =
    0.44 * overlapSimilarity(counts.title, left.titleSize, right.titleSize) +
    0.24 * overlapSimilarity(counts.detail, left.detailSize, right.detailSize) +
    0.22 * overlapSimilarity(counts.all, left.allSize, right.allSize) +
    0.1 * overlapSimilarity(shared, counts.leftSpecific, counts.rightSpecific);
  const titleFloor = exactTitle && (left.titleSize >= 3 || counts.distinctive >= 1);
  if (titleFloor) score = Math.max(score, 0.93);
  const conceptPair = shared >= 2 && sharedSymptoms > 0;
  if (conceptPair) score += 0.08;
  const strongConcept =
    !symptomConflict &&
    ((shared >= 4 && coverage >= 0.32) ||
      (shared >= 3 && sharedSymptoms > 0) ||
      (shared >= 2 && coverage >= 0.5 && sharedSymptoms > 0));
  if (strongConcept) score = Math.max(score, Math.min(0.9, 0.72 + 0.02 * shared + 0.1 * coverage));
  if (!counts.distinctive) score = Math.min(score, 0.62);
  if (symptomConflict) score *= 0.68;
  score = Math.min(1, Math.max(0, score));

  const strong = titleFloor || conceptPair || strongConcept;
  return {
    score,
    isDuplicate: strong && score >= TRIAGE_DUPLICATE_THRESHOLD,
    matchedBy: exactTitle
      ? "matching-title"
      : strongConcept
        ? "shared-concepts"
        : shared
          ? "shared-details"
          : "weak-overlap",
    sharedTerms: counts.sharedTerms,
    distinctiveCoverage: coverage,
    symptomConflict,
  };
}

// `isCommon(token)`: whether a token is too common on the board to be evidence (see the index);
// without a board no token is.
export function bugDuplicateEvidenceFromSignatures(left, right, isCommon) {
  return evidenceFromSharedCounts(left, right, sharedTriageCounts(left, right, isCommon));
}

export function bugDuplicateEvidence(left, right) {
  return bugDuplicateEvidenceFromSignatures(bugTriageSignature(left), bugTriageSignature(right));
}

export function bugReportSimilarity(left, right) {
  return bugDuplicateEvidence(left, right).score;
}
