// My Work as plain rules: what needs attention on the active board (raw intake, reports
// waiting for their reporter, open critical work, work due within seven days, the active
// release's progress, the latest activity) and a glance over every board of the workspace.
// Day boundaries are local midnights; a due day counts from the midnight that starts it.
import { CRITICAL_PRIORITIES } from "../core/constants.js";
import { parseDateKey } from "./format.js";
import { cardReadings, containerSummary } from "./derived-cache.js";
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

// What My Work needs of one card; kept per card object while the card reads the same. Cards
// gain activity by a push onto the same array, so its length and last entry are compared too.
const workReadings = cardReadings(
  (card) => {
    const { activity } = card;
    const entries = Array.isArray(activity) ? activity.length : -1;
    const last = entries > 0 ? activity[entries - 1] : undefined;
    return {
      id: card.id,
      priority: card.priority,
      dueDate: card.dueDate,
      dueStart: card.dueDate ? dueDayStart(card) : null,
      targetReleaseId: card.targetReleaseId,
      createdAt: card.createdAt,
      activity,
      entries,
      last,
      lastTime: entries > 0 ? String(last?.createdAt || card.createdAt || "") : "",
      critical: CRITICAL_PRIORITIES.includes(card.priority),
    };
  },
  (cards, readings) => {
    for (let index = 0; index < cards.length; index += 1) {
      const card = cards[index];
      if (!card) continue;
      const reading = readings[index];
      if (
        card.priority !== reading.priority ||
        card.dueDate !== reading.dueDate ||
        card.targetReleaseId !== reading.targetReleaseId ||
        card.id !== reading.id ||
        card.activity !== reading.activity
      ) {
        return false;
      }
      if (reading.entries >= 0) {
        const { activity } = card;
        if (activity.length !== reading.entries) return false;
        if (reading.entries > 0 && activity[reading.entries - 1] !== reading.last) return false;
      }
      // The creation stamp only counts where the last activity entry has none.
      if (reading.entries > 0 && !reading.last?.createdAt && card.createdAt !== reading.createdAt) return false;
    }
    return true;
  },
);

const byText = (key) => (a, b) => (a[key] < b[key] ? -1 : a[key] > b[key] ? 1 : 0);
const latestFirst = (a, b) => byText("time")(b, a);

// One container's share of My Work and of the glance, for one day and release: counts, the
// entries of its open critical and soon-due work, its latest activity and its cards of the
// release. Kept per container until one of its cards changes (see containerSummary).
function containerWork(readings, cards, container, type, today, releaseId) {
  const soon = localMidnight(new Date(today), DUE_SOON_DAYS);
  const open = isOpenWorkEntry({ list: container });
  const work = {
    type,
    id: container.id,
    open,
    cards: 0,
    critical: [],
    due: [],
    overdue: 0,
    recent: [],
    releaseIds: [],
  };
  const entryAt = (index) => ({ card: cards[index], list: container, type });
  const active = [];
  readings.forEach((reading, index) => {
    if (!reading) return;
    work.cards += 1;
    if (releaseId && reading.targetReleaseId === releaseId) work.releaseIds.push(reading.id);
    if (reading.lastTime) active.push(index);
    if (!open) return;
    if (reading.critical) work.critical.push(entryAt(index));
    const start = reading.dueStart;
    if (start !== null && start <= soon) work.due.push(entryAt(index));
    if (start !== null && start < today) work.overdue += 1;
  });
  // Latest first; the sort is stable, so equal times stay in card order.
  work.recent = active
    .map((index) => ({ index, time: readings[index].lastTime }))
    .sort(latestFirst)
    .slice(0, RECENT_LIMIT)
    .map(({ index, time }) => ({ entry: entryAt(index), time }));
  return work;
}

const containerWorkMemo = new WeakMap();

function activeRelease(board) {
  return board.releases?.find((candidate) => candidate.id === board.activeReleaseId) || null;
}

