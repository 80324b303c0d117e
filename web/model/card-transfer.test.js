import { test } from "node:test";
import assert from "node:assert/strict";
import { transferCardData, transferTargets } from "./card-transfer.js";
import { ensureBoardTriage } from "./normalize.js";
import { findCard } from "./lookups.js";
import { state } from "./state.js";

const image = { id: "att1", label: "shot.png", url: "", storagePath: "user/board_a/att1.png" };

function seed() {
  const card = (id, extra = {}) => ({
    id,
    title: `Card ${id}`,
    activity: [{ id: `a-${id}`, text: "Card created" }],
    ...extra,
  });
  const boards = [
    {
      id: "board_a",
      name: "Alpha",
      lists: [
        {
          id: "list_a",
          name: "Todo",
          cards: [
            card("c1", {
              attachments: [image],
              linkedCards: [
                { cardId: "c2", type: "related" },
                { cardId: "c9", type: "blocks" },
              ],
            }),
            card("c2", { linkedCards: [{ cardId: "c1", type: "related" }] }),
          ],
        },
      ],
    },
    { id: "board_b", name: "Beta", lists: [{ id: "list_b", name: "Inbox", cards: [card("c9")] }] },
  ];
  for (const board of boards) ensureBoardTriage(board);
  state.boards = boards;
  state.activeBoardId = "board_a";
  return boards;
}

test("a moved card keeps its id, history and image path, keeps links the target holds and drops the rest", () => {
  const [alpha, beta] = seed();
  const result = transferCardData("c1", "board_b", "list_b");
  assert.equal(result.droppedLinks, 1);
  assert.equal(findCard("c1").board, beta);
  const moved = beta.lists[0].cards[1];
  assert.equal(moved.id, "c1");
  assert.deepEqual(
    moved.linkedCards.map((link) => link.cardId),
    ["c9"],
  );
  assert.equal(moved.attachments[0].storagePath, "user/board_a/att1.png");
  assert.deepEqual(
    moved.activity.map((entry) => entry.text),
    ["Card created", "Moved from board “Alpha” to “Beta”"],
  );
  assert.deepEqual(
    alpha.lists[0].cards.map((card) => [card.id, card.linkedCards]),
    [["c2", []]],
  );
});

test("a copy is a new card on the target and the original stays, told where its copy went", () => {
  const [alpha, beta] = seed();
  const { card } = transferCardData("c2", "board_b", "raw", { copy: true });
  assert.notEqual(card.id, "c2");
  assert.equal(beta.triage.find((stage) => stage.id === "raw").cards[0], card);
  assert.deepEqual(card.linkedCards, []);
  assert.equal(alpha.lists[0].cards[1].linkedCards[0].cardId, "c1");
  assert.equal(alpha.lists[0].cards[1].activity.at(-1).text, "Copied to board “Beta”");
});

test("a transfer to the same board, a missing board or a missing container changes nothing", () => {
  for (const [board, container] of [
    ["board_a", "list_a"],
    ["board_x", "list_b"],
    ["board_b", "nowhere"],
  ]) {
    const [alpha] = seed();
    assert.equal(transferCardData("c1", board, container), null);
    assert.equal(alpha.lists[0].cards.length, 2);
  }
});

test("the targets of a board are its lists, then its triage and suggestion stages", () => {
  const [, beta] = seed();
  const targets = transferTargets(beta);
  assert.deepEqual(targets[0], { id: "list_b", name: "Inbox", group: "Lists" });
  assert.deepEqual(targets[1], { id: "raw", name: "Raw Intake", group: "Bug triage" });
  assert.equal(targets.at(-1).group, "Suggestions");
});
