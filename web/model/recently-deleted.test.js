import { test } from "node:test";
import assert from "node:assert/strict";
import {
  RECENTLY_DELETED_MS,
  deletedCardRecord,
  deletedListRecord,
  entriesToDrop,
  restoreDeletedItem,
  sortDeletedEntries,
} from "./recently-deleted.js";

const NOW = Date.parse("2027-01-31T12:00:00.000Z");
const at = (msAgo) => new Date(NOW - msAgo).toISOString();
const entry = (key, msAgo, cardCount = 1) => ({ key, deletedAt: at(msAgo), cardCount });
const keys = (entries) => entries.map((item) => item.key).sort();

test("entries expire after 30 days and the oldest give way once the cards exceed the limit", () => {
  const cases = [
    {
      name: "exactly 30 days is kept, a millisecond more is not, an unreadable time has expired",
      entries: [
        entry("edge", RECENTLY_DELETED_MS),
        entry("old", RECENTLY_DELETED_MS + 1),
        { key: "bad", cardCount: 1 },
      ],
      limit: 10,
      dropped: ["bad", "old"],
    },
    {
      name: "a deleted list counts its cards, so the older entries go first",
      entries: [entry("list", 1000, 4), entry("mid", 2000), entry("oldest", 3000)],
      limit: 5,
      dropped: ["oldest"],
    },
    {
      name: "once one does not fit, nothing older is kept even if it would",
      entries: [entry("new", 1000, 3), entry("big", 2000, 3), entry("small", 3000)],
      limit: 4,
      dropped: ["big", "small"],
    },
    {
      name: "an entry heavier than the limit on its own goes alone",
      entries: [entry("huge", 1000, 11), entry("a", 2000), entry("b", 3000)],
      limit: 10,
      dropped: ["huge"],
    },
    {
      name: "an empty list still takes one place",
      entries: [entry("empty", 1000, 0), entry("card", 2000)],
      limit: 1,
      dropped: ["card"],
    },
  ];
  for (const { name, entries, limit, dropped } of cases) {
    assert.deepEqual(keys(entriesToDrop(entries, NOW, limit)), dropped, name);
  }
});

function board() {
  return {
    id: "board_a",
    name: "Alpha",
    lists: [
      {
        id: "list_todo",
        name: "Todo",
        cards: [
          { id: "card_1", title: "One" },
          { id: "card_2", title: "Two" },
        ],
      },
      { id: "list_done", name: "Done", cards: [] },
    ],
    triage: [],
    suggestions: [],
  };
}

// Deletes the card the way the page does: the record first, then the card leaves its list.
function deleteCard(target, listIndex, cardIndex, type = "list") {
  const container = (type === "list" ? target.lists : target.triage)[listIndex];
  const card = container.cards[cardIndex];
  const record = deletedCardRecord({ board: target, container, type, card, position: cardIndex }, new Date(NOW));
  container.cards.splice(cardIndex, 1);
  return record;
}

test("a restored card goes back to its place, or to the first list or stage when its container is gone", () => {
  const home = board();
  const { entry, payload } = deleteCard(home, 0, 0);
  assert.equal(entry.containerName, "Todo");
  assert.deepEqual(payload.card, { id: "card_1", title: "One" }, "kept in the compacted stored form");
  const back = restoreDeletedItem(home, entry, payload);
  assert.equal(back.movedElsewhere, false);
  assert.deepEqual(
    home.lists[0].cards.map((card) => card.id),
    ["card_1", "card_2"],
  );
  assert.equal(home.lists[0].cards[0].changeType, "ignore", "hydrated again on the way back");

  const listGone = board();
  const second = deleteCard(listGone, 0, 1);
  listGone.lists.shift();
  const moved = restoreDeletedItem(listGone, second.entry, second.payload);
  assert.equal(moved.container.id, "list_done");
  assert.equal(moved.movedElsewhere, true);

  const noLists = board();
  const third = deleteCard(noLists, 0, 0);
  noLists.lists = [];
  assert.equal(restoreDeletedItem(noLists, third.entry, third.payload).container.id, "raw", "Raw Intake");

  const stage = board();
  stage.triage = [{ id: "custom_hot", name: "Hot", custom: true, cards: [{ id: "triage_1", title: "Crash" }] }];
  const report = deleteCard(stage, 0, 0, "triage");
  stage.triage = stage.triage.filter((container) => container.id !== "custom_hot");
  assert.equal(restoreDeletedItem(stage, report.entry, report.payload).container.id, "raw");

  // After an Undo the card is back already: no second copy.
  const undone = board();
  const again = deleteCard(undone, 0, 0);
  undone.lists[0].cards.unshift({ id: "card_1", title: "One" });
  assert.equal(restoreDeletedItem(undone, again.entry, again.payload).cards, 0);
  assert.equal(undone.lists[0].cards.length, 2);
});

test("a restored list comes back at its place with its cards, leaving out cards already on the board", () => {
  const target = board();
  const list = target.lists[0];
  const { entry, payload } = deletedListRecord({ board: target, type: "list", list, position: 0 }, new Date(NOW));
  assert.equal(entry.cardCount, 2);
  target.lists.splice(0, 1);
  target.lists[0].cards.push({ id: "card_2", title: "Two" });
  const back = restoreDeletedItem(target, entry, payload);
  assert.equal(back.cards, 1);
  assert.deepEqual(
    target.lists.map((item) => item.id),
    ["list_todo", "list_done"],
  );
  assert.deepEqual(
    target.lists[0].cards.map((card) => card.id),
    ["card_1"],
  );
});

test("the list shows each item once, newest first, and leaves out what is on its board again", () => {
  const boards = [board()];
  const entries = [
    { key: "board_a:card:card_gone", deletedAt: at(3000) },
    { key: "board_a:card:card_1", deletedAt: at(1000) },
    { key: "board_a:card:card_gone", deletedAt: at(2000), source: "cloud" },
    { key: "board_a:list:list_old", deletedAt: at(500) },
    { key: "board_a:list:list_todo", deletedAt: at(400) },
  ];
  const { shown, restored } = sortDeletedEntries(entries, boards);
  assert.deepEqual(
    shown.map((item) => [item.key, item.source]),
    [
      ["board_a:list:list_old", undefined],
      ["board_a:card:card_gone", "cloud"],
    ],
  );
  assert.deepEqual(keys(restored), ["board_a:card:card_1", "board_a:list:list_todo"]);
});
