// Whether two bug reports describe the same defect. A shared source (the same Discord thread or
// link) settles it; otherwise the score blends the overlap of titles, details and distinctive
// words, then floors and caps it so that an exact title or several shared specific words count
// as strong evidence, reports without a single specific word in common never pass, and reports
// naming different kinds of symptom are marked down.
import { bugTriageSignature } from "./triage-index.js";
import { intersectionSize, tokenSetSimilarity } from "./triage-text.js";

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

// The distinctive tokens of `left`, in its order, that `right` also has.
function sharedDistinctiveTokens(left, right) {
  const shared = [];
  for (const token of left.distinctiveTokens) if (right.distinctiveTokens.has(token)) shared.push(token);
  return shared;
}

export function bugDuplicateEvidenceFromSignatures(left, right) {
  if (left.identities.length && right.identities.length && sameSource(left, right)) {
    return { score: 1, isDuplicate: true, matchedBy: "same-source", sharedTerms: [], symptomConflict: false };
  }
  const shared = sharedDistinctiveTokens(left, right);
  const coverage = shared.length / Math.max(1, Math.min(left.distinctiveTokens.size, right.distinctiveTokens.size));
  const sharedSymptoms = intersectionSize(left.symptoms, right.symptoms);
  const symptomConflict = left.symptoms.size > 0 && right.symptoms.size > 0 && sharedSymptoms === 0;
  const exactTitle = left.normalizedTitle !== "" && left.normalizedTitle === right.normalizedTitle;

  let score =
    0.44 * tokenSetSimilarity(left.titleTokens, right.titleTokens) +
    0.24 * tokenSetSimilarity(left.detailTokens, right.detailTokens) +
    0.22 * tokenSetSimilarity(left.allTokens, right.allTokens) +
    0.1 * tokenSetSimilarity(left.distinctiveTokens, right.distinctiveTokens);
  const titleFloor = exactTitle && (left.titleTokens.size >= 3 || shared.length >= 1);
  if (titleFloor) score = Math.max(score, 0.93);
  const conceptPair = shared.length >= 2 && sharedSymptoms > 0;
  if (conceptPair) score += 0.08;
  const strongConcept =
    !symptomConflict &&
    ((shared.length >= 4 && coverage >= 0.32) ||
      (shared.length >= 3 && sharedSymptoms > 0) ||
      (shared.length >= 2 && coverage >= 0.5 && sharedSymptoms > 0));
  if (strongConcept) score = Math.max(score, Math.min(0.9, 0.72 + 0.02 * shared.length + 0.1 * coverage));
  if (!shared.length) score = Math.min(score, 0.62);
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
        : shared.length
          ? "shared-details"
          : "weak-overlap",
    sharedTerms: shared.slice(0, 4),
    distinctiveCoverage: coverage,
    symptomConflict,
  };
}

export function bugDuplicateEvidence(left, right) {
  return bugDuplicateEvidenceFromSignatures(bugTriageSignature(left), bugTriageSignature(right));
}

export function bugReportSimilarity(left, right) {
  return bugDuplicateEvidence(left, right).score;
}
