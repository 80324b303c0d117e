import { test } from "node:test";
import assert from "node:assert/strict";
import { seededRandom } from "../../bench/lib/seeded-random.mjs";
import { MERGE_LOCAL as LOCAL, MERGE_REMOTE as REMOTE, mergeWorkspaces, sameContent } from "./workspace-merge.js";

const PAIRS = 2500;

function randomSource(seed) {
  const next = seededRandom(seed);
  const int = (limit) => Math.floor(next() * limit);
  const pick = (items) => items[int(items.length)];
  return { next, int, pick };
}

function makeBase(random) {
  let counter = 0;
  const card = () => {
    counter += 1;
    const made = { id: `card_${counter}`, title: `Card ${counter}` };
    if (random.next() < 0.4) made.labels = [random.pick(["bug", "ui", "docs"])];
    if (random.next() < 0.4)
      made.checklist = [
        { id: `check_${counter}_a`, text: "first", done: false },
        { id: `check_${counter}_b`, text: "second", done: random.next() < 0.5 },
      ];
    return made;
  };
  const list = (prefix) => {
    counter += 1;
    return { id: `${prefix}_${counter}`, title: `List ${counter}`, cards: Array.from({ length: random.int(6) }, card) };
  };
  const board = () => {
    counter += 1;
    return {
      id: `board_${counter}`,
      name: `Board ${counter}`,
      lists: Array.from({ length: 2 + random.int(3) }, () => list("list")),
      triage: [
        { id: "raw", title: "Raw Intake", cards: Array.from({ length: random.int(4) }, card) },
        { id: "clean", title: "Clean Bugs", cards: [] },
      ],
      releases: [{ id: `release_${counter}`, name: "1.0" }],
    };
  };
  const boards = Array.from({ length: 1 + random.int(3) }, board);
  return { schemaVersion: 11, boards, activeBoardId: boards[0].id };
}

function containersOf(workspace) {
  const found = [];
  for (const board of workspace.boards)
    for (const field of ["lists", "triage"]) for (const container of board[field]) found.push({ board, container });
  return found;
}

function cardsOf(workspace) {
  return containersOf(workspace).flatMap(({ container }) => container.cards.map((card) => ({ card, container })));
}

// One random edit of the kinds a user makes, with ids that cannot meet the other side's.
function edit(workspace, random, side, serial) {
  const cards = cardsOf(workspace);
  const containers = containersOf(workspace);
  const fresh = `${side}_${serial}`;
  const kind = random.pick([
    "title",
    "title",
    "labels",
    "check",
    "addCheck",
    "addCard",
    "deleteCard",
    "move",
    "move",
    "reorder",
    "renameList",
    "addList",
    "deleteList",
    "moveList",
    "renameBoard",
    "release",
    "addBoard",
    "deleteBoard",
  ]);
  const someCard = cards.length ? random.pick(cards) : null;
  const someContainer = random.pick(containers);
  switch (kind) {
    case "title":
      if (someCard) someCard.card.title = `${side} title ${serial}`;
      break;
    case "labels":
      if (someCard) someCard.card.labels = [`${side}-${serial}`];
      break;
    case "check":
      if (someCard?.card.checklist) someCard.card.checklist[random.int(2)].done = random.next() < 0.5;
      break;
    case "addCheck":
      if (someCard)
        someCard.card.checklist = [...(someCard.card.checklist || []), { id: `check_${fresh}`, text: side }];
      break;
    case "addCard":
      someContainer.container.cards.splice(random.int(someContainer.container.cards.length + 1), 0, {
        id: `card_${fresh}`,
        title: `New ${fresh}`,
      });
      break;
    case "deleteCard":
      if (someCard) someCard.container.cards.splice(someCard.container.cards.indexOf(someCard.card), 1);
      break;
    case "move":
    case "reorder": {
      if (!someCard) break;
      someCard.container.cards.splice(someCard.container.cards.indexOf(someCard.card), 1);
      const target = kind === "move" ? someContainer.container : someCard.container;
      target.cards.splice(random.int(target.cards.length + 1), 0, someCard.card);
      break;
    }
    case "renameList":
      someContainer.container.title = `${side} list ${serial}`;
      break;
    case "addList":
      someContainer.board.lists.splice(random.int(someContainer.board.lists.length + 1), 0, {
        id: `list_${fresh}`,
        title: `New list ${fresh}`,
        cards: [{ id: `card_${fresh}_in_list`, title: "inside" }],
      });
      break;
    case "deleteList":
      if (someContainer.board.lists.length > 1)
        someContainer.board.lists.splice(random.int(someContainer.board.lists.length), 1);
      break;
    case "moveList": {
      const lists = someContainer.board.lists;
      const [moved] = lists.splice(random.int(lists.length), 1);
      lists.splice(random.int(lists.length + 1), 0, moved);
      break;
    }
    case "renameBoard":
      someContainer.board.name = `${side} board ${serial}`;
      break;
    case "release":
      someContainer.board.releases.push({ id: `release_${fresh}`, name: `${side} ${serial}` });
      break;
    case "addBoard":
      workspace.boards.push({
        id: `board_${fresh}`,
        name: "Added",
        lists: [{ id: `list_${fresh}_b`, title: "Only", cards: [] }],
        triage: [],
        releases: [],
      });
      break;
    case "deleteBoard":
      if (workspace.boards.length > 1) workspace.boards.splice(random.int(workspace.boards.length), 1);
      break;
  }
}

