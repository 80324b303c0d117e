import { test } from "node:test";
import assert from "node:assert/strict";
import { filterActivityRows, workspaceActivityRows } from "./activity-timeline.js";

const activity = (id, text, createdAt) => ({ id, text, createdAt });
const boards = [
  {
    id: "b1",
    name: "Northwind",
    lists: [
      {
        id: "l1",
        name: "Backlog",
        cards: [{ id: "c1", title: "Fog", activity: [activity("a1", "Created", "2026-08-01T10:00:00.000Z")] }],
      },
    ],
    triage: [
      {
        id: "raw",
        name: "Raw Intake",
        cards: [
          {
            id: "c2",
            title: "Crash",
            activity: [
              activity("a2", "Created", "2026-08-03T10:00:00.000Z"),
              activity("a3", "Renamed card", "2026-08-05T10:00:00.000Z"),
            ],
          },
        ],
      },
    ],
    suggestions: [],
  },
  {
    id: "b2",
    name: "Launcher",
    lists: [
      {
        id: "l2",
        name: "Ideas",
        cards: [{ id: "c3", title: "Backlog sync", activity: [activity("a4", "Created", "2026-08-04T10:00:00.000Z")] }],
      },
    ],
    triage: [],
    suggestions: [],
  },
];

test("every activity of every board, newest first", () => {
  const rows = workspaceActivityRows(boards);
  assert.deepEqual(
    rows.map((row) => row.id),
    ["a3", "a4", "a2", "a1"],
  );
  assert.deepEqual(rows[0], {
    id: "a3",
    text: "Renamed card",
    createdAt: "2026-08-05T10:00:00.000Z",
    boardId: "b1",
    boardName: "Northwind",
    cardId: "c2",
    cardTitle: "Crash",
    containerName: "Raw Intake",
  });
});

test("the board choice and search narrow the rows", () => {
  const rows = workspaceActivityRows(boards);
  const cases = [
    [{ query: "raw intake" }, ["a3", "a2"]],
    [{ query: "  BACKLOG " }, ["a4", "a1"]],
    [{ query: "backlog", boardId: "b1" }, ["a1"]],
    [{ query: "launcher" }, ["a4"]],
    [{ query: "renamed" }, ["a3"]],
    [{ boardId: "b2" }, ["a4"]],
    [{ query: "nothing here" }, []],
  ];
  for (const [choice, ids] of cases) {
    assert.deepEqual(
      filterActivityRows(rows, choice).map((row) => row.id),
      ids,
      JSON.stringify(choice),
    );
  }
  assert.equal(filterActivityRows(rows, {}, 2).length, 2);
});
