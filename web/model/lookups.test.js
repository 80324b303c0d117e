import { beforeEach, test } from "node:test";
import assert from "node:assert/strict";
import {
  activeBoard,
  allBoardEntries,
  allCards,
  boardReleaseCards,
  findCard,
  isChangelogCompletionTarget,
  isCompletedList,
  isOpenWorkEntry,
} from "./lookups.js";
import { state } from "./state.js";

function board(id, extra = {}) {
  return { id, name: id, lists: [], triage: [], suggestions: [], ...extra };
}

beforeEach(() => {
  state.boards = [];
  state.activeBoardId = null;
});

test("a workspace without boards has no active board and no cards", () => {
  assert.equal(activeBoard(), null);
  assert.deepEqual(allCards(), []);
  assert.deepEqual(allBoardEntries(), []);
});

test("activeBoard normalises the board it returns", () => {
  state.boards = [board("board_a")];
  state.activeBoardId = "board_a";
  const found = activeBoard();
  assert.equal(found.triage.length, 6);
  assert.equal(found.suggestions.length, 4);
  assert.equal(found.releases.length, 1);
});

test("promoted custom triage lists follow the main lists and still count as triage", () => {
  const custom = {
    id: "custom_triage_x",
    name: "Hot",
    custom: true,
    showOnMainBoard: true,
    cards: [{ id: "t1", title: "T" }],
  };
  state.boards = [
    board("board_a", {
      lists: [{ id: "l1", name: "Backlog", cards: [{ id: "c1", title: "A" }] }],
      triage: [custom],
    }),
  ];
  state.activeBoardId = "board_a";
  const entries = allCards(activeBoard());
  assert.deepEqual(
    entries.map((entry) => [entry.card.id, Boolean(entry.promoted)]),
    [
      ["c1", false],
      ["t1", true],
    ],
  );
  const found = findCard("t1");
  assert.equal(found.triage, true);
  assert.equal(found.list.id, "custom_triage_x");
});

test("findCard finds cards on boards other than the active one", () => {
  state.boards = [
    board("board_a"),
    board("board_b", { lists: [{ id: "l", name: "L", cards: [{ id: "c9", title: "X" }] }] }),
  ];
  state.activeBoardId = "board_a";
  const found = findCard("c9");
  assert.equal(found.board.id, "board_b");
  assert.equal(found.index, 0);
  assert.equal(findCard("missing"), null);
});

test("boardReleaseCards keeps the first position and the last card object of a repeated id", () => {
  const first = { id: "dup", title: "first" };
  const last = { id: "dup", title: "last" };
  const subject = board("board_a", {
    lists: [{ id: "l1", name: "A", cards: [first, { id: "other", title: "o" }] }],
    triage: [{ id: "raw", cards: [last] }],
  });
  assert.deepEqual(
    boardReleaseCards(subject).map((card) => card.title),
    ["last", "o"],
  );
});

test("completed lists and completion targets", () => {
  const cases = [
    [{ name: "  COMPLETED " }, true, true],
    [{ name: "Completed work" }, false, false],
    [{ id: "resolved", name: "Resolved" }, false, true],
    [{ id: "implemented", name: "Implemented" }, false, true],
  ];
  for (const [container, completed, target] of cases) {
    assert.equal(isCompletedList(container), completed, container.name);
    assert.equal(isChangelogCompletionTarget(container), target, container.name);
  }
  assert.equal(isOpenWorkEntry({ list: { id: "noise", name: "Duplicate / Noise" } }), false);
  assert.equal(isOpenWorkEntry({ list: { id: "l1", name: "Completed" } }), false);
  assert.equal(isOpenWorkEntry({ list: { id: "l1", name: "Doing" } }), true);
});