function editedCopy(base, random, side) {
  const copy = structuredClone(base);
  const count = 1 + random.int(4);
  for (let serial = 0; serial < count; serial += 1) edit(copy, random, side, serial);
  return copy;
}

function cardIndex(workspace) {
  const index = new Map();
  for (const board of workspace.boards)
    for (const field of ["lists", "triage"])
      for (const container of board[field])
        for (const card of container.cards)
          index.set(card.id, {
            card,
            list: `${board.id}/${container.id}`,
            order: container.cards.map((item) => item.id),
          });
  return index;
}

function listIndex(workspace) {
  const index = new Map();
  for (const board of workspace.boards) for (const list of board.lists) index.set(list.id, list);
  return index;
}

function withoutActive(workspace) {
  return { ...workspace, activeBoardId: null };
}

function conflictOn(conflicts, cardId, field) {
  return conflicts.some((entry) => entry.cardId === cardId && (entry.path[0] === "place" || entry.path[1] === field));
}

// Everything one side did is in the result, unless the other side changed the same thing.
function assertNothingLost(seed, base, mine, theirs, result, conflicts) {
  const [baseCards, myCards, theirCards, merged] = [base, mine, theirs, result].map(cardIndex);
  for (const [id, entry] of myCards) {
    const was = baseCards.get(id);
    const other = theirCards.get(id);
    if (was && sameContent(was.card, entry.card) && was.list === entry.list) continue;
    const now = merged.get(id);
    assert.ok(now, `seed ${seed}: card ${id} changed on one side is in the result`);
    for (const field of new Set([...Object.keys(entry.card), ...Object.keys(was?.card || {})])) {
      const changedHere = !sameContent(was?.card[field], entry.card[field]);
      const changedThere = other && !sameContent(was?.card[field], other.card[field]);
      if (changedHere && !changedThere)
        assert.ok(sameContent(now.card[field], entry.card[field]), `seed ${seed}: ${id}.${field} kept`);
      if (changedHere && changedThere && !sameContent(entry.card[field], other.card[field]) && !isMergeable(field))
        assert.ok(conflictOn(conflicts, id, field), `seed ${seed}: ${id}.${field} changed on both is a conflict`);
    }
    const relistedHere = was && was.list !== entry.list;
    const relistedThere = was && other && was.list !== other.list;
    if (relistedHere && !relistedThere && !conflictOn(conflicts, id, "place"))
      assert.equal(now.list, entry.list, `seed ${seed}: ${id} moved`);
  }
  for (const [id, was] of baseCards) {
    if (myCards.has(id)) continue;
    const other = theirCards.get(id);
    const changed = other && (!sameContent(other.card, was.card) || other.list !== was.list);
    const untouched = !other || (!changed && sameContent(other.order, was.order));
    // A card whose neighbours alone moved there is judged by the merge's own idea of a move.
    if (untouched) assert.ok(!merged.has(id), `seed ${seed}: card ${id} deleted on one side stays deleted`);
    else if (changed) assert.ok(merged.has(id), `seed ${seed}: card ${id} deleted here but changed there is kept`);
  }
  const [baseLists, myLists, mergedLists] = [base, mine, result].map(listIndex);
  const theirLists = listIndex(theirs);
  for (const [id, list] of myLists) {
    const was = baseLists.get(id);
    if (was && was.title === list.title) continue;
    const other = theirLists.get(id);
    if (was && other && other.title !== was.title) continue;
    assert.equal(mergedLists.get(id)?.title, list.title, `seed ${seed}: list ${id} title kept`);
  }
}

