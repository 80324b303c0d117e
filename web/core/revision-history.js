// Revision history as plain rules: the board snapshot an entry is made from, its strong
// fingerprint, the automatic change texts, rebuilding an entry from its chain, the recording
// rule (skip an unchanged board, group edits into one-hour windows, a checkpoint every tenth
// entry) and trimming to 25 entries and to the text budget, and putting inline images back into
// a restored board. Time and new ids come from the caller, so every rule is tested directly;
// the page's queues and the revision store are in web/storage.
//
// The history is a list newest first. A checkpoint holds its full `snapshot`; a delta entry
// holds the `delta` from the next older entry's state and the `baseFingerprint` of that state,
// so a chain whose older entry was replaced or lost is recognised instead of rebuilt wrongly.
import { compactBoardCardDefaults } from "./cards.js";
import {
  CURRENT_SCHEMA_VERSION,
  REVISION_CHANGE_LIMIT,
  REVISION_CHECKPOINT_INTERVAL,
  REVISION_HISTORY_TEXT_LIMIT,
  REVISION_LIMIT,
  REVISION_MIN_KEPT,
  REVISION_WINDOW_MS,
} from "./constants.js";
import { CONTAINER_COLLECTIONS, forEachBoardCard } from "./containers.js";
import { cloneJson, isRecord, jsonMatches, textOf } from "./json.js";
import { applyRevisionDeltaInPlace, createRevisionDelta } from "./revision-delta.js";
import { withoutRevisions } from "./stored-state.js";

const STRONG_FINGERPRINT = /^[0-9a-f]{64}$/;

function isInlineImage(url) {
  return typeof url === "string" && url.slice(0, 11).toLowerCase() === "data:image/";
}

function distinct(texts) {
  return [...new Set(texts.filter((text) => typeof text === "string" && text))];
}

/* ---------- snapshot and fingerprint ---------- */

// A deep copy of the board as the history keeps it: cards compacted, no revisions, schema 11,
// inline images left out (they would dominate the size) and marked so a restore can bring them
// back. An empty attachment list is left out like every other default, so a snapshot read back
// from the store serialises exactly as it did when it was taken.
export function revisionSnapshot(board) {
  if (!isRecord(board)) return {};
  const snapshot = compactBoardCardDefaults(withoutRevisions(board), false);
  snapshot.schemaVersion = CURRENT_SCHEMA_VERSION;
  forEachBoardCard(snapshot, (card) => {
    if (!Array.isArray(card.attachments) || !card.attachments.some((item) => isInlineImage(item?.url))) return;
    card.attachments = card.attachments.map((attachment) =>
      isRecord(attachment) && isInlineImage(attachment.url)
        ? { ...attachment, url: "", embeddedImageOmitted: true }
        : attachment,
    );
  });
  return snapshot;
}

