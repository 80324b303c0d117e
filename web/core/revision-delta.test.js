import { test } from "node:test";
import assert from "node:assert/strict";
import { applyRevisionDelta, createRevisionDelta } from "./revision-delta.js";
import { seededRandom } from "../../bench/lib/seeded-random.mjs";

// Small seeded generator so a failing case can be replayed from the seed in the message.
function randomSource(seed) {
  const next = seededRandom(seed);
  const int = (limit) => Math.floor(next() * limit);
  const pick = (items) => items[int(items.length)];
  return { next, int, pick };
}

const COLLECTIONS = ["lists", "triage", "suggestions"];

function makeBoard(random) {
  let counter = 0;
  const newCard = () => {
    counter += 1;
    const card = { id: `card_${counter}`, title: `Card ${counter}` };
    if (random.next() < 0.5) card.label = random.pick(["blue", "red", "green"]);
    if (random.next() < 0.3) card.checklist = [{ id: `check_${counter}`, text: "step", done: random.next() < 0.5 }];
    return card;
  };
  const newContainer = (prefix) => {
    counter += 1;
    const cards = Array.from({ length: random.int(5) }, newCard);
    return random.next() < 0.5
      ? { id: `${prefix}_${counter}`, name: `C${counter}`, cards }
      : { id: `${prefix}_${counter}`, name: `C${counter}`, accent: "blue", cards, showOnMainBoard: false };
  };
  const board = {
    id: "board_1",
    name: "Board",
    theme: "foundry",
    releases: [{ id: "release_1", version: "1.0.0", status: "draft" }],
    activeReleaseId: "release_1",
    lists: Array.from({ length: 1 + random.int(3) }, () => newContainer("list")),
    triage: Array.from({ length: 1 + random.int(3) }, () => newContainer("stage")),
    suggestions: Array.from({ length: random.int(3) }, () => newContainer("stage")),
  };
  return { board, newCard, newContainer };
}

function anyContainer(board, random) {
  const containers = COLLECTIONS.flatMap((field) => board[field]);
  return containers.length ? random.pick(containers) : null;
}

function anyCardPlace(board, random) {
  const places = COLLECTIONS.flatMap((field) =>
    board[field].flatMap((container) => container.cards.map((card, index) => ({ container, card, index }))),
  );
  return places.length ? random.pick(places) : null;
}

const EDITS = [
  function editCardField(board, random) {
    const place = anyCardPlace(board, random);
    if (!place) return;
    const field = random.pick(["title", "description", "label", "priority", "checklist"]);
    if (random.next() < 0.25) delete place.card[field];
    else
      place.card[field] =
        field === "checklist" ? [{ id: "check_x", text: `${random.next()}`, done: true }] : `v${random.int(9)}`;
  },
  function addCard(board, random, tools) {
    const container = anyContainer(board, random);
    if (container) container.cards.splice(random.int(container.cards.length + 1), 0, tools.newCard());
  },
  function removeCard(board, random) {
    const place = anyCardPlace(board, random);
    if (place) place.container.cards.splice(place.index, 1);
  },
  function moveCard(board, random) {
    const place = anyCardPlace(board, random);
    if (!place) return;
    place.container.cards.splice(place.index, 1);
    const target = anyContainer(board, random);
    target.cards.splice(random.int(target.cards.length + 1), 0, place.card);
  },
  function addContainer(board, random, tools) {
    const field = random.pick(COLLECTIONS);
    board[field].splice(random.int(board[field].length + 1), 0, tools.newContainer(field));
  },
  function removeContainer(board, random) {
    const field = random.pick(COLLECTIONS);
    if (board[field].length) board[field].splice(random.int(board[field].length), 1);
  },
  function moveContainerToOtherCollection(board, random) {
    const from = random.pick(COLLECTIONS);
    const to = random.pick(COLLECTIONS);
    if (!board[from].length || from === to) return;
    const [container] = board[from].splice(random.int(board[from].length), 1);
    board[to].push(container);
  },
  function reorderContainers(board, random) {
    const field = random.pick(COLLECTIONS);
    board[field].reverse();
    if (random.next() < 0.5) board[field].push(...board[field].splice(0, 1));
  },
  function editContainer(board, random) {
    const container = anyContainer(board, random);
    if (!container) return;
    const choice = random.int(3);
    if (choice === 0) container.name = `Renamed ${random.int(99)}`;
    else if (choice === 1) delete container.accent;
    else container.showOnMainBoard = random.next() < 0.5;
  },
  function editMeta(board, random) {
    const choice = random.int(4);
    if (choice === 0) board.name = `Board ${random.int(99)}`;
    else if (choice === 1) board.releases.push({ id: `release_${random.int(1e6)}`, version: "1.1.0", status: "draft" });
    else if (choice === 2) delete board.activeReleaseId;
    else board.compactMode = random.next() < 0.5;
  },
  // Field order is part of the JSON text: a field removed and set again moves to the end.
  function moveFieldToEnd(board, random) {
    const container = anyContainer(board, random);
    const target = container && random.next() < 0.6 ? container : board;
    const fields = Object.keys(target).filter((field) => field !== "id");
    const field = random.pick(fields);
    const value = target[field];
    delete target[field];
    target[field] = value;
  },
  // Repeated ids are invalid but do occur; each copy keeps its own content.
  function copyCardUnderSameId(board, random) {
    const place = anyCardPlace(board, random);
    const target = anyContainer(board, random);
    if (!place || !target) return;
    const copy = { ...structuredClone(place.card), title: `Copy ${random.int(99)}` };
    target.cards.splice(random.int(target.cards.length + 1), 0, copy);
  },
];

