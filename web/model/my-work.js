// My Work as plain rules: what needs attention on the active board (raw intake, reports
// waiting for their reporter, open critical work, work due within seven days, the active
// release's progress, the latest activity) and a glance over every board of the workspace.
// Day boundaries are local midnights; a due day counts from the midnight that starts it.
import { CRITICAL_PRIORITIES } from "../core/constants.js";
import { parseDateKey } from "./format.js";
import { allBoardEntries, isOpenWorkEntry } from "./lookups.js";
import { releaseEntries } from "./releases.js";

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

function stageCards(board, stageId) {
  return board.triage.find((stage) => stage.id === stageId)?.cards.filter(Boolean) || [];
}

const isCritical = (entry) => CRITICAL_PRIORITIES.includes(entry.card.priority);

function lastActivityTime(card) {
  const last = card.activity[card.activity.length - 1];
  return String(last?.createdAt || card.createdAt || "");
}

function releaseProgress(board) {
  const release = board.releases.find((candidate) => candidate.id === board.activeReleaseId) || null;
  const entries = release ? releaseEntries(board, release.id) : [];
  const finished = entries.filter((entry) => !isOpenWorkEntry(entry)).length;
  return {
    release,
    finished,
    all: entries.length,
    percent: entries.length ? Math.round((finished / entries.length) * 100) : 0,
  };
}

// board: the active board (normalised); boards: every board of the workspace.
export function myWorkSummary(board, boards, now = new Date()) {
  const today = localMidnight(now);
  const soon = localMidnight(now, DUE_SOON_DAYS);
  const entries = allBoardEntries(board);
  const open = entries.filter(isOpenWorkEntry);
  const due = open
    .filter((entry) => {
      const start = dueDayStart(entry.card);
      return start !== null && start <= soon;
    })
    .sort((a, b) => (a.card.dueDate < b.card.dueDate ? -1 : a.card.dueDate > b.card.dueDate ? 1 : 0));
  const recent = entries
    .filter((entry) => Array.isArray(entry.card.activity) && entry.card.activity.length)
    .map((entry) => ({ entry, time: lastActivityTime(entry.card) }))
    .sort((a, b) => (a.time < b.time ? 1 : a.time > b.time ? -1 : 0))
    .slice(0, RECENT_LIMIT)
    .map(({ entry }) => entry);
  return {
    raw: stageCards(board, "raw").length,
    waiting: stageCards(board, "info").length,
    critical: open.filter(isCritical),
    due,
    release: releaseProgress(board),
    recent,
    glance: workspaceGlance(boards, today),
  };
}

// Open work, critical work, waiting reports and overdue work across every board.
export function workspaceGlance(boards, today) {
  const glance = { boards: 0, open: 0, critical: 0, waiting: 0, overdue: 0 };
  for (const board of boards) {
    if (!board) continue;
    glance.boards += 1;
    for (const entry of allBoardEntries(board)) {
      if (entry.type === "triage" && entry.list.id === "info") glance.waiting += 1;
      if (!isOpenWorkEntry(entry)) continue;
      glance.open += 1;
      if (isCritical(entry)) glance.critical += 1;
      const start = dueDayStart(entry.card);
      if (start !== null && start < today) glance.overdue += 1;
    }
  }
  return glance;
}
