// The rule-based pass over a board's Raw Intake: for every raw report a recommended stage,
// priority, confidence and reasons. Raw reports are compared with the reports of every other
// stage and with the raw reports before them (each joins the index once it has been judged), so
// of two raw twins only the later is called a duplicate. Deterministic and pure: the page and the
// background worker give the same report for the same board.
import { isRecord } from "./json.js";
import { evidenceFromSharedCounts } from "./triage-evidence.js";
import {
  TRIAGE_DUPLICATE_CANDIDATE_LIMIT,
  addTriageCandidate,
  createTriageCandidateIndex,
  indexedTriageReport,
  lookUpTriageCandidates,
  sharedCountsWithCandidates,
} from "./triage-index.js";
import { recommendedPriority } from "./triage-priority.js";
import { writtenSharedWords } from "./triage-reasons.js";
import { meaningfulTriageContext, meaningfulTriageValue, triageText } from "./triage-text.js";
import { NO_TRIAGE_VOCABULARY } from "./triage-vocabulary.js";

export const TRIAGE_PROGRESS_INTERVAL = 50;
export const RAW_STAGE_ID = "raw";
// A duplicate found through shared concepts is a confident recommendation only when the match
// stands out: its relevance is at least this multiple of the next most similar report's. Below
// it the two are close and the recommendation is borderline. On the duplicate-quality bench
// (the all-reports board and 40 small boards, 108 duplicate findings), 84 of the 90 with the
// right partner are confident (they stand out by 1.3 or more, or match by title or source), and
// 9 of the 18 with a wrong one are borderline.
export const TRIAGE_CONFIDENT_MARGIN = 1.3;
// A borderline duplicate's confidence stays below the level shown as high.
export const TRIAGE_BORDERLINE_CONFIDENCE = 0.84;

// The only card fields the analysis reads; nothing else of the board reaches the worker.
export const TRIAGE_ANALYSIS_FIELDS = Object.freeze([
  "id",
  "title",
  "description",
  "reproductionSteps",
  "expectedResult",
  "actualResult",
  "environment",
  "version",
  "priority",
  "sourceUrl",
  "discordThreadId",
  "discordForumThreadId",
]);

const REASONS = {
  vague: "The description is missing, too vague, or contains only placeholder text.",
  unverifiable: "The report needs an observed result, reproduction steps, or enough context to verify safely.",
  clean:
    "The report identifies the problem, observed result, and enough reproduction or environment detail to investigate.",
  review: "The report has useful evidence, but one or more verification details still need a human pass.",
};

const BORDERLINE_REASON = "The match is borderline: check it before applying.";

const PRIORITY_REASONS = {
  p0: "Critical wording suggests data loss, a server failure, an exploit, or a load blocker.",
  p1: "High-impact wording suggests a crash, freeze, blocker, or unusable feature.",
  p3: "The wording suggests a cosmetic or text-only issue.",
};

function stageCards(stage) {
  return Array.isArray(stage?.cards) ? stage.cards.filter(isRecord) : [];
}

export function compactTriageBoardForAnalysis(board) {
  const stages = Array.isArray(board?.triage) ? board.triage.filter(isRecord) : [];
  return {
    triage: stages.map((stage) => ({
      id: stage.id,
      cards: stageCards(stage).map((card) => {
        const copy = {};
        for (const field of TRIAGE_ANALYSIS_FIELDS) if (card[field] !== undefined) copy[field] = card[field];
        return copy;
      }),
    })),
  };
}

// How complete a report is, from the fields a triager needs to reproduce it.
export function assessTriageQuality(card) {
  const description = meaningfulTriageValue(card.description, 4);
  const reproduction = meaningfulTriageValue(card.reproductionSteps, 3);
  const expected = meaningfulTriageValue(card.expectedResult, 2);
  const actual = meaningfulTriageValue(card.actualResult, 3);
  const context = meaningfulTriageContext(card.environment) || meaningfulTriageContext(card.version);
  const evidence = [description, reproduction, expected, actual, context].filter(Boolean).length;
  return {
    description,
    reproduction,
    expected,
    complete: description && actual && (reproduction || (expected && context)),
    missingInformation: !description || (!actual && !reproduction && evidence < 3),
  };
}

const percent = (score) => Math.round(score * 100);

function duplicateReason(card, match) {
  const title = triageText(match.entry.card.title) || "another report";
  const { evidence } = match;
  const words = writtenSharedWords(card, match.entry.card, evidence.sharedTerms);
  const detail =
    evidence.matchedBy === "same-source"
      ? "the same Discord thread or source link"
      : words.length
        ? `shared words: ${words.join(", ")}`
        : "a strongly matching title and report details";
  return `Likely duplicate of “${title}” (${percent(evidence.score)}% match; ${detail}).`;
}

