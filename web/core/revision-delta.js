// Revision deltas: how to turn one board snapshot into the next. A snapshot is split into its
// meta fields, its containers (keyed "type:id") and its cards (keyed by id); the delta carries
// only what differs, so a one-card edit on a board of thousands of cards stays a few hundred
// bytes: the changed card, plus a container's full card order only where that order changed.
//
// Shape: { meta: { set, unset }, containers: { upsert, remove, order }, cards: { upsert, remove,
// order } }. "Differs" always means "serialises to different JSON text" (jsonMatches).
import { cloneJson, isRecord, jsonMatches, setOwnField } from "./json.js";
import { CONTAINER_COLLECTIONS } from "./containers.js";

const SPLIT_FIELDS = new Set(["lists", "triage", "suggestions", "revisions"]);
const COLLECTION_BY_TYPE = new Map(CONTAINER_COLLECTIONS.map(({ type, field }) => [type, field]));

function containerData(container) {
  const data = {};
  for (const field of Object.keys(container)) if (field !== "cards") setOwnField(data, field, container[field]);
  return data;
}

// Containers or cards that are not records, and second containers with a key already taken,
// cannot be expressed in a delta and are passed over. A card id that appears twice (which
// validateState reports) keeps both places, both with the first card's content.
function splitSnapshot(snapshot) {
  const source = isRecord(snapshot) ? snapshot : {};
  const meta = new Map();
  for (const field of Object.keys(source)) {
    if (!SPLIT_FIELDS.has(field) && source[field] !== undefined) meta.set(field, source[field]);
  }
  const containers = new Map();
  const keysByType = new Map();
  const cards = new Map();
  for (const { type, field } of CONTAINER_COLLECTIONS) {
    const keys = [];
    keysByType.set(type, keys);
    const collection = Array.isArray(source[field]) ? source[field] : [];
    for (const container of collection) {
      if (!isRecord(container)) continue;
      const key = `${type}:${container.id}`;
      if (containers.has(key)) continue;
      const cardIds = [];
      for (const card of Array.isArray(container.cards) ? container.cards : []) {
        if (!isRecord(card)) continue;
        if (!cards.has(card.id)) cards.set(card.id, { card, location: key });
        cardIds.push(card.id);
      }
      keys.push(key);
      containers.set(key, { type, id: container.id, data: containerData(container), cardIds });
    }
  }
  return { meta, containers, keysByType, cards };
}

function sameSequence(a, b) {
  if (a.length !== b.length) return false;
  for (let index = 0; index < a.length; index += 1) if (a[index] !== b[index]) return false;
  return true;
}

export function createRevisionDelta(before, after) {
  const old = splitSnapshot(before);
  const next = splitSnapshot(after);
  const delta = {
    meta: { set: {}, unset: [] },
    containers: { upsert: [], remove: [], order: {} },
    cards: { upsert: [], remove: [], order: {} },
  };

  for (const [field, value] of next.meta) {
    if (!old.meta.has(field) || !jsonMatches(old.meta.get(field), value))
      setOwnField(delta.meta.set, field, cloneJson(value));
  }
  for (const field of old.meta.keys()) if (!next.meta.has(field)) delta.meta.unset.push(field);

  for (const [key, container] of next.containers) {
    const previous = old.containers.get(key);
    if (!previous || !jsonMatches(previous.data, container.data)) {
      delta.containers.upsert.push({ key, type: container.type, id: container.id, data: cloneJson(container.data) });
    }
    if (!previous || !sameSequence(previous.cardIds, container.cardIds))
      delta.cards.order[key] = [...container.cardIds];
  }
  for (const key of old.containers.keys()) if (!next.containers.has(key)) delta.containers.remove.push(key);
  for (const [type, keys] of next.keysByType) {
    if (!sameSequence(old.keysByType.get(type), keys)) delta.containers.order[type] = [...keys];
  }

  for (const [cardId, { card, location }] of next.cards) {
    const previous = old.cards.get(cardId);
    if (!previous || previous.location !== location || !jsonMatches(previous.card, card)) {
      delta.cards.upsert.push({ id: cardId, card: cloneJson(card), location });
    }
  }
  for (const cardId of old.cards.keys()) if (!next.cards.has(cardId)) delta.cards.remove.push(cardId);
  return delta;
}