function isMergeable(field) {
  return field === "checklist";
}

test("merging two sides' random edits loses none and does not depend on which side merges", () => {
  let clean = 0;
  for (let seed = 1; seed <= PAIRS; seed += 1) {
    const random = randomSource(seed);
    const base = makeBase(random);
    const local = editedCopy(base, random, "L");
    const remote = editedCopy(base, random, "R");
    const one = mergeWorkspaces(base, local, remote);
    const other = mergeWorkspaces(base, remote, local);
    assertNothingLost(seed, base, local, remote, one.workspace, one.conflicts);
    assertNothingLost(seed, base, remote, local, one.workspace, one.conflicts);
    if (one.conflicts.length === 0) {
      clean += 1;
      assert.equal(other.conflicts.length, 0, `seed ${seed}: conflicts are symmetric`);
      assert.ok(
        sameContent(withoutActive(one.workspace), withoutActive(other.workspace)),
        `seed ${seed}: same result whichever side merges first`,
      );
    }
  }
  // Most pairs touch different records; the check above must have had real work to do.
  assert.ok(clean > PAIRS / 2);
});

test("one side's edits alone come through exactly, order included", () => {
  for (let seed = 1; seed <= 400; seed += 1) {
    const random = randomSource(seed * 7919);
    const base = makeBase(random);
    const changed = editedCopy(base, random, "L");
    for (const [local, remote] of [
      [changed, base],
      [base, changed],
    ]) {
      const { workspace, conflicts } = mergeWorkspaces(base, local, remote);
      assert.deepEqual(conflicts, []);
      assert.ok(sameContent(withoutActive(workspace), withoutActive(changed)), `seed ${seed}`);
    }
  }
});

function smallBase() {
  return {
    schemaVersion: 11,
    activeBoardId: "b",
    boards: [
      {
        id: "b",
        name: "Board",
        lists: [
          {
            id: "todo",
            title: "To do",
            cards: [
              { id: "a", title: "A", description: "first" },
              { id: "c", title: "C" },
              { id: "d", title: "D" },
            ],
          },
          { id: "done", title: "Done", cards: [] },
        ],
      },
    ],
  };
}

test("conflicts: only the same field changed on both sides, settled by the preferred side", () => {
  const base = smallBase();
  const local = structuredClone(base);
  const remote = structuredClone(base);
  local.boards[0].lists[0].cards[0].title = "A on this device";
  remote.boards[0].lists[0].cards[0].title = "A in the cloud";
  remote.boards[0].lists[0].cards[0].description = "changed in the cloud";
  local.boards[0].lists[0].cards[1].title = "C here";
  const kept = mergeWorkspaces(base, local, remote);
  assert.deepEqual(
    kept.conflicts.map(({ cardId, path, local: mine, remote: theirs }) => ({ cardId, path, mine, theirs })),
    [{ cardId: "a", path: ["card", "title"], mine: "A on this device", theirs: "A in the cloud" }],
  );
  const [cardA, cardC] = kept.workspace.boards[0].lists[0].cards;
  assert.equal(cardA.title, "A on this device");
  assert.equal(cardA.description, "changed in the cloud");
  assert.equal(cardC.title, "C here");
  const cloudWins = mergeWorkspaces(base, local, remote, { prefer: REMOTE });
  assert.equal(cloudWins.workspace.boards[0].lists[0].cards[0].title, "A in the cloud");
  assert.equal(cloudWins.workspace.boards[0].lists[0].cards[1].title, "C here");
});

