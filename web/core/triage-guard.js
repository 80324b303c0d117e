// An AI claim that a report duplicates an earlier one stands only when the rule-based duplicate
// test agrees on the two cards; otherwise the finding falls back to the rules' own target (or a
// human review) with a low confidence and says why.
import { isRecord } from "./json.js";
import { bugDuplicateEvidence } from "./triage-evidence.js";
import { triageText } from "./triage-text.js";

export const UNVERIFIED_DUPLICATE_REASON =
  "AI found a related report, but Tambry could not verify that it describes the same defect.";

export function guardAiDuplicateFindings(findings, board, ruleFindings = []) {
  const cards = new Map();
  for (const stage of Array.isArray(board?.triage) ? board.triage : []) {
    for (const card of Array.isArray(stage?.cards) ? stage.cards : []) {
      if (isRecord(card)) cards.set(triageText(card.id), card);
    }
  }
  const rules = new Map();
  for (const finding of Array.isArray(ruleFindings) ? ruleFindings : []) {
    if (isRecord(finding)) rules.set(triageText(finding.cardId), finding);
  }
  return (Array.isArray(findings) ? findings : []).filter(isRecord).map((finding) => {
    if (finding.targetStageId !== "noise") return { ...finding };
    const report = cards.get(triageText(finding.cardId));
    const earlier = cards.get(triageText(finding.duplicateCardId));
    if (report && earlier && bugDuplicateEvidence(earlier, report).isDuplicate) return { ...finding };
    const ruleTarget = rules.get(triageText(finding.cardId))?.targetStageId;
    const confidence =
      typeof finding.confidence === "number" && !Number.isNaN(finding.confidence) ? finding.confidence : 0;
    return {
      ...finding,
      targetStageId: ruleTarget && ruleTarget !== "noise" ? ruleTarget : "review",
      duplicateCardId: "",
      confidence: Math.min(0.55, confidence),
      reasons: [UNVERIFIED_DUPLICATE_REASON],
    };
  });
}