// Fingerprints are taken over JSON text, so a rebuilt snapshot must give the same text, field
// order included. Each seed chains its edits: every delta is applied to the state rebuilt from
// the previous ones, as materialising a revision does.
test("a chain of deltas rebuilds every snapshot as the same JSON text, over random edits", () => {
  for (let seed = 1; seed <= 300; seed += 1) {
    const random = randomSource(seed);
    const tools = makeBoard(random);
    let rebuilt = structuredClone(tools.board);
    let current = tools.board;
    const steps = 1 + random.int(4);
    for (let step = 0; step < steps; step += 1) {
      const before = current;
      const beforeText = JSON.stringify(before);
      const after = structuredClone(before);
      const editCount = 1 + random.int(4);
      for (let edit = 0; edit < editCount; edit += 1) random.pick(EDITS)(after, random, tools);

      const delta = createRevisionDelta(before, after);
      assert.equal(JSON.stringify(before), beforeText, `seed ${seed}: the older snapshot is not changed`);
      const rebuiltText = JSON.stringify(rebuilt);
      const next = applyRevisionDelta(rebuilt, JSON.parse(JSON.stringify(delta)));
      assert.equal(JSON.stringify(rebuilt), rebuiltText, `seed ${seed}: applying does not change the base`);
      assert.equal(JSON.stringify(next), JSON.stringify(after), `seed ${seed}, step ${step}`);
      rebuilt = next;
      current = after;
    }
  }
});

function largeBoard(cardCount) {
  const lists = Array.from({ length: 10 }, (_, listIndex) => ({
    id: `list_${listIndex}`,
    name: `List ${listIndex}`,
    cards: [],
  }));
  for (let index = 0; index < cardCount; index += 1) {
    lists[index % lists.length].cards.push({
      id: `card_${index.toString(16).padStart(8, "0")}-4b1c-9d2e-3f4a5b6c7d8e`,
      title: `Card number ${index} with a typical title`,
      createdAt: "2026-01-01T10:00:00.000Z",
      targetReleaseId: "release_1",
      description: index % 3 ? "" : "Steps and notes written by the reporter about this card.",
    });
  }
  return {
    id: "board_1",
    name: "Big",
    releases: [{ id: "release_1", version: "1.0.0", status: "draft" }],
    lists,
    triage: [{ id: "raw", name: "Raw Intake", accent: "blue", cards: [], showOnMainBoard: false }],
    suggestions: [],
  };
}

test("a one-card edit on a 5,000-card board gives a delta of one card, well under 2 KB", () => {
  const before = largeBoard(5000);
  const after = structuredClone(before);
  after.lists[4].cards[123].title = "Edited title";
  const delta = createRevisionDelta(before, after);
  assert.deepEqual(
    delta.cards.upsert.map((entry) => [entry.id, entry.location]),
    [[after.lists[4].cards[123].id, "list:list_4"]],
  );
  assert.deepEqual([delta.cards.order, delta.containers.upsert, delta.meta.set], [{}, [], {}]);
  assert.ok(JSON.stringify(delta).length < 2048, `${JSON.stringify(delta).length} bytes`);
  assert.equal(JSON.stringify(applyRevisionDelta(before, delta)), JSON.stringify(after));
});