test("a card deleted on one side and changed on the other is kept and listed", () => {
  for (const deletedOn of [LOCAL, REMOTE]) {
    const base = smallBase();
    const deleting = structuredClone(base);
    const editing = structuredClone(base);
    deleting.boards[0].lists[0].cards.splice(1, 1);
    editing.boards[0].lists[0].cards[1].title = "C, edited";
    const [local, remote] = deletedOn === LOCAL ? [deleting, editing] : [editing, deleting];
    const { workspace, kept, conflicts } = mergeWorkspaces(base, local, remote);
    assert.deepEqual(conflicts, []);
    assert.deepEqual(
      workspace.boards[0].lists[0].cards.map((card) => card.title),
      ["A", "C, edited", "D"],
    );
    assert.deepEqual(
      kept.map((entry) => [entry.cardId, entry.deletedOn]),
      [["c", deletedOn]],
    );
  }
});

test("a list deleted on one side stays when the other side put a card in it", () => {
  const base = smallBase();
  const local = structuredClone(base);
  const remote = structuredClone(base);
  local.boards[0].lists.splice(1, 1);
  const [moved] = remote.boards[0].lists[0].cards.splice(2, 1);
  remote.boards[0].lists[1].cards.push(moved);
  const { workspace, conflicts } = mergeWorkspaces(base, local, remote);
  assert.deepEqual(conflicts, []);
  assert.deepEqual(
    workspace.boards[0].lists.map((list) => [list.id, list.cards.map((card) => card.id)]),
    [
      ["todo", ["a", "c"]],
      ["done", ["d"]],
    ],
  );
});

test("moves: different cards moved on each side both land; one card moved two ways is a conflict", () => {
  const base = smallBase();
  const local = structuredClone(base);
  const remote = structuredClone(base);
  // This device moves D to the top; the cloud moves A to Done.
  local.boards[0].lists[0].cards.unshift(local.boards[0].lists[0].cards.pop());
  remote.boards[0].lists[1].cards.push(remote.boards[0].lists[0].cards.shift());
  const merged = mergeWorkspaces(base, local, remote);
  assert.deepEqual(merged.conflicts, []);
  assert.deepEqual(
    merged.workspace.boards[0].lists.map((list) => list.cards.map((card) => card.id)),
    [["d", "c"], ["a"]],
  );
  const both = structuredClone(base);
  both.boards[0].lists[0].cards.push(both.boards[0].lists[0].cards.shift());
  const clash = mergeWorkspaces(base, both, remote);
  assert.deepEqual(
    clash.conflicts.map((entry) => [entry.cardId, entry.path]),
    [["a", ["place"]]],
  );
  assert.deepEqual(
    clash.workspace.boards[0].lists.map((list) => list.cards.map((card) => card.id)),
    [["c", "d", "a"], []],
  );
});

test("content comparison ignores field order only", () => {
  assert.equal(sameContent({ a: 1, b: [1, { c: 2, d: 3 }] }, { b: [1, { d: 3, c: 2 }], a: 1 }), true);
  assert.equal(sameContent({ a: 1, b: [1, 2] }, { a: 1, b: [2, 1] }), false);
  assert.equal(sameContent({ a: 1 }, { a: 1, b: null }), false);
  assert.equal(sameContent({ a: "1" }, { a: 1 }), false);
});
