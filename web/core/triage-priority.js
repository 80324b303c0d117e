// The priority a bug report's wording suggests. A priority the report already carries wins.
// Severe words that are negated ("no longer crashes", "does not freeze") are taken out first,
// so a report saying what does *not* happen is not raised for it.
import { triageText } from "./triage-text.js";

export const BUG_PRIORITIES = ["p0", "p1", "p2", "p3"];

const NEGATED_SEVERITY =
  /\b(?:no|not|never|without|doesnt|doesn't|does not)\s+(?:longer\s+)?(?:crash|crashes|crashed|crashing|freeze|freezes|freezing|data loss|save corruption)\b/g;

const CRITICAL_WORDING = [
  /data loss/,
  /lost (?:all |the )?(?:save|progress)/,
  /save (?:file )?(?:lost|corrupt)/,
  /corrupt(?:ed|ion)? (?:the )?save/,
  /save wipe/,
  /security (?:exploit|bypass)/,
  /remote code/,
  /dupe exploit/,
  /duplication exploit/,
  /crash loop/,
  /all (?:players|servers)/,
  /server (?:will not|won't|cannot|cant) (?:start|boot)/,
  /cannot load (?:any |the )?save/,
  /hard progression blocker/,
];

const HIGH_WORDING = [
  /\b(?:crash|crashes|crashed|crashing)\b/,
  /\b(?:freeze|freezes|freezing)\b/,
  /soft[\s\S]?lock/,
  /unusable/,
  /cannot (?:start|open|equip|use|progress|connect)/,
  /can't (?:start|open|equip|use|progress|connect)/,
  /major (?:feature|functionality)[\s\S]{0,20}broken/,
  /completely broken/,
];

const LOW_WORDING = [
  /\btypo\b/,
  /spelling/,
  /cosmetic/,
  /visual only/,
  /alignment/,
  /wrong (?:icon|colour|color)/,
  /minor visual/,
  /audio only/,
];

// Each list as one pattern, so a report's text is scanned once per level rather than once per
// wording.
const anyOf = (patterns) => new RegExp(patterns.map((pattern) => pattern.source).join("|"));
const CRITICAL = anyOf(CRITICAL_WORDING);
const HIGH = anyOf(HIGH_WORDING);
const LOW = anyOf(LOW_WORDING);

export function suggestedBugPriority(card) {
  if (BUG_PRIORITIES.includes(card?.priority)) return card.priority;
  const text = ["title", "description", "reproductionSteps", "actualResult"]
    .map((field) => triageText(card?.[field]))
    .filter(Boolean)
    .join(" ")
    .toLowerCase()
    .replace(NEGATED_SEVERITY, "");
  if (CRITICAL.test(text)) return "p0";
  if (HIGH.test(text)) return "p1";
  if (LOW.test(text)) return "p3";
  return "p2";
}

// The priority proposed for a report on its way to a stage. A report sent to Duplicate / Noise
// is not prioritised: the report it duplicates carries the work. A priority it already has is
// the user's and stays; it is kept, not proposed.
export function recommendedPriority(card, targetStageId) {
  if (targetStageId !== "noise") return suggestedBugPriority(card);
  return BUG_PRIORITIES.includes(card?.priority) ? card.priority : "";
}
