import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { ensureBoardTriage } from "./normalize.js";
import {
  applyMoveCategory,
  dropBeforeIndex,
  moveCardData,
  moveListData,
  needsChangelogCategory,
  requestedIndex,
} from "./moves.js";

const card = (id, extra = {}) => ({ id, title: id, ...extra });

function boardWith(lists, triageCards = {}) {
  const board = {
    id: "board_m",
    name: "Moves",
    lists: lists.map(([id, name, cards]) => ({ id, name, cards: cards.map((cardId) => card(cardId)) })),
    triage: [],
    suggestions: [],
  };
  ensureBoardTriage(board);
  for (const [stageId, cards] of Object.entries(triageCards)) {
    board.triage.find((stage) => stage.id === stageId).cards.push(...cards);
  }
  return board;
}

const ids = (container) => container.cards.map((entry) => entry.id);

describe("drop point", () => {
  // Three tiles of 40 px from 0 with 8 px gaps: middles at 20, 68 and 116.
  const boxes = [
    { top: 0, height: 40 },
    { top: 48, height: 40 },
    { top: 96, height: 40 },
  ];
  for (const [pointer, expected] of [
    [-5, 0],
    [19, 0],
    [20, 1], // on a middle: that tile is not below the pointer, the next one is
    [70, 2],
    [116, -1],
    [400, -1],
  ]) {
    test(`a pointer at ${pointer} goes before tile ${expected}`, () => {
      assert.equal(dropBeforeIndex(boxes, pointer), expected);
    });
  }

  test("the requested index counts every card of the container, hidden ones included", () => {
    const container = { cards: [card("a"), card("hidden"), card("b")] };
    assert.equal(requestedIndex(container, "b"), 2);
    assert.equal(requestedIndex(container, null), 3);
    assert.equal(requestedIndex(container, "gone"), 3);
  });
});

describe("moving a card", () => {
  test("inside one list: down lands above the named card, up lands at the index", () => {
    const cases = [
      // first of three dropped before the third: second, first, third
      ["a", 2, ["b", "a", "c"]],
      ["a", 3, ["b", "c", "a"]],
      ["c", 0, ["c", "a", "b"]],
      ["b", 1, ["a", "b", "c"]],
      ["b", 99, ["a", "c", "b"]],
      ["b", -4, ["b", "a", "c"]],
    ];
    for (const [cardId, index, order] of cases) {
      const board = boardWith([["list_a", "Todo", ["a", "b", "c"]]]);
      const result = moveCardData(board, cardId, "list_a", index);
      assert.deepEqual(ids(board.lists[0]), order, `${cardId} to ${index}`);
      assert.equal(
        result.card.activity.some((entry) => entry.text.startsWith("Moved")),
        false,
        "a reorder logs nothing",
      );
    }
  });

  test("between lists: inserted at the index, logged with both names; an empty list takes it", () => {
    const board = boardWith([
      ["list_a", "Todo", ["a", "b"]],
      ["list_b", "Doing", ["x", "y"]],
      ["list_c", "Empty", []],
    ]);
    moveCardData(board, "a", "list_b", 1);
    assert.deepEqual(ids(board.lists[1]), ["x", "a", "y"]);
    assert.deepEqual(
      board.lists[1].cards[1].activity.map((entry) => entry.text),
      ["Moved from Todo to Doing"],
    );
    moveCardData(board, "b", "list_c", 0);
    assert.deepEqual(ids(board.lists[2]), ["b"]);
  });

  test("a vanished card or target moves nothing", () => {
    const board = boardWith([["list_a", "Todo", ["a"]]]);
    assert.equal(moveCardData(board, "gone", "list_a", 0), null);
    assert.equal(moveCardData(board, "a", "list_deleted", 0), null);
    assert.deepEqual(ids(board.lists[0]), ["a"]);
  });

  test("resolving settles the cards marked as its duplicates, once each, into Duplicate / Noise", () => {
    const duplicate = (id) => card(id, { linkedCards: [{ cardId: "main", type: "duplicate_of" }] });
    const board = boardWith([["list_a", "Todo", []]], {
      raw: [card("main"), duplicate("d1")],
      noise: [duplicate("d2")],
      review: [card("related", { linkedCards: [{ cardId: "main", type: "related" }] })],
    });
    board.lists[0].cards.push(duplicate("d3"));
    const result = moveCardData(board, "main", "resolved", 0);
    assert.deepEqual(result.settled.map((entry) => entry.id).sort(), ["d1", "d2", "d3"]);
    const noise = board.triage.find((stage) => stage.id === "noise");
    assert.deepEqual(ids(noise).sort(), ["d1", "d2", "d3"]);
    for (const settled of result.settled) {
      const closing = settled.activity.filter((entry) => entry.text === "Closed as duplicate after main was resolved");
      assert.equal(closing.length, 1, settled.id);
    }
    assert.deepEqual(ids(board.triage.find((stage) => stage.id === "review")), ["related"]);

    const again = moveCardData(board, "main", "resolved", 0);
    assert.deepEqual(again.settled, [], "a reorder inside Resolved settles nothing again");
  });
});

describe("changelog category gate", () => {
  const board = boardWith([
    ["list_a", "Todo", ["a"]],
    ["list_done", " completed ", []],
    ["list_work", "Completed work", []],
  ]);
  const resolved = board.triage.find((stage) => stage.id === "resolved");
  const implemented = board.suggestions.find((stage) => stage.id === "implemented");
  const todo = board.lists[0];
  const cases = [
    ["ignored card into a completed list", "ignore", todo, board.lists[1], true, true],
    ["into Resolved", "ignore", todo, resolved, true, true],
    ["into Implemented", "ignore", todo, implemented, true, true],
    ["a list merely named like one", "ignore", todo, board.lists[2], true, false],
    ["a card that has a category", "fixed", todo, resolved, true, false],
    ["a reorder inside Resolved", "ignore", resolved, resolved, true, false],
    ["with the prompt switched off", "ignore", todo, resolved, false, false],
  ];
  for (const [name, changeType, from, to, prompt, expected] of cases) {
    test(name, () => {
      board.promptForCompletedCategory = prompt;
      assert.equal(needsChangelogCategory(board, card("x", { changeType }), from, to), expected);
    });
  }

  test("a chosen category is set and logged; the same one changes nothing", () => {
    const subject = card("x", { changeType: "ignore", activity: [] });
    assert.equal(applyMoveCategory(subject, "fixed", "Resolved"), true);
    assert.equal(subject.changeType, "fixed");
    assert.equal(subject.activity.at(-1).text, "Changed changelog category to Fixed when moved to Resolved");
    assert.equal(applyMoveCategory(subject, "fixed", "Resolved"), false);
    assert.equal(subject.activity.length, 1);
  });
});

test("a list dropped on the list two places right takes its place; the target shifts left", () => {
  const board = boardWith([
    ["l1", "One", []],
    ["l2", "Two", []],
    ["l3", "Three", []],
    ["l4", "Four", []],
  ]);
  assert.equal(moveListData(board, "l1", "l3"), true);
  assert.deepEqual(ids({ cards: board.lists }), ["l2", "l3", "l1", "l4"]);
  assert.equal(moveListData(board, "l4", "l2"), true);
  assert.deepEqual(ids({ cards: board.lists }), ["l4", "l2", "l3", "l1"]);
  assert.equal(moveListData(board, "l2", "l2"), false);
  assert.equal(moveListData(board, "gone", "l2"), false);
});
