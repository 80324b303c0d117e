// Revision deltas: how to turn one board snapshot into the next. A snapshot is split into its
// meta fields, its containers (keyed "type:id") and its cards (keyed by id); the delta carries
// only what differs, so a one-card edit on a board of thousands of cards stays a few hundred
// bytes: the changed card, plus a container's full card order only where that order changed.
//
// Shape: { meta: { set, unset, fields? }, containers: { upsert, remove, order }, cards: { upsert,
// remove, order } }. "Differs" always means "serialises to different JSON text" (jsonMatches),
// and applying a delta rebuilds the newer snapshot as the same JSON text, field order included,
// because fingerprints are taken over that text.
//
// Beyond the basic shape, the delta carries three things only where they are needed:
// - a container upsert merges its `data` into an existing container (absent fields stay), so a
//   field the newer container no longer has is named in the upsert's `unset`;
// - where merging would order fields differently from the newer snapshot (a field removed and
//   set again moves to the end), `meta.fields` or the upsert's `fields` give the full order;
// - a card id that repeats (invalid, but it happens) is addressed per copy: the nth copy met in
//   walk order (lists, triage, suggestions, each container in order) is occurrence n, and an
//   upsert of a copy after the first names its `occurrence`.
import { cloneJson, isRecord, jsonFields, jsonMatches, setOwnField } from "./json.js";
import { CONTAINER_COLLECTIONS } from "./containers.js";

const SPLIT_FIELDS = new Set(["lists", "triage", "suggestions", "revisions"]);
const COLLECTION_BY_TYPE = new Map(CONTAINER_COLLECTIONS.map(({ type, field }) => [type, field]));

function containerData(container) {
  const data = {};
  for (const field of jsonFields(container)) if (field !== "cards") setOwnField(data, field, container[field]);
  return data;
}

// The containers of a snapshot in walk order, each once: a container whose key was already met,
// and anything that is not a record, cannot be expressed in a delta and is passed over by both
// building and applying.
function walkContainers(snapshot, visit) {
  const seen = new Set();
  for (const { type, field } of CONTAINER_COLLECTIONS) {
    const collection = Array.isArray(snapshot[field]) ? snapshot[field] : [];
    for (const container of collection) {
      if (!isRecord(container)) continue;
      const key = `${type}:${container.id}`;
      if (seen.has(key)) continue;
      seen.add(key);
      visit(container, key, type);
    }
  }
}

function containerCards(container) {
  return Array.isArray(container.cards) ? container.cards.filter(isRecord) : [];
}

function splitSnapshot(snapshot) {
  const source = isRecord(snapshot) ? snapshot : {};
  const meta = new Map();
  for (const field of jsonFields(source)) if (!SPLIT_FIELDS.has(field)) meta.set(field, source[field]);
  const containers = new Map();
  const keysByType = new Map(CONTAINER_COLLECTIONS.map(({ type }) => [type, []]));
  // Card id -> its copies in walk order, each { card, location }.
  const cards = new Map();
  walkContainers(source, (container, key, type) => {
    const cardIds = [];
    for (const card of containerCards(container)) {
      const copies = cards.get(card.id);
      if (copies) copies.push({ card, location: key });
      else cards.set(card.id, [{ card, location: key }]);
      cardIds.push(card.id);
    }
    keysByType.get(type).push(key);
    containers.set(key, {
      type,
      id: container.id,
      data: containerData(container),
      fields: jsonFields(container),
      cardIds,
    });
  });
  return { meta, fields: jsonFields(source), containers, keysByType, cards };
}

function sameSequence(a, b) {
  if (a.length !== b.length) return false;
  for (let index = 0; index < a.length; index += 1) if (a[index] !== b[index]) return false;
  return true;
}

// The field order that merging gives: the base's fields without the removed ones, then the
// newly set ones in their order.
function mergedFieldOrder(baseFields, unset, setFields) {
  const removed = new Set(unset);
  const order = baseFields.filter((field) => !removed.has(field));
  const present = new Set(order);
  for (const field of setFields) if (!present.has(field)) order.push(field);
  return order;
}

