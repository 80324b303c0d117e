// Three-way merge of two stored workspaces that grew apart from one synced version: this
// device's copy ("local") and the cloud's ("remote"), both changed since the version they last
// shared ("base"). What only one side changed is taken from that side; only the same field of
// the same record changed differently on both sides is a conflict, which the caller settles by
// preferring one side. Records are matched by id at every depth (boards, lists, cards, their
// checklist items, comments, ...), so edits of different cards, lists, boards or fields never
// meet. A record one side deleted and the other changed is kept, and listed as kept.
//
// Cards are merged across the whole workspace, not per list: a card moved to another list or
// board is one card whose place changed, not a deletion here and an addition there. A card's
// place is its list and its position; a position counts as changed when the card is outside the
// longest run of cards that kept their base order on that side, so moving one card does not
// look like moving all its neighbours. Positions are rebuilt around the cards neither side
// moved, each moved card after the nearest unmoved card it followed on its own side. Ties
// between the two sides are broken by ids, so the result does not depend on which side merges.
import { CONTAINER_COLLECTIONS } from "./containers.js";
import { isRecord, setOwnField } from "./json.js";

export const MERGE_LOCAL = "local";
export const MERGE_REMOTE = "remote";
const LOCAL = MERGE_LOCAL;
const REMOTE = MERGE_REMOTE;
const BASE = "base";
const BOTH = "both";
const SIDES = [LOCAL, REMOTE];
// A position at the top of a list, where a moved record follows no unmoved one.
export const HEAD_ANCHOR = "\u0000head";
const HEAD = HEAD_ANCHOR;
// Stands in for a list's cards while lists are merged as records: "=" when a side left the
// cards of that list alone, else the side's name. It makes a list whose cards changed count
// as changed, so a list one side deleted stays when the other put or changed cards in it.
const CARDS_MARK = "\u0000cards";
const UNTOUCHED = "=";

// True when the two values would serialise to the same JSON content, field order aside.
export function sameContent(a, b) {
  if (a === b) return true;
  if (a === null || b === null || typeof a !== "object" || typeof b !== "object") {
    if (typeof a === "number" && typeof b === "number") return !Number.isFinite(a) && !Number.isFinite(b);
    return false;
  }
  const aList = Array.isArray(a);
  if (aList !== Array.isArray(b)) return false;
  if (aList) {
    if (a.length !== b.length) return false;
    for (let index = 0; index < a.length; index += 1)
      if (!sameContent(a[index] ?? null, b[index] ?? null)) return false;
    return true;
  }
  let count = 0;
  for (const key of Object.keys(a)) {
    if (a[key] === undefined) continue;
    count += 1;
    if (!Object.hasOwn(b, key) || b[key] === undefined || !sameContent(a[key], b[key])) return false;
  }
  for (const key of Object.keys(b)) if (b[key] !== undefined) count -= 1;
  return count === 0;
}

function idOf(record) {
  return typeof record.id === "string" || typeof record.id === "number" ? String(record.id) : null;
}

// An array of records with distinct ids, merged by id rather than as one value.
function isKeyedArray(value) {
  if (!Array.isArray(value)) return false;
  const seen = new Set();
  for (const item of value) {
    if (!isRecord(item)) return false;
    const id = idOf(item);
    if (id === null || seen.has(id)) return false;
    seen.add(id);
  }
  return true;
}

function compareIds(a, b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

function compareIdLists(a, b) {
  for (let index = 0; index < Math.min(a.length, b.length); index += 1) {
    const order = compareIds(a[index], b[index]);
    if (order) return order;
  }
  return a.length - b.length;
}

// The ids of one longest subsequence of `sequence` that keeps base order: the items that side
// did not move. Patience sorting, O(n log n).
function stableIds(sequence, baseIndex) {
  const items = [];
  for (const id of sequence) if (baseIndex.has(id)) items.push(id);
  const tails = [];
  const previous = new Array(items.length);
  for (let index = 0; index < items.length; index += 1) {
    const value = baseIndex.get(items[index]);
    let low = 0;
    let high = tails.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (baseIndex.get(items[tails[middle]]) < value) low = middle + 1;
      else high = middle;
    }
    previous[index] = low > 0 ? tails[low - 1] : -1;
    tails[low] = index;
  }
  const stable = new Set();
  for (let index = tails.length ? tails[tails.length - 1] : -1; index >= 0; index = previous[index])
    stable.add(items[index]);
  return stable;
}

