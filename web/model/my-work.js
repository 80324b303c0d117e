// My Work as plain rules: what needs attention on the active board (raw intake, reports
// waiting for their reporter, open critical work, work due within seven days, the active
// release's progress, the latest activity) and a glance over every board of the workspace.
// Day boundaries are local midnights; a due day counts from the midnight that starts it.
import { CRITICAL_PRIORITIES } from "../core/constants.js";
import { parseDateKey } from "./format.js";
import { boardAllContainers, isOpenWorkEntry } from "./lookups.js";

export const DUE_SOON_DAYS = 7;
export const RECENT_LIMIT = 8;

export function localMidnight(date, addDays = 0) {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + addDays).getTime();
}

// The local midnight that starts the card's due day, or null without a readable one.
export function dueDayStart(card) {
  const date = parseDateKey(card?.dueDate);
  return date ? localMidnight(date) : null;
}

const isCritical = (card) => CRITICAL_PRIORITIES.includes(card.priority);

function lastActivityTime(card) {
  const last = card.activity[card.activity.length - 1];
  return String(last?.createdAt || card.createdAt || "");
}

// Calls visit(entry, open) for every card of the board; openness is decided once per container.
function forEachEntry(board, visit) {
  for (const { container, type } of boardAllContainers(board)) {
    const open = isOpenWorkEntry({ list: container });
    for (const card of Array.isArray(container.cards) ? container.cards : []) {
      if (card) visit({ card, list: container, type }, open);
    }
  }
}

const byText = (key) => (a, b) => (a[key] < b[key] ? -1 : a[key] > b[key] ? 1 : 0);

// board: the active board (normalised); boards: every board of the workspace.
export function myWorkSummary(board, boards, now = new Date()) {
  const soon = localMidnight(now, DUE_SOON_DAYS);
  const releaseId = board.activeReleaseId;
  const release = board.releases.find((candidate) => candidate.id === releaseId) || null;
  const summary = { raw: 0, waiting: 0, critical: [], due: [], recent: [] };
  const inRelease = new Set();
  let finished = 0;
  const active = [];
  forEachEntry(board, (entry, open) => {
    const { card, list, type } = entry;
    if (type === "triage" && list.id === "raw") summary.raw += 1;
    if (type === "triage" && list.id === "info") summary.waiting += 1;
    if (release && card.targetReleaseId === releaseId && !inRelease.has(card.id)) {
      inRelease.add(card.id);
      if (!open) finished += 1;
    }
    if (Array.isArray(card.activity) && card.activity.length) active.push({ entry, time: lastActivityTime(card) });
    if (!open) return;
    if (isCritical(card)) summary.critical.push(entry);
    const start = card.dueDate ? dueDayStart(card) : null;
    if (start !== null && start <= soon) summary.due.push(entry);
  });
  summary.due.sort((a, b) => byText("dueDate")(a.card, b.card));
  summary.recent = active
    .sort((a, b) => byText("time")(b, a))
    .slice(0, RECENT_LIMIT)
    .map(({ entry }) => entry);
  const all = inRelease.size;
  summary.release = { release, finished, all, percent: all ? Math.round((finished / all) * 100) : 0 };
  summary.glance = workspaceGlance(boards, localMidnight(now));
  return summary;
}

// Open work, critical work, waiting reports and overdue work across every board.
export function workspaceGlance(boards, today) {
  const glance = { boards: 0, open: 0, critical: 0, waiting: 0, overdue: 0 };
  for (const board of boards) {
    if (!board) continue;
    glance.boards += 1;
    forEachEntry(board, ({ card, list, type }, open) => {
      if (type === "triage" && list.id === "info") glance.waiting += 1;
      if (!open) return;
      glance.open += 1;
      if (isCritical(card)) glance.critical += 1;
      const start = card.dueDate ? dueDayStart(card) : null;
      if (start !== null && start < today) glance.overdue += 1;
    });
  }
  return glance;
}
