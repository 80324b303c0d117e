// AI findings come from outside and move cards once applied, so only findings about the cards
// of the batch that was asked about, with one of the four triage targets and their reasons, are
// taken; the rest are counted so the user hears how many were left out.
export const AI_TARGET_STAGES = Object.freeze(["review", "info", "clean", "noise"]);

const isRecord = (value) => Boolean(value) && typeof value === "object" && !Array.isArray(value);

// { findings, dropped }: one finding per asked-about card, the first the answer gives.
export function acceptAiFindings(answerFindings, batchCardIds) {
  const asked = new Set(batchCardIds.map(String));
  const seen = new Set();
  const findings = [];
  const list = Array.isArray(answerFindings) ? answerFindings : [];
  for (const finding of list) {
    const cardId = isRecord(finding) ? String(finding.cardId ?? "") : "";
    const acceptable =
      asked.has(cardId) &&
      !seen.has(cardId) &&
      AI_TARGET_STAGES.includes(finding.targetStageId) &&
      Array.isArray(finding.reasons);
    if (!acceptable) continue;
    seen.add(cardId);
    findings.push({ ...finding, cardId });
  }
  return { findings, dropped: list.length - findings.length };
}

export function droppedFindingsText(dropped) {
  if (!dropped) return "";
  return dropped === 1
    ? " 1 AI finding was left out: it named a report outside the batch or an unknown stage."
    : ` ${dropped} AI findings were left out: they named reports outside the batch or unknown stages.`;
}