// For each item of a side's sequence, the nearest unmoved item before it, or HEAD.
function anchorsIn(sequence, skeleton) {
  const anchors = new Map();
  let anchor = HEAD;
  for (const item of sequence) {
    if (skeleton.has(item)) anchor = item;
    else anchors.set(item, anchor);
  }
  return anchors;
}

// Orders the members of one container. `placer` says whose position each member takes: BASE
// (unmoved on both sides), LOCAL, REMOTE or BOTH (moved alike on both sides). Members placed
// by a side follow the nearest unmoved member they followed on that side, in that side's order.
function orderMembers(baseSeq, sequences, members, placer) {
  const skeleton = [];
  for (const id of baseSeq) if (members.has(id) && placer.get(id) === BASE) skeleton.push(id);
  const inSkeleton = new Set(skeleton);
  const groups = new Map();
  for (const side of SIDES) {
    let anchor = HEAD;
    let current = null;
    for (const id of sequences[side] || []) {
      if (inSkeleton.has(id)) {
        anchor = id;
        current = null;
        continue;
      }
      const placedBy = placer.get(id);
      if (!members.has(id) || (placedBy !== side && placedBy !== BOTH)) continue;
      if (!current) {
        current = [];
        if (!groups.has(anchor)) groups.set(anchor, []);
        groups.get(anchor).push(current);
      }
      current.push(id);
    }
  }
  const ordered = [];
  const emitted = new Set();
  const emitGroups = (anchor) => {
    const list = groups.get(anchor);
    if (!list) return;
    list.sort(compareIdLists);
    for (const group of list)
      for (const id of group)
        if (!emitted.has(id)) {
          emitted.add(id);
          ordered.push(id);
        }
  };
  emitGroups(HEAD);
  for (const id of skeleton) {
    emitted.add(id);
    ordered.push(id);
    emitGroups(id);
  }
  // A member no sequence placed (cannot happen with consistent input) is still never dropped.
  const rest = [...members].filter((id) => !emitted.has(id)).sort(compareIds);
  return ordered.concat(rest);
}

function sequenceOf(items) {
  return items.map(idOf);
}

class MergeRun {
  constructor(prefer) {
    this.prefer = prefer === REMOTE ? REMOTE : LOCAL;
    this.conflicts = [];
    this.kept = [];
  }

  conflict(where, path, local, remote) {
    this.conflicts.push({ ...where, path, local, remote });
    return this.prefer === REMOTE ? remote : local;
  }

  value(base, local, remote, where, path) {
    if (local === remote) return local;
    const localChanged = !sameContent(base, local);
    const remoteChanged = !sameContent(base, remote);
    if (!remoteChanged) return local;
    if (!localChanged) return remote;
    if (sameContent(local, remote)) return local;
    if (isRecord(local) && isRecord(remote) && (base === undefined || isRecord(base)))
      return this.record(base ?? {}, local, remote, where, path);
    if (isKeyedArray(local) && isKeyedArray(remote) && (base === undefined || isKeyedArray(base)))
      return this.keyedArray(base ?? [], local, remote, where, path);
    return this.conflict(where, path, local, remote);
  }

  record(base, local, remote, where, path) {
    const merged = {};
    const keys = new Set([...Object.keys(local), ...Object.keys(remote), ...Object.keys(base)]);
    for (const key of keys) {
      if (key === CARDS_MARK) {
        const marks = [local[key], remote[key]].filter((mark) => mark && mark !== UNTOUCHED);
        merged[key] = marks.length ? marks.join("+") : UNTOUCHED;
        continue;
      }
      const value = this.value(base[key], local[key], remote[key], where, [...path, key]);
      if (value !== undefined) setOwnField(merged, key, value);
    }
    return merged;
  }

  keyedArray(base, local, remote, where, path) {
    const byId = (items) => new Map(items.map((item) => [idOf(item), item]));
    const [baseItems, localItems, remoteItems] = [byId(base), byId(local), byId(remote)];
    const members = new Set();
    const values = new Map();
    for (const id of new Set([...baseItems.keys(), ...localItems.keys(), ...remoteItems.keys()])) {
      const item = this.member(baseItems.get(id), localItems.get(id), remoteItems.get(id), where, [...path, id]);
      if (item === undefined) continue;
      members.add(id);
      values.set(id, item);
    }
    const baseSeq = sequenceOf(base);
    const sequences = { [LOCAL]: sequenceOf(local), [REMOTE]: sequenceOf(remote) };
    const placer = this.placeInOne(baseSeq, sequences, members, where, path);
    return orderMembers(baseSeq, sequences, members, placer).map((id) => values.get(id));
  }

