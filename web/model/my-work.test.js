import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { myWorkSummary } from "./my-work.js";
import { toDateKey } from "./format.js";
import { ensureBoardTriage } from "./normalize.js";

const NOW = new Date(2026, 7, 20, 15, 30);
const day = (offset) => toDateKey(new Date(2026, 7, 20 + offset, 12));

function makeBoard(id, { lists = [], stages = {}, releases } = {}) {
  const board = {
    id,
    name: id,
    lists,
    triage: Object.entries(stages).map(([stageId, cards]) => ({ id: stageId, name: stageId, cards })),
    suggestions: [],
    releases: releases || [{ id: `${id}_release`, version: "1.0.0", status: "draft" }],
    activeReleaseId: releases ? releases[0].id : `${id}_release`,
  };
  ensureBoardTriage(board);
  return board;
}

describe("due within seven days", () => {
  const cases = [
    ["exactly seven days ahead", "todo", day(7), true],
    ["eight days ahead", "todo", day(8), false],
    ["overdue and open", "todo", day(-3), true],
    ["due today", "todo", day(0), true],
    ["due yesterday in Resolved", "resolved", day(-1), false],
    ["no due date", "todo", "", false],
  ];
  for (const [name, where, dueDate, counted] of cases) {
    test(name, () => {
      const card = { id: "c", title: "C", dueDate };
      const board = makeBoard("b", {
        lists: [{ id: "todo", name: "Todo", cards: where === "todo" ? [card] : [] }],
        stages: { resolved: where === "resolved" ? [card] : [] },
      });
      const summary = myWorkSummary(board, [board], NOW);
      assert.equal(summary.due.length, counted ? 1 : 0);
      assert.equal(summary.glance.overdue, counted && dueDate < day(0) ? 1 : 0);
    });
  }

  test("due rows run from the earliest due date", () => {
    const cards = [day(5), day(-2), day(1)].map((dueDate, index) => ({ id: `c${index}`, title: "C", dueDate }));
    const board = makeBoard("b", { lists: [{ id: "todo", name: "Todo", cards }] });
    assert.deepEqual(
      myWorkSummary(board, [board], NOW).due.map((entry) => entry.card.dueDate),
      [day(-2), day(1), day(5)],
    );
  });
});

test("the glance counts waiting reports on every board, the counter only on the active one", () => {
  const active = makeBoard("a", { stages: { info: [{ id: "w1", title: "W" }], raw: [{ id: "r1", title: "R" }] } });
  const other = makeBoard("o", {
    stages: {
      info: [
        { id: "w2", title: "W" },
        { id: "w3", title: "W", priority: "p0" },
      ],
    },
    lists: [{ id: "done", name: " Completed ", cards: [{ id: "x", title: "X", priority: "p1", dueDate: day(-9) }] }],
  });
  const summary = myWorkSummary(active, [active, other], NOW);
  assert.deepEqual([summary.raw, summary.waiting], [1, 1]);
  assert.deepEqual(summary.glance, { boards: 2, open: 4, critical: 1, waiting: 3, overdue: 0 });
  assert.deepEqual(
    summary.critical.map((entry) => entry.card.id),
    [],
  );
});

test("release progress counts finished work among the active release's cards", () => {
  const releases = [{ id: "rel", version: "2.0.0", status: "draft" }];
  const cards = (count, prefix) =>
    Array.from({ length: count }, (_, index) => ({ id: `${prefix}${index}`, title: "C", targetReleaseId: "rel" }));
  const board = makeBoard("b", {
    releases,
    lists: [
      { id: "todo", name: "Todo", cards: [...cards(2, "t"), { id: "other", title: "O", targetReleaseId: null }] },
    ],
    stages: { resolved: cards(1, "r") },
  });
  const { release } = myWorkSummary(board, [board], NOW);
  assert.deepEqual([release.release.version, release.finished, release.all, release.percent], ["2.0.0", 1, 3, 33]);
});

test("recent activity is newest first, by the last entry, at most eight", () => {
  const cards = Array.from({ length: 10 }, (_, index) => ({
    id: `c${index}`,
    title: "C",
    activity: [
      { id: `a${index}`, text: "x", createdAt: `2026-08-${String(10 + index).padStart(2, "0")}T00:00:00.000Z` },
    ],
  }));
  cards.push({ id: "quiet", title: "Q" });
  const board = makeBoard("b", { lists: [{ id: "todo", name: "Todo", cards }] });
  assert.deepEqual(
    myWorkSummary(board, [board], NOW).recent.map((entry) => entry.card.id),
    ["c9", "c8", "c7", "c6", "c5", "c4", "c3", "c2"],
  );
});
