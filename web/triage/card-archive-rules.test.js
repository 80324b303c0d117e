import { test } from "node:test";
import assert from "node:assert/strict";
import { ensureBoardTriage } from "../model/normalize.js";
import { canRestore, restoreDeletedItem } from "../model/recently-deleted.js";
import {
  archiveRowEntry,
  chunked,
  deletedCardRow,
  isArchivedCard,
  readArchiveStageId,
  stageArchiveRows,
} from "./card-archive-rules.js";

function triageBoard() {
  const board = {
    id: "board_bugs",
    name: "Bugs",
    lists: [{ id: "list_todo", name: "Todo", cards: [{ id: "card_live", title: "Live" }] }],
    triage: [],
    suggestions: [],
  };
  ensureBoardTriage(board);
  return board;
}

const stage = (board, id) => board.triage.find((entry) => entry.id === id);
const titlesOf = (container) => container.cards.map((card) => card.title);

test("a stage archives in chunks of 100 sharing one time stamp, in stage order", () => {
  const board = triageBoard();
  const resolved = stage(board, "resolved");
  for (let index = 0; index < 250; index += 1) resolved.cards.push({ id: `card_${index}`, title: `Report ${index}` });
  const rows = stageArchiveRows(board, resolved, "2027-01-03T02:00:00.000Z");
  const chunks = chunked(rows);
  assert.deepEqual(
    chunks.map((chunk) => chunk.length),
    [100, 100, 50],
  );
  assert.deepEqual(new Set(rows.map((row) => row.archived_at)), new Set(["2027-01-03T02:00:00.000Z"]));
  assert.deepEqual([chunks[1][0].card_id, chunks[2].at(-1).card_id], ["card_100", "card_249"]);
  assert.deepEqual(
    { board: rows[0].board_id, stage: rows[0].stage_id, data: rows[0].data },
    { board: "board_bugs", stage: "resolved", data: { id: "card_0", title: "Report 0" } },
  );
  rows[0].data.title = "changed";
  assert.equal(resolved.cards[0].title, "Report 0", "a row holds a copy of its card");
  assert.deepEqual(chunked([]), []);
});

test("a row's stage id names its container type and id; the origin falls back to the workflow", () => {
  const board = triageBoard();
  const cases = [
    ["resolved", { type: "triage", containerId: "resolved" }, "Resolved"],
    ["list:list_todo", { type: "list", containerId: "list_todo" }, "Todo"],
    ["list:list_gone", { type: "list", containerId: "list_gone" }, "Main Board"],
    ["suggestion:accepted", { type: "suggestion", containerId: "accepted" }, "Accepted"],
    ["suggestion:custom_gone", { type: "suggestion", containerId: "custom_gone" }, "Suggestions"],
    ["triage:custom:with:colons", { type: "triage", containerId: "custom:with:colons" }, "Bug Triage"],
    ["other:noise", { type: "triage", containerId: "noise" }, "Duplicate / Noise"],
  ];
  for (const [stageId, parsed, origin] of cases) {
    assert.deepEqual(readArchiveStageId(stageId), parsed, stageId);
    const row = { card_id: "card_x", stage_id: stageId, data: { id: "card_x", title: "X" }, archived_at: "" };
    assert.equal(archiveRowEntry(board, row).containerName, origin, stageId);
  }
  const deleted = deletedCardRow(board, "list", board.lists[0], board.lists[0].cards[0], "2027-01-03T02:00:00.000Z");
  assert.equal(deleted.stage_id, "list:list_todo");
});

test("a restored row goes to the end of its container, or to Needs Review, and never twins a card on the board", () => {
  const board = triageBoard();
  stage(board, "resolved").cards.push({ id: "card_old", title: "Old" });
  const restore = (stageId, card) => {
    const entry = archiveRowEntry(board, { card_id: card.id, stage_id: stageId, data: card, archived_at: "" });
    const payload = { card: entry.card };
    assert.equal(canRestore(board, entry, payload), true, stageId);
    return restoreDeletedItem(board, entry, payload);
  };
  assert.equal(restore("resolved", { id: "card_back", title: "Back" }).container.id, "resolved");
  assert.deepEqual(titlesOf(stage(board, "resolved")), ["Old", "Back"]);
  assert.equal(restore("list:list_gone", { id: "card_lost", title: "Lost" }).container.id, "review");
  assert.equal(restore("custom_triage_gone", { id: "card_lost2", title: "Lost 2" }).container.id, "review");
  // The card was moved to another container after an Undo: the whole board is checked.
  const again = restore("resolved", { id: "card_live", title: "Live" });
  assert.equal(again.cards, 0);
  assert.deepEqual(titlesOf(stage(board, "resolved")), ["Old", "Back"]);
  assert.deepEqual(titlesOf(board.lists[0]), ["Live"]);
});

test("a row whose data is not its card is unreadable: listed, never restorable", () => {
  const board = triageBoard();
  const row = (data, cardId = "card_x") => ({ card_id: cardId, stage_id: "resolved", data, archived_at: "" });
  const cases = [
    ["a text", "just text", false],
    ["a list", [{ id: "card_x" }], false],
    ["null", null, false],
    ["no id", { title: "X" }, false],
    ["another card's id", { id: "card_y", title: "Y" }, false],
    ["a title that is a record", { id: "card_x", title: { text: "X" } }, false],
    ["attachments that are not a list", { id: "card_x", title: "X", attachments: "none" }, false],
    ["a title over its limit", { id: "card_x", title: "x".repeat(100000) }, false],
    ["a card without a title", { id: "card_x" }, true],
    ["a whole card", { id: "card_x", title: "X", attachments: [], comments: [] }, true],
  ];
  for (const [name, data, readable] of cases) {
    assert.equal(isArchivedCard(row(data)), readable, name);
    const entry = archiveRowEntry(board, row(data));
    assert.equal(Boolean(entry.unreadable), !readable, name);
    if (!readable) {
      assert.equal(entry.title, "Unreadable archived report", name);
      assert.equal(entry.card, undefined, name);
      assert.notEqual(entry.key, archiveRowEntry(board, row({ id: "card_x" })).key, "never the key of a live card");
    }
  }
  assert.equal(canRestore(board, archiveRowEntry(board, row("just some text")), {}), false, "no card to put back");
  assert.equal(archiveRowEntry(board, row({ id: "card_x" })).title, "Untitled report");
  const withImage = archiveRowEntry(
    board,
    row({ id: "card_x", attachments: [{ id: "a", storagePath: "user/card_x/a.webp" }] }),
  );
  assert.deepEqual(withImage.storagePaths, ["user/card_x/a.webp"]);
});