  // One record of a keyed array: deleted, kept, added or merged.
  member(base, local, remote, where, path) {
    if (base === undefined) {
      if (local === undefined) return remote;
      if (remote === undefined) return local;
      return this.value({}, local, remote, where, path);
    }
    if (local === undefined && remote === undefined) return undefined;
    if (local === undefined || remote === undefined) {
      const survivor = local ?? remote;
      if (sameContent(base, survivor)) return undefined;
      this.kept.push({ ...where, path, deletedOn: local === undefined ? LOCAL : REMOTE });
      return survivor;
    }
    return this.value(base, local, remote, where, path);
  }

  // Whose position each member of a single sequence takes (records of one array).
  placeInOne(baseSeq, sequences, members, where, path) {
    const baseIndex = new Map(baseSeq.map((id, index) => [id, index]));
    const stable = {
      [LOCAL]: stableIds(sequences[LOCAL], baseIndex),
      [REMOTE]: stableIds(sequences[REMOTE], baseIndex),
    };
    const present = { [LOCAL]: new Set(sequences[LOCAL]), [REMOTE]: new Set(sequences[REMOTE]) };
    const placer = new Map();
    for (const id of members) {
      const moved = SIDES.filter((side) => present[side].has(id) && !stable[side].has(id));
      placer.set(id, moved.length === 2 ? BOTH : moved.length === 1 ? moved[0] : BASE);
    }
    this.settleBothMoved(baseSeq, sequences, members, placer, where, path);
    return placer;
  }

  // A member moved on both sides: alike, it is placed once; to different places, that is a
  // conflict and the preferred side places it.
  settleBothMoved(baseSeq, sequences, members, placer, where, path) {
    const both = [...members].filter((id) => placer.get(id) === BOTH);
    if (!both.length) return;
    const skeleton = new Set(baseSeq.filter((id) => members.has(id) && placer.get(id) === BASE));
    const localAnchors = anchorsIn(sequences[LOCAL] || [], skeleton);
    const remoteAnchors = anchorsIn(sequences[REMOTE] || [], skeleton);
    for (const id of both) {
      const local = localAnchors.get(id) ?? null;
      const remote = remoteAnchors.get(id) ?? null;
      if (local === remote) continue;
      const [at, atPath] = typeof where === "function" ? where(id) : [where, [...path, id, "position"]];
      this.conflict(at, atPath, local, remote);
      placer.set(id, this.prefer);
    }
  }
}

// Where each card of a workspace sits: id → { card, key (board, collection, list), board id,
// list id }, plus each list's card ids in order. Cards without an id cannot be matched; they
// stay inside their list's record and merge with it.
function indexCards(workspace) {
  const cards = new Map();
  const lists = new Map();
  for (const board of Array.isArray(workspace?.boards) ? workspace.boards : []) {
    if (!isRecord(board)) continue;
    for (const { field } of CONTAINER_COLLECTIONS) {
      if (!Array.isArray(board[field])) continue;
      for (const container of board[field]) {
        if (!isRecord(container) || !isKeyedArray(container.cards)) continue;
        const key = listKey(board, field, container);
        const order = [];
        for (const card of container.cards) {
          const id = idOf(card);
          if (cards.has(id)) return null;
          cards.set(id, { card, key, boardId: idOf(board), listId: idOf(container) });
          order.push(id);
        }
        lists.set(key, order);
      }
    }
  }
  return { cards, lists };
}

function listKey(board, field, container) {
  return JSON.stringify([idOf(board), field, idOf(container)]);
}

// The workspace with each list's cards replaced by its mark.
function skeletonOf(workspace, marks) {
  const boards = (workspace.boards || []).map((board) => {
    if (!isRecord(board)) return board;
    const copy = { ...board };
    for (const { field } of CONTAINER_COLLECTIONS) {
      if (!Array.isArray(board[field])) continue;
      copy[field] = board[field].map((container) => {
        if (!isRecord(container) || !isKeyedArray(container.cards)) return container;
        const rest = { ...container };
        delete rest.cards;
        return { ...rest, [CARDS_MARK]: marks?.has(listKey(board, field, container)) ? marks.get("side") : UNTOUCHED };
      });
    }
    return copy;
  });
  return { ...workspace, boards };
}

