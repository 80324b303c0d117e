// The triage insights as plain rules over a board's triage stages: which entries are open, the
// title words worth counting, the repeated topics of open reports, the words rising this week
// against the week before, and the counters of the panel.
import { CRITICAL_PRIORITIES } from "../core/constants.js";
import { cardReadings, containerSummary } from "./derived-cache.js";

export const RECENT_WINDOW_MS = 7 * 24 * 60 * 60 * 1000;
export const PREVIOUS_WINDOW_MS = 2 * RECENT_WINDOW_MS;
export const TOPIC_LIMIT = 5;
export const RISING_LIMIT = 4;

// Words that say nothing about what a report is about.
const IGNORED_WORDS = new Set([
  "bug",
  "issue",
  "problem",
  "report",
  "with",
  "from",
  "that",
  "this",
  "have",
  "when",
  "does",
  "dont",
  "cannot",
  "work",
  "works",
  "working",
  "broken",
]);
const CLOSED_TRIAGE_STAGES = ["resolved", "noise"];
const NON_WORD = /[^a-z0-9]+/g;

// The counted words of a title, in order, repeats kept: four characters or more, not ignored.
export function titleWords(title) {
  const words = String(title ?? "")
    .toLowerCase()
    .replace(NON_WORD, " ")
    .split(" ");
  return words.filter((word) => word.length > 3 && !IGNORED_WORDS.has(word));
}

// When the card came in: its createdAt, else its first activity's, else time zero. NaN for an
// unreadable date.
export function cardCreationTime(card) {
  const stamp = card?.createdAt || card?.activity?.[0]?.createdAt;
  if (!stamp) return 0;
  return new Date(stamp).getTime();
}

// "recent" within seven days of `now` (a future date included), "previous" within fourteen,
// else null.
export function ageBucket(createdAt, now) {
  if (Number.isNaN(createdAt)) return null;
  const age = now - createdAt;
  if (age <= RECENT_WINDOW_MS) return "recent";
  if (age <= PREVIOUS_WINDOW_MS) return "previous";
  return null;
}

function countInto(counts, words) {
  for (const word of words) counts.set(word, (counts.get(word) || 0) + 1);
}

// Words counted twice or more, most frequent first; a Map keeps first-seen order and the sort
// is stable, so ties stay in that order.
export function repeatedTopics(counts, limit = TOPIC_LIMIT) {
  return [...counts]
    .filter(([, count]) => count >= 2)
    .sort((a, b) => b[1] - a[1])
    .slice(0, limit)
    .map(([word, count]) => ({ word, count }));
}

export function risingWords(recent, previous, limit = RISING_LIMIT) {
  const rising = [];
  for (const [word, count] of recent) {
    const before = previous.get(word) || 0;
    if (count >= 2 && count > before) rising.push({ word, recent: count, previous: before });
  }
  return rising.sort((a, b) => b.recent - b.previous - (a.recent - a.previous)).slice(0, limit);
}

export function topicLine(topics) {
  if (!topics.length) return "No repeated title topics yet";
  return topics.map(({ word, count }) => `${word} (${count})`).join(" · ");
}

export function risingLine(rising) {
  if (!rising.length) return "No report spikes detected";
  return rising
    .map(({ word, recent, previous }) => `${word} ${recent} ${previous ? `(was ${previous})` : "(new)"}`)
    .join(" · ");
}

// Titles split before, so redrawing the panel does not split every title again. Bounded: it
// starts over once it holds more titles than a large board has.
const wordsByTitle = new Map();
const WORD_CACHE_LIMIT = 20000;

function cachedTitleWords(title) {
  let words = wordsByTitle.get(title);
  if (!words) {
    if (wordsByTitle.size >= WORD_CACHE_LIMIT) wordsByTitle.clear();
    words = titleWords(title);
    wordsByTitle.set(title, words);
  }
  return words;
}

// What the panel needs of one card; kept per card object while the card reads the same.
const triageReadings = cardReadings(
  (card) => ({
    title: card.title,
    createdAt: card.createdAt,
    firstStamp: card.activity?.[0]?.createdAt,
    priority: card.priority,
    time: cardCreationTime(card),
    words: cachedTitleWords(String(card.title ?? "")),
    critical: CRITICAL_PRIORITIES.includes(card.priority),
  }),
  (cards, readings) => {
    for (let index = 0; index < cards.length; index += 1) {
      const card = cards[index];
      if (!card) continue;
      const reading = readings[index];
      if (card.title !== reading.title || card.createdAt !== reading.createdAt || card.priority !== reading.priority) {
        return false;
      }
      if (!reading.createdAt && card.activity?.[0]?.createdAt !== reading.firstStamp) return false;
    }
    return true;
  },
);

// One stage's counters and word counts at `now`. They hold until a card of the stage crosses a
// window's edge (`until`), or the clock goes back before `since`.
function stageSummary(readings, cards, stage, now) {
  const closed = CLOSED_TRIAGE_STAGES.includes(stage.id);
  const summary = {
    id: stage.id,
    size: cards.length,
    open: 0,
    critical: 0,
    topics: new Map(),
    recent: new Map(),
    previous: new Map(),
    since: now,
    until: Number.POSITIVE_INFINITY,
  };
  for (const reading of readings) {
    if (!reading) continue;
    const { time, words } = reading;
    if (!Number.isNaN(time)) {
      const edge = now <= time + RECENT_WINDOW_MS ? time + RECENT_WINDOW_MS : time + PREVIOUS_WINDOW_MS;
      if (now <= edge && edge < summary.until) summary.until = edge;
    }
    const bucket = ageBucket(time, now);
    if (closed && !bucket) continue;
    if (!closed) {
      summary.open += 1;
      if (reading.critical) summary.critical += 1;
      countInto(summary.topics, words);
    }
    if (bucket) countInto(bucket === "recent" ? summary.recent : summary.previous, words);
  }
  return summary;
}

function addCounts(total, counts) {
  for (const [word, count] of counts) total.set(word, (total.get(word) || 0) + count);
}

// Stage summaries last merged per board, and the insights they gave.
const stageSummaries = new WeakMap();
const mergedInsights = new WeakMap();

// Everything the panel shows. Each stage is summarised on its own and kept until one of its
// cards changes, so after an edit only the edited card's stage is counted again. Merging the
// stages in board order keeps every word's first-seen order, which settles ties.
export function triageInsights(board, now = Date.now()) {
  const summaries = [];
  for (const stage of board?.triage || []) {
    if (!stage) continue;
    summaries.push(
      containerSummary(stageSummaries, stage, {
        fits: (key, kept) => now >= kept.since && now <= kept.until,
        readings: triageReadings,
        summarise: (readings, cards) => stageSummary(readings, cards, stage, now),
      }),
    );
  }
  const merged = board ? mergedInsights.get(board) : null;
  if (merged && merged.summaries.length === summaries.length && merged.summaries.every((s, i) => s === summaries[i])) {
    return { ...merged.insights };
  }
  const topics = new Map();
  const recent = new Map();
  const previous = new Map();
  const insights = { open: 0, critical: 0, waiting: 0, resolved: 0 };
  for (const summary of summaries) {
    if (summary.id === "info") insights.waiting += summary.size;
    if (summary.id === "resolved") insights.resolved += summary.size;
    insights.open += summary.open;
    insights.critical += summary.critical;
    addCounts(topics, summary.topics);
    addCounts(recent, summary.recent);
    addCounts(previous, summary.previous);
  }
  insights.topics = repeatedTopics(topics);
  insights.rising = risingWords(recent, previous);
  if (board) mergedInsights.set(board, { summaries, insights });
  return { ...insights };
}