function metaPart(old, next) {
  const set = {};
  const unset = [];
  for (const [field, value] of next.meta) {
    if (!old.meta.has(field) || !jsonMatches(old.meta.get(field), value)) setOwnField(set, field, cloneJson(value));
  }
  for (const field of old.meta.keys()) if (!next.meta.has(field)) unset.push(field);
  const merged = mergedFieldOrder(old.fields, unset, Object.keys(set));
  for (const { field } of CONTAINER_COLLECTIONS) if (!merged.includes(field)) merged.push(field);
  const meta = { set, unset };
  if (!sameSequence(merged, next.fields)) meta.fields = [...next.fields];
  return meta;
}

function containerUpsert(key, container, previous) {
  const upsert = { key, type: container.type, id: container.id, data: cloneJson(container.data) };
  const dataFields = Object.keys(container.data);
  let merged = [...dataFields, "cards"];
  if (previous) {
    const unset = Object.keys(previous.data).filter((field) => !Object.hasOwn(container.data, field));
    if (unset.length) upsert.unset = unset;
    merged = mergedFieldOrder(previous.fields, unset, dataFields);
    if (!merged.includes("cards")) merged.push("cards");
  }
  if (!sameSequence(merged, container.fields)) upsert.fields = [...container.fields];
  return upsert;
}

export function createRevisionDelta(before, after) {
  const old = splitSnapshot(before);
  const next = splitSnapshot(after);
  const delta = {
    meta: metaPart(old, next),
    containers: { upsert: [], remove: [], order: {} },
    cards: { upsert: [], remove: [], order: {} },
  };

  for (const [key, container] of next.containers) {
    const previous = old.containers.get(key);
    if (!previous || !jsonMatches(previous.data, container.data) || !sameSequence(previous.fields, container.fields)) {
      delta.containers.upsert.push(containerUpsert(key, container, previous));
    }
    if (!previous || !sameSequence(previous.cardIds, container.cardIds))
      delta.cards.order[key] = [...container.cardIds];
  }
  for (const key of old.containers.keys()) if (!next.containers.has(key)) delta.containers.remove.push(key);
  for (const [type, keys] of next.keysByType) {
    if (!sameSequence(old.keysByType.get(type), keys)) delta.containers.order[type] = [...keys];
  }

  for (const [cardId, copies] of next.cards) {
    const previousCopies = old.cards.get(cardId) || [];
    copies.forEach(({ card, location }, occurrence) => {
      const previous = previousCopies[occurrence];
      if (previous && previous.location === location && jsonMatches(previous.card, card)) return;
      const upsert = { id: cardId, card: cloneJson(card), location };
      if (occurrence > 0) upsert.occurrence = occurrence;
      delta.cards.upsert.push(upsert);
    });
  }
  for (const cardId of old.cards.keys()) if (!next.cards.has(cardId)) delta.cards.remove.push(cardId);
  return delta;
}

// Puts the record's fields in the given order; fields it names that the record lacks are
// skipped, fields it does not name follow in their current order.
function reorderFields(record, order) {
  if (!Array.isArray(order)) return;
  const fields = Object.keys(record);
  const values = new Map(fields.map((field) => [field, record[field]]));
  const placed = new Set();
  for (const field of fields) delete record[field];
  for (const field of order) {
    if (values.has(field) && !placed.has(field)) {
      placed.add(field);
      setOwnField(record, field, values.get(field));
    }
  }
  for (const field of fields) if (!placed.has(field)) setOwnField(record, field, values.get(field));
}

// An existing container takes the data's fields; fields absent from the data stay, unless the
// upsert names them in `unset`. Its cards stay until placed again below.
function mergeContainerData(container, upsert) {
  if (Array.isArray(upsert.unset)) {
    for (const field of upsert.unset) if (field !== "cards") delete container[field];
  }
  for (const field of Object.keys(upsert.data)) {
    if (field !== "cards") setOwnField(container, field, cloneJson(upsert.data[field]));
  }
  reorderFields(container, upsert.fields);
}

function typeOfKey(key) {
  const type = String(key).split(":", 1)[0];
  return COLLECTION_BY_TYPE.has(type) ? type : null;
}

function listOf(value) {
  return Array.isArray(value) ? value : [];
}