test("identical snapshots give an empty delta, and a delta shares nothing with the snapshot", () => {
  const before = largeBoard(30);
  assert.deepEqual(createRevisionDelta(before, structuredClone(before)), {
    meta: { set: {}, unset: [] },
    containers: { upsert: [], remove: [], order: {} },
    cards: { upsert: [], remove: [], order: {} },
  });
  const after = structuredClone(before);
  after.lists[0].cards[0].title = "x";
  after.releases[0].version = "2.0.0";
  const delta = createRevisionDelta(before, after);
  after.lists[0].cards[0].title = "changed later";
  after.releases[0].version = "changed later";
  assert.equal(delta.cards.upsert[0].card.title, "x");
  assert.equal(delta.meta.set.releases[0].version, "2.0.0");
});

test("malformed snapshots and deltas are passed over without failing", () => {
  const base = largeBoard(3);
  const junkDeltas = [
    undefined,
    null,
    "delta",
    { meta: 5, containers: { upsert: [null, { key: "x" }, { key: "nope:1", data: {} }], remove: "a" } },
    { cards: { upsert: [null, { id: "c" }], remove: null, order: { "list:list_0": "not a list" } } },
    { containers: { order: { list: ["list:missing", "list:list_1"] } } },
  ];
  for (const delta of junkDeltas) assert.doesNotThrow(() => applyRevisionDelta(base, delta));
  const reordered = applyRevisionDelta(base, junkDeltas[5]);
  assert.deepEqual(
    reordered.lists.map((list) => list.id),
    ["list_1"],
  );
  const weird = { name: "w", lists: [null, { id: "l", cards: [null, 3, { id: "c", title: "t" }] }], triage: "x" };
  const delta = createRevisionDelta(null, weird);
  assert.deepEqual(applyRevisionDelta(null, delta).lists, [{ id: "l", cards: [{ id: "c", title: "t" }] }]);
  assert.deepEqual(applyRevisionDelta("base", delta).triage, []);
});

// A repeated card id: building and applying must pick the same copy for each place, so an
// unrelated edit never lets one copy take the other's content.
test("cards sharing an id keep their own content and places through a delta", () => {
  const twinBoard = () => ({
    id: "board_1",
    name: "Twins",
    lists: [{ id: "a", name: "A", cards: [{ id: "card_twin", title: "First copy" }] }],
    triage: [{ id: "raw", name: "Raw", cards: [{ id: "card_twin", title: "Second copy", priority: "p1" }] }],
    suggestions: [],
  });
  const edits = {
    "board renamed": (board) => {
      board.name = "Renamed";
    },
    "second copy edited": (board) => {
      board.triage[0].cards[0].title = "Second copy, edited";
    },
    "first copy removed": (board) => {
      board.lists[0].cards = [];
    },
    "second copy moved before the first": (board) => {
      board.lists[0].cards.unshift(board.triage[0].cards.pop());
    },
    "a third copy added": (board) => {
      board.triage[0].cards.push({ id: "card_twin", title: "Third copy" });
    },
  };
  for (const [name, edit] of Object.entries(edits)) {
    const before = twinBoard();
    const after = twinBoard();
    edit(after);
    const rebuilt = applyRevisionDelta(before, createRevisionDelta(before, after));
    assert.equal(JSON.stringify(rebuilt), JSON.stringify(after), name);
    const places = [...rebuilt.lists, ...rebuilt.triage].flatMap((container) => container.cards);
    assert.equal(new Set(places).size, places.length, `${name}: no two places share one object`);
  }
});

test("a container upsert sets the fields it carries and leaves the others as they are", () => {
  const base = {
    lists: [{ id: "list_1", name: "Old", note: "kept", cards: [{ id: "card_1", title: "Stays" }] }],
    triage: [],
    suggestions: [],
  };
  const delta = { containers: { upsert: [{ key: "list:list_1", type: "list", id: "list_1", data: { name: "New" } }] } };
  assert.equal(
    JSON.stringify(applyRevisionDelta(base, delta).lists),
    '[{"id":"list_1","name":"New","note":"kept","cards":[{"id":"card_1","title":"Stays"}]}]',
  );
  const removed = { containers: { upsert: [{ ...delta.containers.upsert[0], unset: ["note"] }] } };
  assert.deepEqual(Object.keys(applyRevisionDelta(base, removed).lists[0]), ["id", "name", "cards"]);
});