// Every container's work of the board, in walk order.
function boardWork(board, today) {
  const releaseId = activeRelease(board) ? board.activeReleaseId : null;
  const key = `${today}|${releaseId ?? ""}`;
  return boardAllContainers(board).map(({ container, type }) =>
    containerSummary(containerWorkMemo, container, {
      key,
      readings: workReadings,
      summarise: (readings, cards) => containerWork(readings, cards, container, type, today, releaseId),
    }),
  );
}

// The release's cards counted once per card id: the first card met with an id decides whether
// it is finished. Per board, how many cards carry each id is kept across calls and adjusted by
// the containers whose work changed, so only a board holding one id twice walks every id.
const releaseTallies = new WeakMap();

function releaseProgress(board, works) {
  let tally = releaseTallies.get(board);
  if (!tally) {
    tally = { works: [], counts: new Map(), repeated: 0 };
    releaseTallies.set(board, tally);
  }
  const now = new Set(works);
  const before = new Set(tally.works);
  for (const work of tally.works) {
    if (now.has(work)) continue;
    for (const id of work.releaseIds) {
      const count = tally.counts.get(id) - 1;
      if (count === 1) tally.repeated -= 1;
      if (count === 0) tally.counts.delete(id);
      else tally.counts.set(id, count);
    }
  }
  for (const work of works) {
    if (before.has(work)) continue;
    for (const id of work.releaseIds) {
      const count = (tally.counts.get(id) || 0) + 1;
      if (count === 2) tally.repeated += 1;
      tally.counts.set(id, count);
    }
  }
  tally.works = works;
  let finished = 0;
  if (tally.repeated === 0) {
    for (const work of works) if (!work.open) finished += work.releaseIds.length;
  } else {
    const seen = new Set();
    for (const work of works) {
      for (const id of work.releaseIds) {
        if (seen.has(id)) continue;
        seen.add(id);
        if (!work.open) finished += 1;
      }
    }
  }
  return { finished, all: tally.counts.size };
}

// The active board's part of the summary, kept per board while its containers' work is the same.
const boardSummaries = new WeakMap();

function activeBoardSummary(board, works) {
  const kept = boardSummaries.get(board);
  if (kept && kept.works.length === works.length && kept.works.every((work, index) => work === works[index])) {
    return kept.summary;
  }
  const summary = { raw: 0, waiting: 0, critical: [], due: [], recent: [] };
  for (const work of works) {
    if (work.type === "triage" && work.id === "raw") summary.raw += work.cards;
    if (work.type === "triage" && work.id === "info") summary.waiting += work.cards;
    summary.critical.push(...work.critical);
    summary.due.push(...work.due);
    summary.recent.push(...work.recent);
  }
  summary.due.sort((a, b) => byText("dueDate")(a.card, b.card));
  summary.recent = summary.recent
    .sort(latestFirst)
    .slice(0, RECENT_LIMIT)
    .map(({ entry }) => entry);
  const release = activeRelease(board);
  if (release) {
    const { finished, all } = releaseProgress(board, works);
    summary.release = { release, finished, all, percent: all ? Math.round((finished / all) * 100) : 0 };
  } else {
    summary.release = { release: null, finished: 0, all: 0, percent: 0 };
  }
  boardSummaries.set(board, { works, summary });
  return summary;
}

// board: the active board (normalised); boards: every board of the workspace.
export function myWorkSummary(board, boards, now = new Date()) {
  const today = localMidnight(now);
  const works = boardWork(board, today);
  const summary = activeBoardSummary(board, works);
  return { ...summary, glance: workspaceGlance(boards, today, new Map([[board, works]])) };
}

// Open work, critical work, waiting reports and overdue work across every board.
// known: the work of boards already summarised for this day.
export function workspaceGlance(boards, today, known = new Map()) {
  const glance = { boards: 0, open: 0, critical: 0, waiting: 0, overdue: 0 };
  for (const board of boards) {
    if (!board) continue;
    glance.boards += 1;
    for (const work of known.get(board) || boardWork(board, today)) {
      if (work.type === "triage" && work.id === "info") glance.waiting += work.cards;
      if (!work.open) continue;
      glance.open += work.cards;
      glance.critical += work.critical.length;
      glance.overdue += work.overdue;
    }
  }
  return glance;
}
