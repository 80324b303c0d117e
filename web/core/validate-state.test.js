import { test } from "node:test";
import assert from "node:assert/strict";
import { validateState } from "./validate-state.js";

const board = (id, lists, extra = {}) => ({ id, lists, triage: [], suggestions: [], ...extra });

test("a consistent workspace has no issues", () => {
  const state = {
    activeBoardId: "b1",
    boards: [
      board("b1", [{ id: "l", cards: [{ id: "c1", attachments: [{ id: "a1" }], coverAttachmentId: "a1" }] }]),
      board("b2", [
        {
          id: "l",
          cards: [
            { id: "c2", coverAttachmentId: false },
            { id: "c3", coverAttachmentId: "" },
          ],
        },
      ]),
    ],
  };
  assert.deepEqual(validateState(state), []);
  assert.deepEqual(validateState({ boards: [], activeBoardId: null }), []);
});

test("issues are reported in the order found, a card id shared by two boards once", () => {
  const state = {
    activeBoardId: "gone",
    boards: [
      board("b1", [{ id: "l", cards: [{ id: "shared" }, { title: "no id" }] }], {
        triage: [{ id: "raw", cards: [{ id: "t1", coverAttachmentId: "a9", attachments: [{ id: "a1" }] }] }],
      }),
      board("b1", [], { suggestions: [{ id: "submissions", cards: [{ id: "shared" }, { coverAttachmentId: "x" }] }] }),
      { name: "no id" },
      null,
    ],
  };
  assert.deepEqual(validateState(state), [
    "A card is missing its ID.",
    "Card t1 has a missing cover attachment.",
    "Duplicate board ID: b1",
    "Duplicate card ID: shared",
    "A card is missing its ID.",
    "Card unknown has a missing cover attachment.",
    "A board is missing its ID.",
    "A board is missing its ID.",
    "The active board ID does not exist.",
  ]);
});

test("malformed input gives issues or nothing, never an exception", () => {
  for (const state of [
    null,
    "x",
    {},
    { boards: "x" },
    { boards: [{ id: "b", lists: [null, { cards: "x" }], triage: 5 }] },
  ]) {
    assert.doesNotThrow(() => validateState(state));
  }
  assert.deepEqual(validateState({ boards: [], activeBoardId: "b" }), ["The active board ID does not exist."]);
});