// SHA-256 of the JSON text's UTF-8 bytes, as 64 lower-case hexadecimal digits.
export async function strongRevisionFingerprint(value) {
  const text = typeof value === "string" ? value : JSON.stringify(value);
  const subtle = globalThis.crypto?.subtle;
  if (typeof subtle?.digest !== "function" || typeof globalThis.TextEncoder !== "function") {
    const error = new Error("SHA-256 fingerprinting is unavailable");
    error.name = "NotSupportedError";
    throw error;
  }
  const digest = await subtle.digest("SHA-256", new globalThis.TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

/* ---------- change texts ---------- */

// Card id -> { card, type, containerId, index }; the first copy of a repeated id counts. The
// place is kept in parts rather than joined into one text: on a board of 50,000 cards the
// texts were most of what comparing two snapshots cost.
function cardPlaces(snapshot) {
  const places = new Map();
  for (const { type, field } of CONTAINER_COLLECTIONS) {
    for (const container of Array.isArray(snapshot[field]) ? snapshot[field] : []) {
      if (!isRecord(container) || !Array.isArray(container.cards)) continue;
      const containerId = String(container.id);
      const cards = container.cards;
      for (let index = 0; index < cards.length; index += 1) {
        const card = cards[index];
        if (isRecord(card) && !places.has(card.id)) places.set(card.id, { card, type, containerId, index });
      }
    }
  }
  return places;
}

function samePlace(left, right) {
  return left.index === right.index && left.containerId === right.containerId && left.type === right.type;
}

function titled(verb, cards) {
  const titles = cards.slice(0, 3).map((card) => textOf(card.title));
  const more = cards.length > 3 ? ` +${cards.length - 3}` : "";
  return `${verb} ${titles.join(", ")}${more}`;
}

function mainListShape(snapshot) {
  return (Array.isArray(snapshot.lists) ? snapshot.lists : []).filter(isRecord).map((list) => ({
    id: list.id,
    name: list.name,
    cards: (Array.isArray(list.cards) ? list.cards : []).filter(isRecord).map((card) => card.id),
  }));
}

const DETAIL_FIELDS = ["name", "modUrl", "modLinkText", "theme"];

export function describeRevisionChanges(before, after) {
  if (!isRecord(before)) return ["Initial board state"];
  const next = isRecord(after) ? after : {};
  const old = cardPlaces(before);
  const now = cardPlaces(next);
  const added = [];
  const updated = [];
  const removed = [];
  for (const [cardId, place] of now) {
    const previous = old.get(cardId);
    if (!previous) added.push(place.card);
    else if (!samePlace(previous, place) || !jsonMatches(previous.card, place.card)) updated.push(place.card);
  }
  for (const [cardId, { card }] of old) if (!now.has(cardId)) removed.push(card);
  const texts = [];
  if (added.length) texts.push(titled("Added", added));
  if (updated.length) texts.push(titled("Updated", updated));
  if (removed.length) texts.push(titled("Removed", removed));
  if (!texts.length && !jsonMatches(mainListShape(before), mainListShape(next)))
    texts.push("Changed lists or card order");
  if (!jsonMatches(before.releases, next.releases)) texts.push("Changed releases");
  if (DETAIL_FIELDS.some((field) => !jsonMatches(before[field], next[field]))) texts.push("Changed board details");
  return texts.length ? texts : ["Changed board settings"];
}

/* ---------- rebuilding entries ---------- */

// Why an entry's state cannot be rebuilt: "no-checkpoint" (no full copy at or below it),
// "base-mismatch" (a delta saved against another state than the next older entry's) or
// "unreadable" (an entry below it is not a record).
export const REVISION_PROBLEMS = Object.freeze(["no-checkpoint", "base-mismatch", "unreadable"]);

// Walks the entries from position `from` (older) to `to` (newer), rebuilding as it goes, and
// calls visit(index, state, problem) for each. A checkpoint's own snapshot is handed out as it
// is, so callers never change a state they did not copy.
function walkStates(list, from, to, visit) {
  let state = null;
  let owned = false;
  let problem = "no-checkpoint";
  for (let index = from; index >= to; index -= 1) {
    const entry = list[index];
    if (!isRecord(entry)) {
      state = null;
      problem = "unreadable";
    } else if (entry.kind === "checkpoint") {
      state = isRecord(entry.snapshot) ? entry.snapshot : null;
      owned = false;
      problem = state ? null : "no-checkpoint";
    } else if (state) {
      if (entry.baseFingerprint !== undefined && entry.baseFingerprint !== list[index + 1]?.fingerprint) {
        state = null;
        problem = "base-mismatch";
      } else {
        if (!owned) state = cloneJson(state);
        owned = true;
        applyRevisionDeltaInPlace(state, entry.delta);
      }
    }
    visit(index, state, problem, owned);
  }
}

// { state, problem }: the full state of the entry (a copy the caller owns), or null with the
// reason; problem "missing" when no entry has the id.
export function rebuildRevision(revisions, revisionId) {
  const list = Array.isArray(revisions) ? revisions : [];
  const index = list.findIndex((entry) => isRecord(entry) && entry.id === revisionId);
  if (index < 0) return { state: null, problem: "missing" };
  let from = index;
  while (from < list.length - 1 && !(isRecord(list[from]) && list[from].kind === "checkpoint")) from += 1;
  let result = { state: null, problem: "no-checkpoint" };
  walkStates(list, from, index, (position, state, problem, owned) => {
    if (position === index) result = { state: state && !owned ? cloneJson(state) : state, problem };
  });
  return result;
}

export function countSnapshot(snapshot) {
  let cards = 0;
  forEachBoardCard(snapshot, () => {
    cards += 1;
  });
  const listsOf = (field) => (Array.isArray(snapshot?.[field]) ? snapshot[field].filter(isRecord) : []);
  return { lists: listsOf("lists").length, cards, releases: listsOf("releases").length };
}

// For every entry, in the list's order: { lists, cards, releases } of its rebuilt state, or
// { problem }. One walk from the oldest entry, so each checkpoint is copied at most once.
export function summarizeRevisions(revisions) {
  const list = Array.isArray(revisions) ? revisions : [];
  const summaries = new Array(list.length);
  walkStates(list, list.length - 1, 0, (index, state, problem) => {
    summaries[index] = state ? countSnapshot(state) : { problem };
  });
  return summaries;
}

/* ---------- recording and trimming ---------- */

function entryState(list, index, states) {
  const entry = list[index];
  const known = states?.get(entry);
  if (known && known.fingerprint === entry.fingerprint) return known.state;
  const { state } = rebuildRevision(list, entry.id);
  if (state) states?.set(entry, { fingerprint: entry.fingerprint, state });
  return state;
}

function groupingDeadline(entry) {
  const until = Date.parse(entry.coalesceUntil);
  return Number.isFinite(until) ? until : Date.parse(entry.createdAt) + REVISION_WINDOW_MS;
}

function textLength(value) {
  return JSON.stringify(value).length;
}

// The JSON text length of one entry; its snapshot and delta are measured by `measure`, which
// the page answers from a cache because they are never changed once stored.
function entryTextLength(entry, measure) {
  if (!isRecord(entry)) return textLength(entry ?? null);
  const heavy = ["snapshot", "delta"].filter((field) => Object.hasOwn(entry, field) && isRecord(entry[field]));
  if (!heavy.length) return textLength(entry);
  const light = { ...entry };
  for (const field of heavy) light[field] = 0;
  let length = textLength(light);
  for (const field of heavy) length += measure(entry[field]) - 1;
  return length;
}

export function revisionHistoryTextLength(revisions, measure = textLength) {
  let total = 2 + Math.max(0, revisions.length - 1);
  for (const entry of revisions) total += entryTextLength(entry, measure);
  return total;
}

// Cuts the history to 25 entries and then, while its JSON text is over the budget and more
// than 3 entries remain, drops the oldest; an entry that becomes the oldest kept is turned
// into a checkpoint of its rebuilt state first, so no delta outlives its base. Returns the ids
// removed and the ids turned into checkpoints.
export function trimRevisionHistory(revisions, options = {}) {
  const { states = null, measure = textLength, limit = REVISION_HISTORY_TEXT_LIMIT } = options;
  const removedIds = [];
  const checkpointIds = [];
  // The state is rebuilt while the older entries still exist, then they go.
  const keepAsOldest = (index, removeFrom) => {
    const entry = revisions[index];
    const state = isRecord(entry) && entry.kind !== "checkpoint" ? entryState(revisions, index, states) : null;
    for (const removed of revisions.splice(removeFrom)) removedIds.push(removed?.id);
    if (!state) return;
    entry.kind = "checkpoint";
    delete entry.delta;
    delete entry.baseFingerprint;
    entry.snapshot = state;
    checkpointIds.push(entry.id);
  };
  if (revisions.length > REVISION_LIMIT) keepAsOldest(REVISION_LIMIT - 1, REVISION_LIMIT);
  while (revisions.length > REVISION_MIN_KEPT && revisionHistoryTextLength(revisions, measure) > limit) {
    keepAsOldest(revisions.length - 2, revisions.length - 1);
  }
  const kept = new Set(revisions.map((entry) => entry?.id));
  return { removedIds, checkpointIds: checkpointIds.filter((entryId) => kept.has(entryId)) };
}

// The recording rule. `revisions` is changed in place. input: { snapshot, fingerprint (strong),
// shortFingerprint() (asked only when the newest entry holds an older, short fingerprint), now
// (milliseconds), forceRevision, revisionChanges, makeId(), states (get/set of rebuilt states
// by entry), measure }. Returns null when the board equals the newest entry, else { entryId,
// changedIds (the entry and any entry trimming turned into a checkpoint), removedIds,
// newestRebuilt (false when the newest entry could not be rebuilt and a checkpoint was
// recorded instead) }.
export function recordRevisionEntry(revisions, input) {
  const { snapshot, fingerprint, now, states = null } = input;
  const newest = isRecord(revisions[0]) ? revisions[0] : null;
  if (newest) {
    const stored = newest.fingerprint;
    if (stored === fingerprint) return null;
    if (typeof stored === "string" && !STRONG_FINGERPRINT.test(stored) && stored === input.shortFingerprint?.())
      return null;
  }
  const newestState = newest ? entryState(revisions, 0, states) : null;
  const rebuilt = !newest || newestState !== null;
  const described = rebuilt ? describeRevisionChanges(newestState, snapshot) : [];
  const changes = distinct([...described, ...(Array.isArray(input.revisionChanges) ? input.revisionChanges : [])]);
  const nowText = new Date(now).toISOString();

  let entry;
  const olderState =
    newest?.kind === "delta" && revisions.length > 1 && rebuilt ? entryState(revisions, 1, states) : null;
  const groupable =
    !input.forceRevision &&
    newest &&
    rebuilt &&
    now < groupingDeadline(newest) &&
    (newest.kind !== "delta" || olderState);
  if (groupable) {
    entry = newest;
    if (entry.kind === "delta") entry.delta = createRevisionDelta(olderState, snapshot);
    else entry.snapshot = snapshot;
    entry.fingerprint = fingerprint;
    entry.updatedAt = nowText;
    const previous = Array.isArray(entry.changes) ? entry.changes : [];
    entry.changes = distinct([...previous, ...changes]).slice(0, REVISION_CHANGE_LIMIT);
  } else {
    const checkpoint = !rebuilt || revisions.length % REVISION_CHECKPOINT_INTERVAL === 0;
    entry = {
      id: input.makeId(),
      createdAt: nowText,
      updatedAt: nowText,
      coalesceUntil: new Date(now + REVISION_WINDOW_MS).toISOString(),
      changes,
      fingerprint,
      kind: checkpoint ? "checkpoint" : "delta",
    };
    if (checkpoint) entry.snapshot = snapshot;
    else {
      entry.delta = createRevisionDelta(newestState, snapshot);
      entry.baseFingerprint = newest.fingerprint;
    }
    revisions.unshift(entry);
  }
  states?.set(entry, { fingerprint, state: snapshot });
  const trimmed = trimRevisionHistory(revisions, { states, measure: input.measure });
  return {
    entryId: entry.id,
    changedIds: distinct([entry.id, ...trimmed.checkpointIds]),
    removedIds: trimmed.removedIds,
    newestRebuilt: rebuilt,
  };
}

/* ---------- restoring inline images ---------- */

// Attachment id -> inline image address, over every card of the board.
export function collectInlineImages(board) {
  const images = new Map();
  forEachBoardCard(board, (card) => {
    for (const attachment of Array.isArray(card.attachments) ? card.attachments : []) {
      if (isRecord(attachment) && isInlineImage(attachment.url) && !images.has(attachment.id))
        images.set(attachment.id, attachment.url);
    }
  });
  return images;
}

// Gives every attachment the history left out its inline image back from `images` (attachment
// id -> address); one that cannot be found becomes an image placeholder. Changes the board in
// place and returns the number of placeholders.
export function restoreLegacyEmbeddedAttachments(board, images) {
  let placeholders = 0;
  forEachBoardCard(board, (card) => {
    if (!Array.isArray(card.attachments)) return;
    card.attachments = card.attachments.map((attachment) => {
      if (!isRecord(attachment) || attachment.embeddedImageOmitted !== true) return attachment;
      const copy = { ...attachment };
      delete copy.embeddedImageOmitted;
      const url = images.get(attachment.id);
      if (isInlineImage(url)) {
        copy.url = url;
      } else {
        copy.url = "";
        copy.isImage = true;
        copy.legacyImageUnavailable = true;
        placeholders += 1;
      }
      return copy;
    });
  });
  return placeholders;
}
