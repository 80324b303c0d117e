// Automation rules as plain rules: the builder's input checked against the board it is made
// for, and one run of the board's matching rules on a card after a move or a priority change.
// Rule moves are plain moves: no changelog prompt, no settled duplicates, no "Moved from"
// activity, and they never trigger rules themselves (the interface's run guard sees to that).
import { CHANGE_TYPE_CAPTIONS, PRIORITIES, VALID_CHANGE_TYPES, VALID_PRIORITIES } from "../core/constants.js";
import { id } from "../core/ids.js";
import { logCardActivity } from "./cards.js";
import { countText } from "./format.js";
import { findBoardContainer } from "./lookups.js";
import { locateCard } from "./moves.js";

export const KEEP = "__keep__";
export const ACTIVE_RELEASE = "__active__";
export const RULE_NAME_LIMIT = 80;
export const TRIGGERS = ["card_moved", "priority_changed"];

const NOT_ON_BOARD = "That list or release is not on this board.";

function isBoardRelease(board, releaseId) {
  return (board.releases || []).some((release) => release.id === releaseId);
}

// The builder's choices as a rule: { rule }, { error } with the message to show, or null for
// an empty name (which adds nothing). Every container and release a rule names must belong to
// `board`, whatever the form sent.
export function automationRuleFromInput(board, input) {
  const name = String(input.name ?? "").trim();
  if (!name) return null;
  if (name.length > RULE_NAME_LIMIT) return { error: `A rule name can have at most ${RULE_NAME_LIMIT} characters.` };
  const triggerType = TRIGGERS.includes(input.triggerType) ? input.triggerType : "card_moved";
  const value = String(input.triggerValue ?? "");
  const valueIsPriority = PRIORITIES.includes(value);
  const valueIsContainer = Boolean(findBoardContainer(board, value));
  if (triggerType === "card_moved" && !valueIsContainer) {
    return { error: valueIsPriority ? "Choose a list for this move rule" : NOT_ON_BOARD };
  }
  if (triggerType === "priority_changed" && !valueIsPriority) {
    return { error: valueIsContainer ? "Choose a priority for this rule" : NOT_ON_BOARD };
  }
  const targetListId = String(input.targetListId ?? "");
  if (targetListId && !findBoardContainer(board, targetListId)) return { error: NOT_ON_BOARD };
  const priority = String(input.priority ?? KEEP);
  const changeType = String(input.changeType ?? KEEP);
  const releaseId = String(input.releaseId ?? KEEP);
  if (priority !== KEEP && !VALID_PRIORITIES.includes(priority)) return { error: "Choose a priority for this rule" };
  if (changeType !== KEEP && !VALID_CHANGE_TYPES.includes(changeType)) {
    return { error: "Choose a changelog category for this rule" };
  }
  if (![KEEP, ACTIVE_RELEASE, ""].includes(releaseId) && !isBoardRelease(board, releaseId)) {
    return { error: NOT_ON_BOARD };
  }
  return {
    rule: {
      id: id("rule"),
      name,
      enabled: true,
      triggerType,
      triggerValue: value,
      targetListId,
      priority,
      changeType,
      releaseId,
    },
  };
}

export function matchingRules(board, trigger, value) {
  return (Array.isArray(board?.automationRules) ? board.automationRules : []).filter(
    (rule) => rule.enabled !== false && rule.triggerType === trigger && rule.triggerValue === value,
  );
}

// Applies one rule's actions to the card found at `where`; true when anything changed. Stored
// values outside the tables are read as "keep", so a damaged rule cannot damage a card.
function applyRule(board, rule, where, stageMoves) {
  const { card } = where;
  let changed = false;
  if (rule.priority !== KEEP && VALID_PRIORITIES.includes(rule.priority) && card.priority !== rule.priority) {
    card.priority = rule.priority;
    changed = true;
  }
  if (rule.changeType !== KEEP && VALID_CHANGE_TYPES.includes(rule.changeType) && card.changeType !== rule.changeType) {
    card.changeType = rule.changeType;
    changed = true;
  }
  if (rule.releaseId !== KEEP && rule.releaseId !== undefined) {
    const release = rule.releaseId === ACTIVE_RELEASE ? board.activeReleaseId : rule.releaseId || null;
    if (card.targetReleaseId !== release) {
      card.targetReleaseId = release;
      changed = true;
    }
  }
  const target = rule.targetListId ? findBoardContainer(board, rule.targetListId) : null;
  if (target && target.container !== where.container) {
    where.container.cards.splice(where.index, 1);
    target.container.cards.push(card);
    if (where.type === "triage") stageMoves.push({ card, stageId: target.container.id });
    changed = true;
  }
  return changed;
}

// Runs the board's enabled rules for the event on the card, in stored order, each on the card
// as the earlier ones left it. Once a rule has changed something, it and every later matching
// rule log that they ran. Returns { matched, changed, stageMoves } where stageMoves are the
// cards that left a triage stage, with the stage they went to.
export function applyAutomationRules(board, cardId, trigger, value) {
  const rules = matchingRules(board, trigger, value);
  const stageMoves = [];
  let changed = false;
  for (const rule of rules) {
    const where = locateCard(board, cardId);
    if (!where) continue;
    if (applyRule(board, rule, where, stageMoves)) changed = true;
    if (changed) logCardActivity(where.card, `Automation ran: ${rule.name}`);
  }
  return { matched: rules.length, changed, stageMoves };
}

export function automationRevisionText(matched) {
  return `Ran ${countText(matched, "automation rule")}`;
}

/* ---------- the rule's summary ---------- */

function containerName(board, containerId) {
  return findBoardContainer(board, containerId)?.container.name || "a list no longer on this board";
}

function releaseAction(board, releaseId) {
  if (releaseId === ACTIVE_RELEASE) return "target the current release";
  if (releaseId === "") return "make it unscheduled";
  const release = (board.releases || []).find((candidate) => candidate.id === releaseId);
  return `target release ${release ? release.version : "no longer on this board"}`;
}

// What a saved rule does, in one line: its trigger with the value it waits for, then each
// action it takes ("When a card moves to Review: move to Resolved, set changelog to Fixed").
// Stored values outside the tables are left out, as the run leaves them alone.
export function automationRuleSummary(board, rule) {
  const trigger =
    rule.triggerType === "priority_changed"
      ? `When priority becomes ${String(rule.triggerValue ?? "").toUpperCase()}`
      : `When a card moves to ${containerName(board, rule.triggerValue)}`;
  const actions = [];
  if (rule.targetListId) actions.push(`move to ${containerName(board, rule.targetListId)}`);
  if (rule.priority === "") actions.push("clear priority");
  else if (PRIORITIES.includes(rule.priority)) actions.push(`set priority ${rule.priority.toUpperCase()}`);
  if (VALID_CHANGE_TYPES.includes(rule.changeType)) {
    actions.push(`set changelog to ${CHANGE_TYPE_CAPTIONS[rule.changeType]}`);
  }
  if (rule.releaseId !== KEEP && rule.releaseId !== undefined) actions.push(releaseAction(board, rule.releaseId));
  return `${trigger}: ${actions.length ? actions.join(", ") : "change nothing"}`;
}