// Applies a delta to a copy of `base` and returns the copy; `base` is not changed. Malformed
// parts of a delta are passed over rather than failing the whole reconstruction.
export function applyRevisionDelta(base, delta) {
  return applyRevisionDeltaInPlace(isRecord(base) ? cloneJson(base) : {}, delta);
}

// The same on a snapshot the caller owns, which is changed and returned: rebuilding an entry
// from its checkpoint copies the checkpoint once and applies every delta of the chain to it.
export function applyRevisionDeltaInPlace(target, delta) {
  const result = isRecord(target) ? target : {};
  const meta = isRecord(delta?.meta) ? delta.meta : {};
  const containerChanges = isRecord(delta?.containers) ? delta.containers : {};
  const cardChanges = isRecord(delta?.cards) ? delta.cards : {};

  // Only the cards the delta names (upserted, removed, or in a new card order) change or move;
  // every other card stays where it is, so a one-card delta leaves the other containers alone.
  const order = isRecord(cardChanges.order) ? cardChanges.order : {};
  const named = new Set(listOf(cardChanges.remove));
  for (const upsert of listOf(cardChanges.upsert)) if (isRecord(upsert)) named.add(upsert.id);
  for (const key of Object.keys(order)) for (const cardId of listOf(order[key])) named.add(cardId);

  // Named cards are indexed as the delta was built: by id and copy, in the base's walk order.
  const cards = new Map();
  walkContainers(result, (container) => {
    for (const card of containerCards(container)) {
      if (!named.has(card.id)) continue;
      const copies = cards.get(card.id);
      if (copies) copies.push(card);
      else cards.set(card.id, [card]);
    }
  });

  if (isRecord(meta.set))
    for (const field of Object.keys(meta.set)) setOwnField(result, field, cloneJson(meta.set[field]));
  for (const field of listOf(meta.unset)) delete result[field];
  for (const { field } of CONTAINER_COLLECTIONS) if (!Array.isArray(result[field])) result[field] = [];
  reorderFields(result, meta.fields);

  const containers = new Map();
  walkContainers(result, (container, key, type) => containers.set(key, { type, container }));

  for (const key of listOf(containerChanges.remove)) {
    const entry = containers.get(key);
    if (!entry) continue;
    const collection = result[COLLECTION_BY_TYPE.get(entry.type)];
    collection.splice(collection.indexOf(entry.container), 1);
    containers.delete(key);
  }

  for (const upsert of listOf(containerChanges.upsert)) {
    if (!isRecord(upsert) || !isRecord(upsert.data)) continue;
    const existing = containers.get(upsert.key);
    if (existing) {
      mergeContainerData(existing.container, upsert);
      continue;
    }
    const type = COLLECTION_BY_TYPE.has(upsert.type) ? upsert.type : typeOfKey(upsert.key);
    if (!type) continue;
    const container = cloneJson(upsert.data);
    container.cards = [];
    reorderFields(container, upsert.fields);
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

  for (const cardId of listOf(cardChanges.remove)) cards.delete(cardId);
  for (const upsert of listOf(cardChanges.upsert)) {
    if (!isRecord(upsert) || !isRecord(upsert.card)) continue;
    const occurrence = Number.isInteger(upsert.occurrence) && upsert.occurrence > 0 ? upsert.occurrence : 0;
    if (!cards.has(upsert.id)) cards.set(upsert.id, []);
    cards.get(upsert.id)[occurrence] = cloneJson(upsert.card);
  }

  // Placement walks the rebuilt board in its final order, so the nth place of a named id takes
  // the id's nth copy, as in the newer snapshot the delta was built from.
  const used = new Map();
  const take = (cardId) => {
    const occurrence = used.get(cardId) || 0;
    used.set(cardId, occurrence + 1);
    return cards.get(cardId)?.[occurrence];
  };
  walkContainers(result, (container, key) => {
    if (containers.get(key)?.container !== container) return;
    const listed = Array.isArray(order[key]) ? order[key] : null;
    if (listed) {
      container.cards = listed.map(take).filter(Boolean);
      return;
    }
    const current = containerCards(container);
    if (!Array.isArray(container.cards)) container.cards = [];
    if (!current.some((card) => named.has(card.id))) return;
    container.cards = current.map((card) => (named.has(card.id) ? take(card.id) : card)).filter(Boolean);
  });
  return result;
}
