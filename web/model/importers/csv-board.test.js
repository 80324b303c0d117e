import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { analyzeRawTriage } from "../../core/triage-analysis.js";
import { prepareImportedBoard } from "../board-files.js";
import { csvPreview } from "./csv-board.js";
import { csvText } from "./csv-write.js";
import { foreignBoardFile } from "./foreign-import.js";

const fixture = readFileSync(new URL("./fixtures/bug-reports.csv", import.meta.url));
const seamonkey = readFileSync(new URL("../../../../shared/data/seamonkey-bugs/reports.csv", import.meta.url));
const encode = (text) => new TextEncoder().encode(text);
const cardsOf = (board) => board.triage.flatMap((stage) => stage.cards.map((card) => ({ stage: stage.id, card })));

test("a CSV with a BOM, semicolons and quoted line breaks becomes the expected bug reports", () => {
  const { board: file, report } = foreignBoardFile("csv", fixture);
  const { board } = prepareImportedBoard(file);
  const rows = cardsOf(board).map(({ stage, card }) => [
    stage,
    card.title,
    card.description,
    card.priority,
    card.reporter,
  ]);
  assert.deepEqual(rows, [
    ["raw", "Crash on save", "Line one\nLine two; with a semicolon", "p0", "ana"],
    ["info", "Plain title", "", "", ""],
    ["resolved", "=cmd|' /C calc'!A0", 'He said "hi"', "p3", "ben"],
  ]);
  assert.equal(cardsOf(board)[0].card.createdAt, new Date("2026-01-02T10:00:00").toISOString());
  assert.deepEqual(report.leftOut, []);
});

test("the mapping step sees the header and first rows with a guessed mapping that can be changed", () => {
  const text = new TextDecoder().decode(fixture);
  const preview = csvPreview(text, 2);
  assert.equal(preview.delimiter, ";");
  assert.equal(preview.header[0], "Title");
  assert.equal(preview.rows.length, 2);
  assert.deepEqual(preview.mapping, {
    title: 0,
    description: 1,
    status: 2,
    priority: 3,
    created: 5,
    reporter: 4,
    url: -1,
  });
  const swapped = foreignBoardFile("csv", fixture, { mapping: { ...preview.mapping, title: 4, description: -1 } });
  assert.deepEqual(
    cardsOf(swapped.board).map(({ card }) => [card.title, card.description]),
    [
      ["ana", ""],
      ["Untitled card", ""],
      ["ben", ""],
    ],
  );
});

test("the SeaMonkey reports import whole with the guessed mapping and the triage analysis runs on them", () => {
  const { header, mapping } = csvPreview(new TextDecoder().decode(seamonkey));
  assert.deepEqual(Object.fromEntries(Object.entries(mapping).map(([field, index]) => [field, header[index]])), {
    title: "Summary",
    description: "Description",
    status: "Status",
    priority: "Priority",
    created: "Created",
    reporter: undefined,
    url: undefined,
  });
  const { board: file, report } = foreignBoardFile("csv", seamonkey);
  const { board, report: checked } = prepareImportedBoard(file);
  assert.equal(checked.cardCount, 1076);
  const cards = cardsOf(board).map(({ card }) => card);
  const first = cards.find((card) => card.title.startsWith("Port |Bug 752376"));
  assert.match(first.description, /^Port the following bug:\n\* Bug 752376/);
  const long = cards.filter((card) => card.title.endsWith("…"));
  assert.ok(long.length > 0);
  for (const card of long) assert.ok(card.description.startsWith(card.title.slice(0, -1)), card.title);
  assert.ok(report.leftOut[0].includes("Issue id"));
  const analysis = analyzeRawTriage(board);
  assert.equal(analysis.findings.length, board.triage.find((stage) => stage.id === "raw").cards.length);
});

test("bad CSV input is refused with a message naming the line, and formula text stays text", () => {
  const wide = `${Array.from({ length: 5000 }, (_, index) => `c${index}`).join(",")}\n1\n`;
  const cases = [
    ["Title,Description\r\n", /only a header on line 1/],
    ['Title,Description\n"ok",fine\n"broken,start\nmore\n', /Line 3: a quoted cell opened here is never closed/],
    [wide, /Line 1 has more than 200 columns/],
    [`Title\n"${"x".repeat(1_000_001)}"\n`, /Line 2, column 1: a cell is longer than 1,000,000 characters/],
    ["Title,Status\na,b,c\n", /Line 2 has 3 cells; the header on line 1 has 2/],
    ['Title\nab"c\n', /Line 2: a quote sits inside an unquoted cell/],
    ["", /The file is empty/],
    ["Description\nsome text\n", /No column was chosen for the card title/],
  ];
  for (const [text, message] of cases) assert.throws(() => foreignBoardFile("csv", encode(text)), message);
  assert.throws(
    () => foreignBoardFile("csv", new Uint8Array([...encode("Title\nok\nbad "), 0xff, 0xfe, 0x0a])),
    /not UTF-8 text: line 3/,
  );
});

test("an export back to CSV writes formula cells behind an apostrophe and quotes what needs it", () => {
  const cases = [
    ["=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"],
    ["+1", "'+1"],
    ["-2", "'-2"],
    ["@SUM(A1)", "'@SUM(A1)"],
    ['say "hi", twice', '"say ""hi"", twice"'],
    ["two\nlines", '"two\nlines"'],
    ["plain", "plain"],
  ];
  for (const [cell, written] of cases) assert.equal(csvText([[cell]]), `${written}\r\n`, cell);
});

test("a board written as CSV imports back with the same reports, formula text kept as text", async () => {
  const { boardCsvText } = await import("./board-csv.js");
  const { board: first } = prepareImportedBoard(foreignBoardFile("csv", fixture).board);
  const text = boardCsvText(first);
  assert.match(text, /^'=cmd\|/m);
  const { board: again } = prepareImportedBoard(foreignBoardFile("csv", encode(text)).board);
  const shape = (board) =>
    cardsOf(board).map(({ stage, card }) => [stage, card.title.replace(/^'/, ""), card.description, card.priority]);
  assert.deepEqual(shape(again), shape(first));
});
