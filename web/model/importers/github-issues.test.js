import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { prepareImportedBoard } from "../board-files.js";
import { foreignBoardFile } from "./foreign-import.js";

const fixture = readFileSync(new URL("./fixtures/github-issues-pages.json", import.meta.url));
const encode = (text) => new TextEncoder().encode(text);

test("two concatenated pages of GitHub issues become bug reports, closed ones resolved, the pull request skipped", () => {
  const { board: file, report } = foreignBoardFile("github", fixture, { name: "editor issues" });
  const { board } = prepareImportedBoard(file);
  const stage = (id) => board.triage.find((entry) => entry.id === id).cards;
  const rows = [...stage("raw"), ...stage("resolved")].map((card) => [
    card.title,
    card.description,
    card.reporter,
    card.sourceUrl,
    card.createdAt,
  ]);
  assert.deepEqual(rows, [
    [
      "Crash when saving an empty file",
      "Steps:\n1. New file\n2. Save",
      "octo",
      "https://github.com/example/editor/issues/12",
      "2026-01-05T10:00:00.000Z",
    ],
    [
      "Typo in the About box",
      'It says "Abuot".',
      "hubot",
      "https://github.com/example/editor/issues/9",
      "2025-12-20T08:00:00.000Z",
    ],
  ]);
  assert.equal(stage("raw").length, 1);
  const closed = stage("resolved")[0].activity.find((entry) => entry.text === "Closed on GitHub");
  assert.equal(closed.createdAt, "2025-12-22T16:45:00.000Z");
  assert.ok(stage("raw")[0].activity.some((entry) => entry.text === "GitHub labels: bug, crash"));
  assert.deepEqual(report.leftOut, ["1 pull requests (they are not issues)"]);
});

test("a file that is not GitHub issues is refused naming the page, entry or line", () => {
  const cases = [
    ['{"title": "x"}', /Line 1: GitHub issues come as a JSON array/],
    ['[{"name": "repo", "full_name": "a/b"}]', /Page 1, entry 1: this is not a GitHub issue/],
    ['[]\n[{"title": "t", "state": "open", "html_url": "https://x.test/1"}, 5]', /Page 2, entry 2/],
    ['[]\n\n[{"title": "t"', /Line 3: the array that starts here is never closed/],
    ["", /The file is empty/],
  ];
  for (const [text, message] of cases) assert.throws(() => foreignBoardFile("github", encode(text)), message, text);
});
