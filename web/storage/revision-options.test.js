import { test } from "node:test";
import assert from "node:assert/strict";
import {
  mergeRevisionOptions,
  pendingRevisionOptions,
  queueRevisionOptions,
  takePendingRevisionOptions,
} from "./revision-options.js";

test("pending options: force once asked, change texts united in first-seen order", () => {
  const cases = [
    [null, {}, { forceRevision: false, revisionChanges: [] }],
    [null, { forceRevision: true, revisionChanges: ["A"] }, { forceRevision: true, revisionChanges: ["A"] }],
    [
      { forceRevision: true, revisionChanges: ["A", "B"] },
      { forceRevision: false, revisionChanges: ["B", "C", "A"] },
      { forceRevision: true, revisionChanges: ["A", "B", "C"] },
    ],
    [{ forceRevision: false, revisionChanges: ["A"] }, undefined, { forceRevision: false, revisionChanges: ["A"] }],
    [
      { forceRevision: false, revisionChanges: [] },
      { revisionChanges: "not a list" },
      { forceRevision: false, revisionChanges: [] },
    ],
  ];
  for (const [pending, options, expected] of cases) {
    assert.deepEqual(mergeRevisionOptions(pending, options), expected, JSON.stringify([pending, options]));
  }
});

test("queued boards keep the order they were first queued and are taken out once", () => {
  queueRevisionOptions("board_b", { revisionChanges: ["Renamed"] });
  queueRevisionOptions("board_a", { forceRevision: true });
  queueRevisionOptions("board_b", { revisionChanges: ["Moved", "Renamed"] });
  assert.deepEqual([...pendingRevisionOptions.keys()], ["board_b", "board_a"]);
  assert.deepEqual(takePendingRevisionOptions("board_b"), {
    forceRevision: false,
    revisionChanges: ["Renamed", "Moved"],
  });
  assert.equal(takePendingRevisionOptions("board_b"), null);
  assert.deepEqual(takePendingRevisionOptions("board_a"), { forceRevision: true, revisionChanges: [] });
});
