import { test } from "node:test";
import assert from "node:assert/strict";
import { ensureBoardTriage } from "./normalize.js";
import {
  generateChangelog,
  incrementVersion,
  nextAvailableVersion,
  releaseChangelog,
  releaseEntries,
  releaseReadiness,
  suggestedNextVersion,
} from "./releases.js";

function boardWith(releases, mode, extra = {}) {
  const board = {
    id: "board_1",
    name: "Board",
    lists: [],
    triage: [],
    suggestions: [],
    releases: releases.map((version, index) => ({ id: `release_${index}`, version, status: "draft" })),
    versionIncrementMode: mode,
    ...extra,
  };
  ensureBoardTriage(board);
  return board;
}

test("version increments by mode", () => {
  const cases = [
    ["1.0.0", "patch", "1.0.1"],
    ["1.0.0", "minor", "1.1.0"],
    ["1.0.0", "major", "2.0.0"],
    ["1.0.0", "whole", "2"],
    ["1.0.0", "manual", "1.0.1"],
    ["1.0.0", undefined, "1.0.1"],
    ["build-7", "patch", "1.0.0"],
    ["build-7", "major", "1.0.0"],
    ["build-7", "whole", "1"],
    ["", "minor", "1.0.0"],
    ["V9", "whole", "10"],
    ["v9", "patch", "9.0.1"],
    ["V7.4-beta", "patch", "7.4.1"],
    ["  2.9  ", "minor", "2.10.0"],
    ["3.4.5.6", "patch", "3.4.6"],
    ["99999999999999999999", "whole", "100000000000000000000"],
  ];
  for (const [version, mode, expected] of cases) {
    assert.equal(incrementVersion(version, mode), expected, `${version} ${mode}`);
  }
});

test("the suggested version is the first free increment of the last release, by the board's mode", () => {
  const cases = [
    [["1.0.0"], "patch", "1.0.1"],
    [["1.0.1", "1.0.0"], "patch", "1.0.2"],
    [["1.0.2", "1.0.1", "1.0.0"], "patch", "1.0.3"],
    [["V9"], "whole", "10"],
    [["10", "v9"], "whole", "11"],
    [["build-7"], "patch", "1.0.0"],
    [["build-7"], "whole", "1"],
    [["1.0.0", "build-7"], "patch", "1.0.1"],
    [["1.0.0"], "manual", "1.0.1"],
    [["2.3.4"], "minor", "2.4.0"],
    [["2.4.0", "2.3.4"], "minor", "2.5.0"],
  ];
  for (const [versions, mode, expected] of cases) {
    assert.equal(suggestedNextVersion(boardWith(versions, mode)), expected, `${versions} ${mode}`);
  }
  const board = boardWith(["1.0.0", "1.0.1", "1.0.2"], "major");
  assert.equal(nextAvailableVersion(board, "1.0.0", "patch"), "1.0.3", "a mode given wins over the board's");
});

function entryBoard() {
  const board = boardWith(["1.0.0", "1.1.0"], "patch", { truncateChangelogComments: false });
  const [current, next] = board.releases.map((release) => release.id);
  const card = (id, changeType, extra = {}) => ({
    id,
    title: `Card ${id}`,
    changeType,
    targetReleaseId: current,
    ...extra,
  });
  board.lists = [
    {
      id: "list_work",
      name: "In progress",
      cards: [
        card("a", "added", { description: "  First line\n\n second\tline  " }),
        card("b", "fixed", { priority: "p1" }),
        card("c", "ignore", { dueDate: "2020-01-01" }),
        card("other", "fixed", { targetReleaseId: next }),
      ],
    },
    { id: "list_done", name: " COMPLETED ", cards: [card("d", "ignore", { priority: "p0" }), card("e", "removed")] },
  ];
  const stage = (id) => board.triage.find((candidate) => candidate.id === id);
  stage("info").cards.push(card("f", "changed"));
  stage("resolved").cards.push(card("g", "fixed", { description: "x".repeat(200) }), card("a", "other"));
  board.suggestions.find((candidate) => candidate.id === "implemented").cards.push(card("h", "other"));
  ensureBoardTriage(board);
  return { board, current, next };
}

test("readiness counts blockers, need info, overdue and missing changelog over the release's cards", () => {
  const { board, current, next } = entryBoard();
  const entries = releaseEntries(board, current);
  assert.deepEqual(
    entries.map((entry) => entry.card.id),
    ["a", "b", "c", "d", "e", "f", "g", "h"],
    "lists, then triage, then suggestions; each card once",
  );
  assert.deepEqual(releaseReadiness(entries, new Date("2026-03-01T12:00:00")), {
    ready: false,
    blockers: 1,
    needInfo: 1,
    overdue: 1,
    missingChangelog: 1,
  });
  assert.deepEqual(releaseReadiness(releaseEntries(board, next)), {
    ready: true,
    blockers: 0,
    needInfo: 0,
    overdue: 0,
    missingChangelog: 0,
  });
});

test("the changelog groups categorised cards, cuts summaries at 180 characters and can use titles only", () => {
  const { board, current, next } = entryBoard();
  assert.equal(
    generateChangelog(board, current),
    [
      "# Version 1.0.0",
      "",
      "## Added",
      "",
      "- Card a — First line second line",
      "",
      "## Changed",
      "",
      "- Card f",
      "",
      "## Fixed",
      "",
      "- Card b",
      `- Card g — ${"x".repeat(180)}…`,
      "",
      "## Removed",
      "",
      "- Card e",
      "",
      "## Other",
      "",
      "- Card h",
    ].join("\n"),
  );
  board.truncateChangelogComments = true;
  assert.match(generateChangelog(board, current), /^- Card a$/m);
  assert.doesNotMatch(generateChangelog(board, current), / — /);

  board.lists[0].cards = board.lists[0].cards.filter((card) => card.id === "other");
  for (const field of ["triage", "suggestions"]) for (const stage of board[field]) stage.cards = [];
  board.lists[1].cards = [];
  assert.equal(generateChangelog(board, current), "# Version 1.0.0\n\nNo user-facing changes recorded.");
  assert.equal(generateChangelog(board, next), "# Version 1.1.0\n\n## Fixed\n\n- Card other");
});

test("a published release keeps its frozen changelog; a draft's follows its cards", () => {
  const { board, current } = entryBoard();
  const release = board.releases[0];
  const frozen = generateChangelog(board, current);
  Object.assign(release, { status: "published", changelog: frozen });
  board.lists[0].cards[0].title = "Edited later";
  assert.equal(releaseChangelog(board, release), frozen);
  release.status = "draft";
  assert.match(releaseChangelog(board, release), /Edited later/);
});
