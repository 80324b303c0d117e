// The triage insights as plain rules over a board's triage stages: which entries are open, the
// title words worth counting, the repeated topics of open reports, the words rising this week
// against the week before, and the counters of the panel.
import { CRITICAL_PRIORITIES } from "../core/constants.js";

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

// Everything the panel shows, in one pass over the triage stages.
export function triageInsights(board, now = Date.now()) {
  const topics = new Map();
  const recent = new Map();
  const previous = new Map();
  let open = 0;
  let critical = 0;
  let waiting = 0;
  let resolved = 0;
  for (const stage of board?.triage || []) {
    const cards = Array.isArray(stage?.cards) ? stage.cards : [];
    const closed = CLOSED_TRIAGE_STAGES.includes(stage.id);
    if (stage.id === "info") waiting += cards.length;
    if (stage.id === "resolved") resolved += cards.length;
    for (const card of cards) {
      if (!card) continue;
      const bucket = ageBucket(cardCreationTime(card), now);
      if (closed && !bucket) continue;
      const words = cachedTitleWords(String(card.title ?? ""));
      if (!closed) {
        open += 1;
        if (CRITICAL_PRIORITIES.includes(card.priority)) critical += 1;
        countInto(topics, words);
      }
      if (bucket) countInto(bucket === "recent" ? recent : previous, words);
    }
  }
  return {
    open,
    critical,
    waiting,
    resolved,
    topics: repeatedTopics(topics),
    rising: risingWords(recent, previous),
  };
}