// Replaces the container's fields by the data's; its cards stay until placed again below. Keys
// that stay keep their position, so an unchanged container serialises as before.
function replaceContainerData(container, data) {
  for (const field of Object.keys(container))
    if (field !== "cards" && !Object.hasOwn(data, field)) delete container[field];
  for (const field of Object.keys(data)) if (field !== "cards") setOwnField(container, field, cloneJson(data[field]));
}

function typeOfKey(key) {
  const type = String(key).split(":", 1)[0];
  return COLLECTION_BY_TYPE.has(type) ? type : null;
}

// Applies a delta to a copy of `base` and returns the copy; `base` is not changed. Malformed
// parts of a delta are passed over rather than failing the whole reconstruction.
export function applyRevisionDelta(base, delta) {
  const result = isRecord(base) ? cloneJson(base) : {};
  const meta = isRecord(delta?.meta) ? delta.meta : {};
  const containerChanges = isRecord(delta?.containers) ? delta.containers : {};
  const cardChanges = isRecord(delta?.cards) ? delta.cards : {};

  if (isRecord(meta.set))
    for (const field of Object.keys(meta.set)) setOwnField(result, field, cloneJson(meta.set[field]));
  if (Array.isArray(meta.unset)) for (const field of meta.unset) delete result[field];
  for (const { field } of CONTAINER_COLLECTIONS) if (!Array.isArray(result[field])) result[field] = [];

  const containers = new Map();
  for (const { type, field } of CONTAINER_COLLECTIONS) {
    for (const container of result[field]) {
      const key = isRecord(container) ? `${type}:${container.id}` : null;
      if (key !== null && !containers.has(key)) containers.set(key, { type, container });
    }
  }

  for (const key of Array.isArray(containerChanges.remove) ? containerChanges.remove : []) {
    const entry = containers.get(key);
    if (!entry) continue;
    const collection = result[COLLECTION_BY_TYPE.get(entry.type)];
    collection.splice(collection.indexOf(entry.container), 1);
    containers.delete(key);
  }

  for (const upsert of Array.isArray(containerChanges.upsert) ? containerChanges.upsert : []) {
    if (!isRecord(upsert) || !isRecord(upsert.data)) continue;
    const existing = containers.get(upsert.key);
    if (existing) {
      replaceContainerData(existing.container, upsert.data);
      continue;
    }
    const type = COLLECTION_BY_TYPE.has(upsert.type) ? upsert.type : typeOfKey(upsert.key);
    if (!type) continue;
    const container = cloneJson(upsert.data);
    container.cards = [];
    result[COLLECTION_BY_TYPE.get(type)].push(container);
    containers.set(upsert.key, { type, container });
  }

  if (isRecord(containerChanges.order)) {
    for (const { type, field } of CONTAINER_COLLECTIONS) {
      const keys = containerChanges.order[type];
      if (!Array.isArray(keys)) continue;
      const placed = new Set();
      const ordered = [];
      for (const key of keys) {
        const entry = containers.get(key);
        if (entry && entry.type === type && !placed.has(key)) {
          placed.add(key);
          ordered.push(entry.container);
        }
      }
      for (const [key, entry] of containers) if (entry.type === type && !placed.has(key)) containers.delete(key);
      result[field] = ordered;
    }
  }

  const cards = new Map();
  for (const { container } of containers.values()) {
    if (!Array.isArray(container.cards)) continue;
    for (const card of container.cards) if (isRecord(card)) cards.set(card.id, card);
  }
  if (Array.isArray(cardChanges.remove)) for (const cardId of cardChanges.remove) cards.delete(cardId);
  for (const upsert of Array.isArray(cardChanges.upsert) ? cardChanges.upsert : []) {
    if (isRecord(upsert) && isRecord(upsert.card)) cards.set(upsert.id, cloneJson(upsert.card));
  }

  const order = isRecord(cardChanges.order) ? cardChanges.order : {};
  const placedCards = new Set();
  for (const [key, { container }] of containers) {
    const listed = Array.isArray(order[key]) ? order[key] : null;
    const current = Array.isArray(container.cards) ? container.cards : [];
    const ids = listed || current.filter(isRecord).map((card) => card.id);
    const placed = [];
    for (const cardId of ids) {
      const card = cards.get(cardId);
      if (!card) continue;
      // A card placed twice gets a copy, so the two places can never change together.
      placed.push(placedCards.has(card) ? cloneJson(card) : card);
      placedCards.add(card);
    }
    container.cards = placed;
  }
  return result;
}