// Merges `local` and `remote`, both grown from `base` (stored workspaces of one schema). With
// `prefer` ("local", the default, or "remote") deciding each conflict. Returns { workspace,
// conflicts, kept }: `conflicts` lists every field both sides changed differently, as { boardId,
// listId, cardId, path, local, remote }; `kept` lists records one side deleted and the other
// changed, which the result keeps. The result's active board is the local one.
export function mergeWorkspaces(base, local, remote, { prefer = LOCAL } = {}) {
  const run = new MergeRun(prefer);
  const indexes = { [BASE]: indexCards(base), [LOCAL]: indexCards(local), [REMOTE]: indexCards(remote) };
  if (!indexes[BASE] || !indexes[LOCAL] || !indexes[REMOTE]) throw new Error("A card id appears twice.");
  const cards = mergeCards(run, indexes);
  const skeletons = {
    [BASE]: skeletonOf(base, null),
    [LOCAL]: skeletonOf(local, cards.touched[LOCAL]),
    [REMOTE]: skeletonOf(remote, cards.touched[REMOTE]),
  };
  const merged = run.record(skeletons[BASE], skeletons[LOCAL], skeletons[REMOTE], {}, []);
  merged.activeBoardId = local.activeBoardId ?? null;
  fillCards(merged, cards, indexes, [local, remote]);
  return { workspace: merged, conflicts: run.conflicts, kept: run.kept };
}

function where(entry) {
  return { boardId: entry.boardId, listId: entry.listId, cardId: idOf(entry.card) };
}

// Every card's merged record and list, whose position it takes, and the lists each side
// touched (a card put in, taken out, moved or changed there).
function mergeCards(run, indexes) {
  const base = indexes[BASE].cards;
  const stable = { [LOCAL]: new Map(), [REMOTE]: new Map() };
  for (const side of SIDES)
    for (const [key, order] of indexes[side].lists) {
      const baseOrder = indexes[BASE].lists.get(key) || [];
      const baseIndex = new Map();
      for (let index = 0; index < baseOrder.length; index += 1) baseIndex.set(baseOrder[index], index);
      stable[side].set(key, stableIds(order, baseIndex));
    }
  const touched = { [LOCAL]: new Map([["side", LOCAL]]), [REMOTE]: new Map([["side", REMOTE]]) };
  const result = new Map();
  const localCards = indexes[LOCAL].cards;
  const remoteCards = indexes[REMOTE].cards;
  const stableIn = (side, entry, id) => stable[side].get(entry.key).has(id);
  const visit = (id, was, local, remote) => {
    // Most cards are the same on all three sides: taken as they are, without a merge.
    if (
      was &&
      local &&
      remote &&
      local.key === was.key &&
      remote.key === was.key &&
      stableIn(LOCAL, local, id) &&
      stableIn(REMOTE, remote, id) &&
      sameContent(was.card, local.card) &&
      sameContent(was.card, remote.card)
    ) {
      result.set(id, { card: local.card, key: was.key, placer: BASE, from: local });
      return;
    }
    const now = { [LOCAL]: local, [REMOTE]: remote };
    const change = {};
    const edited = {};
    for (const side of SIDES) {
      const entry = now[side];
      if (!entry) {
        change[side] = was ? "deleted" : "absent";
        if (was) touched[side].set(was.key, true);
        continue;
      }
      const moved = was && (entry.key !== was.key || !stableIn(side, entry, id));
      edited[side] = !was || !sameContent(was.card, entry.card);
      change[side] = !was ? "added" : moved ? "moved" : edited[side] ? "edited" : "same";
      if (change[side] !== "same") {
        touched[side].set(entry.key, true);
        if (was) touched[side].set(was.key, true);
      }
    }
    const merged = mergeOneCard(run, was, now, change, edited);
    if (merged) result.set(id, { ...merged, from: local ?? remote ?? was });
  };
  for (const [id, was] of base) visit(id, was, localCards.get(id), remoteCards.get(id));
  for (const [id, local] of localCards) if (!base.has(id)) visit(id, undefined, local, remoteCards.get(id));
  for (const [id, remote] of remoteCards)
    if (!base.has(id) && !localCards.has(id)) visit(id, undefined, undefined, remote);
  return { result, touched, run };
}

