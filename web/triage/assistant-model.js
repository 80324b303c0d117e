// What the Triage Assistant shows and applies, without the page: its pages of findings, the
// choices a row offers, the summary after the user's edits, and moving the chosen reports out of
// Raw Intake. Only cards still in Raw Intake move; a finding whose report has left it (or was
// deleted) while the assistant was open is passed over.
import { isRecord } from "../core/json.js";
import { summarizeTriageFindings } from "../core/triage-analysis.js";
import { recommendedPriority } from "../core/triage-priority.js";
import { logCardActivity } from "../model/cards.js";

export const TRIAGE_ASSISTANT_PAGE_SIZE = 75;

export const TARGET_OPTIONS = [
  { value: "review", label: "Needs Review" },
  { value: "info", label: "Requires More Information" },
  { value: "clean", label: "Clean Bugs" },
  { value: "noise", label: "Duplicate / Noise" },
];

export const PRIORITY_OPTIONS = [
  { value: "", label: "No priority" },
  { value: "p0", label: "P0 · Critical" },
  { value: "p1", label: "P1 · High" },
  { value: "p2", label: "P2 · Medium" },
  { value: "p3", label: "P3 · Low" },
];

const TARGET_IDS = TARGET_OPTIONS.map((option) => option.value);
const PRIORITY_VALUES = PRIORITY_OPTIONS.map((option) => option.value);

// A value a selector cannot show is shown (and later captured) as its first option.
export function shownTarget(finding) {
  return TARGET_IDS.includes(finding.targetStageId) ? finding.targetStageId : TARGET_IDS[0];
}

export function shownPriority(finding) {
  return PRIORITY_VALUES.includes(finding.priority) ? finding.priority : PRIORITY_VALUES[0];
}

export function isSelected(finding) {
  return finding.selected !== false;
}

// The summary after the user's edits; every finding counts, selected or not, and `ticked` and
// `shownOnly` say how many are selected and how many are only shown.
export function triageSummary(findings) {
  const ticked = findings.filter(isSelected).length;
  return { ...summarizeTriageFindings(findings), ticked, shownOnly: findings.length - ticked };
}

// The rules' ticks: every recommendation is pre-selected except a borderline duplicate, which
// is shown for the user to judge. A finding the user has already ticked or unticked keeps it.
export function preselectTriageFindings(report) {
  for (const finding of report.findings) {
    if (finding.selected === undefined) finding.selected = !finding.borderline;
  }
  report.summary = { ...report.summary, ...triageSummary(report.findings) };
  return report;
}

// The page a (possibly stale) index falls on, and the findings it shows.
export function assistantPage(total, pageIndex) {
  const pageCount = Math.max(1, Math.ceil(total / TRIAGE_ASSISTANT_PAGE_SIZE));
  const page = Math.min(Math.max(0, Math.trunc(Number(pageIndex) || 0)), pageCount - 1);
  const start = page * TRIAGE_ASSISTANT_PAGE_SIZE;
  return { pageCount, page, start, end: Math.min(total, start + TRIAGE_ASSISTANT_PAGE_SIZE) };
}

export function confidencePercent(confidence) {
  const value = Number(confidence);
  return Number.isFinite(value) ? Math.round(value * 100) : 0;
}

export function confidenceLevel(confidence) {
  if (confidence >= 0.85) return "high";
  if (confidence >= 0.7) return "medium";
  return "low";
}

// Merges rows read from the screen ({ cardId, selected, targetStageId, priority }) into the
// cache's findings; findings not on screen keep what they had.
export function mergeCapturedRows(cache, rows) {
  const byId = new Map(rows.map((row) => [row.cardId, row]));
  for (const finding of cache.findings) {
    const row = byId.get(String(finding.cardId));
    if (!row) continue;
    finding.selected = row.selected;
    finding.targetStageId = row.targetStageId;
    finding.priority = row.priority;
  }
  cache.summary = triageSummary(cache.findings);
}

// The priority a row shows once its target changes from `from` to `to`: a report sent to
// Duplicate / Noise is proposed none (a priority the card already has stays), and one taken back
// out of it is proposed the rules' priority again. Between other stages the shown choice stays,
// so a priority the user picked survives a change of mind about the stage.
export function priorityAfterRetarget(card, from, to, shown) {
  if ((from === "noise") === (to === "noise")) return shown;
  return recommendedPriority(card, to);
}

// The user's choice of one of a finding's similar reports as the report it duplicates: the
// finding goes to "Duplicate / Noise" with that card as its duplicate, selected, and applying
// it records a confirmed duplicate. Returns false when the finding or the similar report is
// not in the cache. `card` is the live report, whose own priority the finding keeps.
export function markFindingDuplicate(cache, cardId, duplicateCardId, card) {
  const finding = cache?.findings.find((candidate) => String(candidate.cardId) === String(cardId));
  const similar = finding?.similar?.find((candidate) => candidate.cardId === duplicateCardId);
  if (!similar) return false;
  Object.assign(finding, {
    priority: priorityAfterRetarget(card, finding.targetStageId, "noise", finding.priority),
    targetStageId: "noise",
    selected: true,
    duplicateCardId: similar.cardId,
    duplicateTitle: similar.title,
    duplicateConfirmed: true,
  });
  cache.summary = triageSummary(cache.findings);
  return true;
}

const priorityText = (actor, priority) =>
  priority ? `${actor} set priority to ${priority.toUpperCase()}` : `${actor} removed priority`;

// Moves the raw cards of the selected findings to their targets, in Raw Intake order. Returns
// { error } when nothing can be done, else { moved: [{ card, stageId }] } (possibly empty).
export function applyTriageFindings(board, findings, actor) {
  const chosen = new Map(
    findings.filter((finding) => isRecord(finding) && isSelected(finding)).map((f) => [String(f.cardId), f]),
  );
  if (!chosen.size) return { error: "Select at least one recommendation" };
  const stages = Array.isArray(board?.triage) ? board.triage.filter(isRecord) : [];
  const raw = stages.find((stage) => stage.id === "raw");
  if (!raw) return { error: "Raw Intake is unavailable" };
  const targets = new Map(
    stages.filter((stage) => TARGET_IDS.includes(stage.id) && Array.isArray(stage.cards)).map((s) => [s.id, s]),
  );
  const stayed = [];
  const moved = [];
  for (const card of Array.isArray(raw.cards) ? raw.cards : []) {
    const finding = isRecord(card) ? chosen.get(String(card.id)) : null;
    const target = finding ? targets.get(finding.targetStageId) : null;
    if (!target) {
      stayed.push(card);
      continue;
    }
    const priority = PRIORITY_VALUES.includes(finding.priority) ? finding.priority : "";
    if ((card.priority || "") !== priority) {
      card.priority = priority;
      logCardActivity(card, priorityText(actor, priority));
    }
    target.cards.push(card);
    logCardActivity(card, `${actor} moved report from Raw Intake to ${target.name}`);
    if (target.id === "noise" && finding.duplicateConfirmed && finding.duplicateCardId) {
      logCardActivity(card, `${actor} confirmed duplicate of “${finding.duplicateTitle || "another report"}”`);
    }
    moved.push({ card, stageId: target.id });
  }
  if (moved.length) raw.cards = stayed;
  return { moved };
}