function classification(card, match, quality) {
  if (match) {
    const confidence = Math.min(0.99, 0.7 + 0.29 * match.evidence.score);
    return {
      targetStageId: "noise",
      confidence: match.borderline ? Math.min(TRIAGE_BORDERLINE_CONFIDENCE, confidence) : confidence,
      reason: duplicateReason(card, match),
    };
  }
  if (quality.missingInformation) {
    return quality.description
      ? { targetStageId: "info", confidence: 0.76, reason: REASONS.unverifiable }
      : { targetStageId: "info", confidence: 0.88, reason: REASONS.vague };
  }
  if (quality.complete) {
    return {
      targetStageId: "clean",
      confidence: quality.reproduction && quality.expected ? 0.91 : 0.86,
      reason: REASONS.clean,
    };
  }
  return { targetStageId: "review", confidence: 0.64, reason: REASONS.review };
}

// Matches on the same source or the same title stand on their own; a match through shared
// concepts must pass the relevance gate.
const SELF_EVIDENT = new Set(["same-source", "matching-title"]);

// The candidate with duplicate evidence and the highest score; ties keep the earlier one. A
// match through shared concepts that does not stand out by `TRIAGE_CONFIDENT_MARGIN` is
// borderline.
function bestDuplicate(index, interned, signature, candidates, gate) {
  let best = null;
  sharedCountsWithCandidates(index, interned, signature, candidates, (entry, counts) => {
    const evidence = evidenceFromSharedCounts(entry, signature, counts);
    if (!evidence.isDuplicate) return;
    const selfEvident = SELF_EVIDENT.has(evidence.matchedBy);
    if (!selfEvident && entry !== gate.entry) return;
    if (!best || evidence.score > best.evidence.score) {
      best = { entry, evidence, borderline: !selfEvident && gate.margin < TRIAGE_CONFIDENT_MARGIN };
    }
  });
  return best;
}

function triageFinding(card, match) {
  const decision = classification(card, match, assessTriageQuality(card));
  const priority = recommendedPriority(card, decision.targetStageId);
  const reasons = [decision.reason];
  if (match?.borderline) reasons.push(BORDERLINE_REASON);
  if (decision.targetStageId !== "noise" && PRIORITY_REASONS[priority]) reasons.push(PRIORITY_REASONS[priority]);
  const title = triageText(card.title);
  return {
    cardId: triageText(card.id),
    title: title.trim() ? title : "Untitled report",
    targetStageId: decision.targetStageId,
    priority,
    confidence: decision.confidence,
    reasons,
    duplicateCardId: match ? triageText(match.entry.card.id) : "",
    duplicateTitle: match ? triageText(match.entry.card.title) : "",
    duplicateScore: match ? match.evidence.score : 0,
    ...(match?.borderline ? { borderline: true } : {}),
  };
}

// The similar earlier reports a finding lists; a card without an id cannot be opened, so it is
// left out.
function similarReports(similar) {
  return similar
    .filter(({ entry }) => triageText(entry.card.id))
    .map(({ entry, score }) => ({
      cardId: triageText(entry.card.id),
      title: triageText(entry.card.title).trim() ? triageText(entry.card.title) : "Untitled report",
      score,
    }));
}

export function summarizeTriageFindings(findings) {
  const count = (test) => findings.filter(test).length;
  return {
    total: findings.length,
    duplicates: count((finding) => finding.targetStageId === "noise"),
    needsInformation: count((finding) => finding.targetStageId === "info"),
    clean: count((finding) => finding.targetStageId === "clean"),
    review: count((finding) => finding.targetStageId === "review"),
    critical: count((finding) => finding.priority === "p0"),
  };
}

// `options.vocabulary`: the background vocabulary (triage-vocabulary.js) blended with the
// board's own counts; without it the board's counts stand alone.
export function analyzeRawTriage(board, options = {}) {
  const stages = Array.isArray(board?.triage) ? board.triage.filter(isRecord) : [];
  const rawCards = stageCards(stages.find((stage) => stage.id === RAW_STAGE_ID));
  const known = stages.filter((stage) => stage.id !== RAW_STAGE_ID).flatMap(stageCards);
  const index = createTriageCandidateIndex(known, options.vocabulary || NO_TRIAGE_VOCABULARY);
  const onProgress = typeof options.onProgress === "function" ? options.onProgress : null;
  const findings = [];
  let candidateComparisons = 0;
  rawCards.forEach((card, position) => {
    const report = indexedTriageReport(index, card);
    const { signature, interned } = report;
    const { candidates, similar, conceptGate } = lookUpTriageCandidates(signature, index, interned);
    candidateComparisons += candidates.length;
    const finding = triageFinding(card, bestDuplicate(index, interned, signature, candidates, conceptGate));
    finding.similar = similarReports(similar);
    findings.push(finding);
    addTriageCandidate(index, card, report);
    const processed = position + 1;
    if (onProgress && (processed % TRIAGE_PROGRESS_INTERVAL === 0 || processed === rawCards.length)) {
      onProgress({ processed, total: rawCards.length, candidateComparisons });
    }
  });
  return {
    findings,
    summary: summarizeTriageFindings(findings),
    stats: { candidateComparisons, candidateLimit: TRIAGE_DUPLICATE_CANDIDATE_LIMIT },
  };
}