function mergeOneCard(run, was, now, change, edited) {
  const local = now[LOCAL];
  const remote = now[REMOTE];
  if (!was) {
    if (!local || !remote) {
      const entry = local ?? remote;
      return { card: entry.card, key: entry.key, placer: local ? LOCAL : REMOTE };
    }
    const card = run.value({}, local.card, remote.card, where(local), ["card"]);
    if (local.key === remote.key) return { card, key: local.key, placer: BOTH };
    run.conflict(where(local), ["place"], local.key, remote.key);
    return { card, key: now[run.prefer].key, placer: run.prefer };
  }
  if (!local && !remote) return null;
  if (!local || !remote) {
    const survivor = local ?? remote;
    const side = local ? LOCAL : REMOTE;
    if (change[side] === "same") return null;
    run.kept.push({ ...where(survivor), path: ["card"], deletedOn: local ? REMOTE : LOCAL });
    return { card: survivor.card, key: survivor.key, placer: change[side] === "moved" ? side : BASE };
  }
  const card = !edited[LOCAL]
    ? remote.card
    : !edited[REMOTE]
      ? local.card
      : run.value(was.card, local.card, remote.card, where(local), ["card"]);
  const relisted = SIDES.filter((side) => now[side].key !== was.key);
  const moved = SIDES.filter((side) => change[side] === "moved");
  if (relisted.length === 2 && local.key !== remote.key) {
    run.conflict(where(local), ["place"], local.key, remote.key);
    return { card, key: now[run.prefer].key, placer: run.prefer };
  }
  if (relisted.length === 2) return { card, key: local.key, placer: BOTH };
  if (relisted.length === 1) {
    const [side] = relisted;
    // The other side moved it within its list: two moves of one card.
    if (moved.length === 2) {
      run.conflict(where(local), ["place"], local.key, remote.key);
      return { card, key: now[run.prefer].key, placer: run.prefer };
    }
    return { card, key: now[side].key, placer: side };
  }
  return { card, key: was.key, placer: moved.length === 2 ? BOTH : moved.length === 1 ? moved[0] : BASE };
}

// Puts the merged cards into the merged lists. A list that no longer exists (both sides'
// changes took it away around a card that one side still holds) comes back from that side.
function fillCards(merged, cards, indexes, sides) {
  const byList = new Map();
  for (const [id, entry] of cards.result) {
    if (!byList.has(entry.key)) byList.set(entry.key, new Set());
    byList.get(entry.key).add(id);
  }
  const filled = new Set();
  const fill = (board, field, container) => {
    const key = listKey(board, field, container);
    delete container[CARDS_MARK];
    const members = byList.get(key) || new Set();
    const placer = new Map([...members].map((id) => [id, cards.result.get(id).placer]));
    const sequences = { [LOCAL]: indexes[LOCAL].lists.get(key), [REMOTE]: indexes[REMOTE].lists.get(key) };
    const baseSeq = indexes[BASE].lists.get(key) || [];
    settleCardPositions(cards, baseSeq, sequences, members, placer);
    container.cards = orderMembers(baseSeq, sequences, members, placer).map((id) => cards.result.get(id).card);
    filled.add(key);
  };
  for (const board of merged.boards || []) {
    if (!isRecord(board)) continue;
    for (const { field } of CONTAINER_COLLECTIONS)
      for (const container of Array.isArray(board[field]) ? board[field] : [])
        if (isRecord(container) && Object.hasOwn(container, CARDS_MARK)) fill(board, field, container);
  }
  for (const key of byList.keys()) {
    if (filled.has(key)) continue;
    const [boardId, field, listId] = JSON.parse(key);
    const source = sides.map((side) => findList(side, boardId, field, listId)).find(Boolean);
    let board = merged.boards.find((item) => isRecord(item) && idOf(item) === boardId);
    if (!board) {
      board = { ...source.board };
      for (const { field: other } of CONTAINER_COLLECTIONS) if (Array.isArray(board[other])) board[other] = [];
      merged.boards.push(board);
    }
    if (!Array.isArray(board[field])) board[field] = [];
    const container = { ...source.container, [CARDS_MARK]: UNTOUCHED };
    board[field].push(container);
    fill(board, field, container);
  }
}

function findList(workspace, boardId, field, listId) {
  const board = (workspace.boards || []).find((item) => isRecord(item) && idOf(item) === boardId);
  const container = Array.isArray(board?.[field])
    ? board[field].find((item) => isRecord(item) && idOf(item) === listId)
    : null;
  return container ? { board, container } : null;
}

// Cards moved within their list on both sides: alike, they are placed once; differently, that
// is a conflict of the card's place.
function settleCardPositions(cards, baseSeq, sequences, members, placer) {
  cards.run.settleBothMoved(baseSeq, sequences, members, placer, (id) => [where(cards.result.get(id).from), ["place"]]);
}
