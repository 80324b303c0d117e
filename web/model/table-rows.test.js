import { test } from "node:test";
import assert from "node:assert/strict";
import { tableRows } from "./table-rows.js";

test("a row per entry with release, priority, label, due date and checklist", () => {
  const list = { name: "Backlog" };
  const releases = [{ id: "rel", version: "2.1.0" }];
  const entries = [
    {
      list,
      card: {
        id: "a",
        title: "A",
        targetReleaseId: "rel",
        priority: "p1",
        label: "red",
        dueDate: "2026-08-02",
        checklist: [{ done: true }, { done: false }],
      },
    },
    { list, card: { id: "b", title: "B", targetReleaseId: "release_deleted" } },
    { list, card: { id: "c", title: "C", targetReleaseId: null, checklist: [] } },
  ];
  assert.deepEqual(
    tableRows(entries, releases).map((row) => [
      row.cardId,
      row.release,
      row.priority,
      row.label,
      row.dueDate,
      row.checklist,
    ]),
    [
      ["a", "2.1.0", "p1", "red", "2026-08-02", "1/2"],
      ["b", "", "", "", "", ""],
      ["c", "", "", "", "", ""],
    ],
  );
});
