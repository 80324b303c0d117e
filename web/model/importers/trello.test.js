import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { prepareImportedBoard } from "../board-files.js";
import { foreignBoardFile } from "./foreign-import.js";
import { nearestLabel } from "./trello.js";

const fixture = readFileSync(new URL("./fixtures/trello-board.json", import.meta.url));
const encode = (value) => new TextEncoder().encode(typeof value === "string" ? value : JSON.stringify(value));

test("a Trello export becomes open lists in order with their open cards, labels, checklists, links and comments", () => {
  const { board: file, report } = foreignBoardFile("trello", fixture);
  const { board } = prepareImportedBoard(file);
  assert.equal(board.name, "Garden planning");
  assert.deepEqual(
    board.lists.map((list) => [list.name, list.cards.map((card) => card.title)]),
    [
      ["To do", ["Sketch beds", "Buy seeds"]],
      ["Doing", ["Dig"]],
    ],
  );
  const seeds = board.lists[0].cards[1];
  const expected = [
    ["description", seeds.description, "Tomatoes and basil"],
    ["due date", seeds.dueDate, "2026-03-01"],
    ["label (orange → nearest)", seeds.label, "yellow"],
    [
      "checklist",
      seeds.checklist.map(({ text, done }) => [text, done]),
      [
        ["Tomatoes", true],
        ["Basil", false],
      ],
    ],
    [
      "attachment link",
      seeds.attachments.map(({ label, url, isImage }) => [label, url, isImage]),
      [["seed-rack.png", "https://trello.example/attachments/seed-rack.png", false]],
    ],
  ];
  for (const [what, actual, wanted] of expected) assert.deepEqual(actual, wanted, what);
  const texts = seeds.activity.map((entry) => entry.text);
  assert.ok(texts.includes("Comment by Ada Lovelace: Get the heirloom ones"));
  assert.ok(texts.includes("Trello labels: Urgent, Outdoors"));
  assert.ok(texts.includes("Due date marked complete in Trello"));
  assert.equal(seeds.activity.find((entry) => entry.text.startsWith("Comment")).createdAt, "2026-02-10T09:30:00.000Z");
  assert.equal(board.lists[1].cards[0].label, "blue");
  assert.deepEqual(report.leftOut, ["1 archived lists", "2 archived cards", "1 cards in archived lists"]);
  assert.ok(report.cameOver.includes("3 cards in 2 lists"));
});

test("an image attachment is a link that the card never loads as a picture", async () => {
  const { isImageAttachment } = await import("../cards.js");
  const { board } = foreignBoardFile("trello", fixture);
  const [attachment] = board.lists[0].cards[1].attachments;
  assert.equal(isImageAttachment(attachment), false);
});

test("Trello colours map to the nearest Tambry label", () => {
  const cases = [
    ["green", "green"],
    ["lime_dark", "green"],
    ["orange", "yellow"],
    ["pink_light", "red"],
    ["sky", "blue"],
    ["purple", "purple"],
    ["black", ""],
    [null, ""],
  ];
  for (const [colour, label] of cases) assert.equal(nearestLabel(colour), label, String(colour));
});

test("a file that is not a Trello board is refused naming the field", () => {
  const cases = [
    [[1, 2], /not one board object/],
    [{ name: "x", cards: [] }, /“lists” is missing/],
    [{ name: "x", lists: [] }, /“cards” is missing/],
    [{ lists: [], cards: [] }, /“name” is missing/],
    ["{ not json", /not valid JSON/],
  ];
  for (const [source, message] of cases) assert.throws(() => foreignBoardFile("trello", encode(source)), message);
});
