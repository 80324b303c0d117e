import { test } from "node:test";
import assert from "node:assert/strict";
import { SUGGESTION_STAGES, TRIAGE_STAGES } from "../core/constants.js";
import { applyRevisionDelta } from "../core/revision-delta.js";
import {
  ensureBoardReleases,
  ensureBoardTriage,
  migrateLegacyRevisions,
  migrateState,
  normalizeCustomWorkflowLists,
} from "./normalize.js";

const stageIds = (collection) => collection.map((stage) => stage.id);

test("a bare new board gets the canonical stages, one draft release and the default settings", () => {
  const board = { id: "board_1", name: "New", lists: [] };
  ensureBoardTriage(board);
  assert.deepEqual(stageIds(board.triage), ["raw", "review", "info", "clean", "noise", "resolved"]);
  assert.deepEqual(stageIds(board.suggestions), ["submissions", "accepted", "rejected", "implemented"]);
  assert.deepEqual(
    board.triage.map((stage) => [stage.name, stage.accent, stage.showOnMainBoard, stage.cards.length]),
    TRIAGE_STAGES.map((stage) => [stage.name, stage.accent, false, 0]),
  );
  assert.equal(board.releases.length, 1);
  assert.deepEqual([board.releases[0].version, board.releases[0].status], ["1.0.0", "draft"]);
  assert.match(board.releases[0].id, /^release_/);
  assert.equal(board.activeReleaseId, board.releases[0].id);
  assert.equal(board.theme, "foundry");
  assert.equal(board.schemaVersion, 11);
  assert.equal(board.promptForCompletedCategory, true);
  assert.equal(board.versionIncrementMode, "patch");
  assert.deepEqual(
    [board.compactMode, board.truncateChangelogComments, board.revisions, board.savedViews, board.automationRules],
    [false, false, [], [], []],
  );

  const once = JSON.stringify(board);
  ensureBoardTriage(board);
  assert.equal(JSON.stringify(board), once, "normalisation is idempotent");
});

test("disordered, duplicated, renamed and unknown triage containers become the six stages in table order", () => {
  const board = {
    id: "b",
    theme: "neon",
    promptForCompletedCategory: false,
    lists: [{ id: "list_1", name: "Completed", systemType: "completed", cards: [{ id: "c0", title: "x" }, null] }],
    triage: [
      { id: "resolved", name: "Done", cards: [] },
      {
        id: "raw",
        name: "Bugs",
        accent: "red",
        cards: [{ id: "c1", title: "kept", changeType: "auto" }],
        showOnMainBoard: 1,
      },
      { id: "review", cards: "broken" },
      { id: "raw", name: "Second raw", cards: [{ id: "c2", title: "dropped" }] },
      { id: "mystery", name: "Unknown", cards: [{ id: "c3", title: "dropped" }] },
      null,
      "junk",
    ],
  };
  ensureBoardTriage(board);
  assert.deepEqual(stageIds(board.triage), ["raw", "review", "info", "clean", "noise", "resolved"]);
  const raw = board.triage[0];
  assert.deepEqual([raw.name, raw.accent, raw.showOnMainBoard], ["Raw Intake", "blue", true]);
  assert.deepEqual(
    raw.cards.map((card) => [card.id, card.changeType]),
    [["c1", "ignore"]],
  );
  assert.deepEqual(board.triage[1].cards, []);
  assert.equal(board.triage[5].name, "Resolved");
  assert.equal(board.theme, "foundry");
  assert.equal(board.promptForCompletedCategory, false);
  assert.equal("systemType" in board.lists[0], false);
  assert.deepEqual(
    board.lists[0].cards.map((card) => card.id),
    ["c0"],
  );
});

test("the legacy suggestions container inside triage moves its new cards to Submissions", () => {
  const board = {
    id: "b",
    triage: [
      { id: "raw", cards: [] },
      {
        id: "suggestions",
        name: "Suggestions",
        custom: true,
        cards: [
          { id: "s1", title: "already there" },
          { id: "s2", title: "new", changeType: "auto" },
          { id: "s3", title: "also new", label: "Purple" },
        ],
      },
    ],
    suggestions: [{ id: "submissions", cards: [{ id: "s1", title: "already there, newer" }] }],
  };
  ensureBoardTriage(board);
  assert.equal(board.triage.length, 6);
  assert.ok(!stageIds(board.triage).includes("suggestions"));
  const submissions = board.suggestions[0];
  assert.deepEqual(
    submissions.cards.map((card) => [card.id, card.title, card.changeType, card.label]),
    [
      ["s1", "already there, newer", "ignore", ""],
      ["s2", "new", "ignore", ""],
      ["s3", "also new", "ignore", "purple"],
    ],
  );
});

test("custom workflow lists: first of an id wins, names and accents are repaired, canonical ids are not custom", () => {
  const collection = [
    {
      id: "custom_triage_1",
      custom: true,
      name: "  Waiting on QA  ",
      accent: "green",
      cards: [{ id: "c", changeType: "" }],
    },
    { id: "custom_triage_1", custom: true, name: "Duplicate" },
    { id: "custom_triage_2", custom: true, name: " ".repeat(150), accent: "orange" },
    { id: "custom_triage_3", custom: true, name: "x".repeat(150), showOnMainBoard: "yes" },
    { id: "custom_triage_4", custom: true },
    { id: "raw", custom: true, name: "Not custom" },
    { id: "custom_triage_5", custom: "true", name: "Not exactly true" },
    null,
  ];
  const kept = normalizeCustomWorkflowLists(collection, TRIAGE_STAGES, "triage");
  assert.deepEqual(
    kept.map((list) => [
      list.id,
      list.name.length > 20 ? list.name.length : list.name,
      list.accent,
      list.showOnMainBoard,
    ]),
    [
      ["custom_triage_1", "Waiting on QA", "green", false],
      ["custom_triage_2", "Untitled list", "blue", false],
      ["custom_triage_3", 100, "blue", true],
      ["custom_triage_4", "Untitled list", "blue", false],
    ],
  );
  assert.equal(kept[0].cards[0].changeType, "ignore");
  assert.deepEqual(kept[3].cards, []);
  const suggestions = normalizeCustomWorkflowLists(
    [{ id: "x", custom: true, accent: "orange" }],
    SUGGESTION_STAGES,
    "suggestion",
  );
  assert.equal(suggestions[0].accent, "purple");

  const board = { id: "b", triage: [collection[0], { id: "raw", cards: [] }, collection[1]] };
  ensureBoardTriage(board);
  assert.deepEqual(stageIds(board.triage), [...TRIAGE_STAGES.map((stage) => stage.id), "custom_triage_1"]);
});

test("releases: the active release follows the drafts, versions and status are repaired", () => {
  const board = {
    id: "b",
    releases: [{ id: "r1", version: "1.0.0", status: "published", createdAt: "2026-01-01T00:00:00.000Z" }],
  };
  ensureBoardReleases(board);
  assert.equal(board.activeReleaseId, "r1", "a board whose only release is published keeps it active");
  board.releases.push({ id: "r2", version: "", status: "Published" }, null);
  ensureBoardReleases(board);
  assert.equal(board.activeReleaseId, "r2");
  assert.deepEqual([board.releases.length, board.releases[1].version, board.releases[1].status], [2, "1.0.0", "draft"]);
  assert.match(board.releases[1].createdAt, /Z$/);
  assert.equal(board.releases[0].createdAt, "2026-01-01T00:00:00.000Z");

  board.releases.push({ id: "r3", version: "1.2.0", status: "draft" });
  board.activeReleaseId = "r2";
  ensureBoardReleases(board);
  assert.equal(board.activeReleaseId, "r2", "an active draft is kept even when it is not the last");
});

test("versionIncrementMode is kept when known and otherwise follows the last version", () => {
  const cases = [
    ["v12", undefined, "whole"],
    ["12", "bogus", "whole"],
    ["V12", undefined, "patch"],
    ["12.1", undefined, "patch"],
    ["v12", "minor", "minor"],
    ["1.0.0", "manual", "manual"],
  ];
  for (const [version, mode, expected] of cases) {
    const board = {
      releases: [
        { id: "r0", version: "0.1" },
        { id: "r", version },
      ],
      versionIncrementMode: mode,
    };
    ensureBoardReleases(board);
    assert.equal(board.versionIncrementMode, expected, `${version} ${mode}`);
  }
});

test("a card without targetReleaseId joins the active release; null and empty stay unscheduled", () => {
  const board = {
    id: "b",
    releases: [{ id: "r1", version: "1.0.0", status: "draft" }],
    lists: [
      {
        id: "l",
        cards: [
          { id: "a", title: "a" },
          { id: "b", title: "b", targetReleaseId: null },
        ],
      },
    ],
    triage: [{ id: "raw", cards: [{ id: "c", title: "c", targetReleaseId: "" }] }],
    suggestions: [{ id: "x", custom: true, cards: [{ id: "d", title: "d" }] }],
  };
  ensureBoardTriage(board);
  assert.deepEqual([board.lists[0].cards[0].targetReleaseId, board.lists[0].cards[1].targetReleaseId], ["r1", null]);
  assert.equal(board.triage[0].cards[0].targetReleaseId, "");
  assert.equal(board.suggestions[4].cards[0].targetReleaseId, "r1");
});

test("saved views, templates, custom fields and automation rules are filtered and rebuilt", () => {
  const board = {
    id: "b",
    savedViews: [
      { id: "view_1", name: "n".repeat(70), label: "__none__", priority: "__critical__", view: "calendar", extra: 1 },
      {
        id: "view_2",
        name: "Bad values",
        label: "orange",
        priority: "p7",
        releaseId: "__unscheduled__",
        view: "kanban",
      },
      { id: "view_3" },
      null,
    ],
    cardTemplates: [
      { id: "template_1", name: "Bug", card: { id: "", title: "Bug", label: "RED" } },
      { id: "template_2", name: "No card" },
    ],
    customFieldDefinitions: [
      {
        id: "field_1",
        name: "Severity",
        type: "select",
        options: [" low ", "", 5, null, "x".repeat(70), ...Array(40).fill("o")],
      },
      { id: "field_2", name: "Odd", type: "colour", options: "a,b", showOnCard: 1 },
      { name: "no id" },
    ],
    automationRules: [
      { id: "rule_1", name: "r".repeat(90), triggerType: "card_moved", triggerValue: "resolved", custom: "kept" },
      { id: "rule_2", name: "Off", enabled: false },
      { id: "rule_3", name: "" },
    ],
  };
  ensureBoardTriage(board);
  assert.deepEqual(board.savedViews, [
    {
      id: "view_1",
      name: "n".repeat(60),
      text: "",
      label: "__none__",
      priority: "__critical__",
      releaseId: "__all__",
      view: "calendar",
    },
    {
      id: "view_2",
      name: "Bad values",
      text: "",
      label: "",
      priority: "",
      releaseId: "__unscheduled__",
      view: "board",
    },
  ]);
  assert.equal(board.cardTemplates.length, 1);
  assert.equal(board.cardTemplates[0].card.label, "red");
  assert.equal(board.cardTemplates[0].card.changeType, "ignore");
  const [severity, odd] = board.customFieldDefinitions;
  assert.equal(board.customFieldDefinitions.length, 2);
  assert.equal(severity.options.length, 30);
  assert.deepEqual(severity.options.slice(0, 3), ["low", "5", "x".repeat(60)]);
  assert.deepEqual([odd.type, odd.options, odd.showOnCard, severity.showOnCard], ["text", [], true, false]);
  assert.deepEqual(
    board.automationRules.map((rule) => [rule.name.length, rule.enabled, rule.custom]),
    [
      [80, true, "kept"],
      [3, false, undefined],
    ],
  );
});

function legacyBoard(revisionCount) {
  // Newest first, as stored: the board's title changes with every entry.
  const revisions = [];
  for (let index = 0; index < revisionCount; index += 1) {
    revisions.unshift({
      id: `revision_${index}`,
      createdAt: new Date(Date.UTC(2025, 0, 1, index)).toISOString(),
      changes: [`edit ${index}`],
      snapshot: {
        id: "b",
        name: `Board at ${index}`,
        lists: [{ id: "l", name: "List", cards: [{ id: "c", title: `Title ${index}` }] }],
        triage: [],
        suggestions: [],
      },
    });
  }
  return { id: "b", name: "Board", theme: "neon", revisions };
}

test("migrateState upgrades a workspace without a version, converting legacy revision lists", () => {
  const workspace = { boards: [legacyBoard(25), { id: "b2", theme: "moss" }, null], activeBoardId: "b" };
  const original = structuredClone(workspace.boards[0].revisions);
  assert.equal(migrateState(workspace), workspace);
  assert.equal(workspace.schemaVersion, 11);
  const [board, other] = workspace.boards;
  assert.deepEqual([board.schemaVersion, board.theme, other.schemaVersion, other.theme], [11, "foundry", 11, "moss"]);

  const oldestFirst = [...board.revisions].reverse();
  const checkpoints = oldestFirst.flatMap((entry, position) => (entry.kind === "checkpoint" ? [position] : []));
  assert.deepEqual(checkpoints, [0, 10, 20]);
  assert.deepEqual(
    board.revisions.map((entry) => entry.id),
    original.map((entry) => entry.id),
  );
  let state = null;
  for (const [position, entry] of oldestFirst.entries()) {
    assert.deepEqual(entry.changes, [`edit ${position}`], "other fields are kept");
    if (entry.kind === "checkpoint") {
      assert.equal("delta" in entry, false);
      state = entry.snapshot;
    } else {
      assert.equal("snapshot" in entry, false);
      state = applyRevisionDelta(state, entry.delta);
    }
    assert.deepEqual(state, original[original.length - 1 - position].snapshot, `entry ${position} rebuilds`);
  }
});

test("migrateState runs its steps by version only", () => {
  const cases = [
    [4, { theme: "neon", schemaVersion: 3 }, { theme: "neon", schemaVersion: 3, converted: true }],
    [2, { theme: "neon", schemaVersion: 3 }, { theme: "foundry", schemaVersion: 3, converted: true }],
    [0, { theme: "neon", schemaVersion: 3 }, { theme: "foundry", schemaVersion: 11, converted: true }],
    [5, { theme: "neon", schemaVersion: 3 }, { theme: "neon", schemaVersion: 3, converted: false }],
    ["new", { theme: "neon", schemaVersion: 3 }, { theme: "neon", schemaVersion: 3, converted: false }],
  ];
  for (const [version, fields, expected] of cases) {
    const board = { ...legacyBoard(2), ...fields };
    const workspace = migrateState({ schemaVersion: version, boards: [board] });
    assert.equal(workspace.schemaVersion, 11);
    const converted = board.revisions.every((entry) => entry.kind);
    assert.deepEqual({ theme: board.theme, schemaVersion: board.schemaVersion, converted }, expected, String(version));
  }
  const noBoards = migrateState({ schemaVersion: 11 });
  assert.deepEqual(noBoards.boards, []);
  assert.equal(migrateState(null), null);
});

test("migrateLegacyRevisions leaves converted lists alone and repairs mixed lists onto a sound chain", () => {
  const converted = { revisions: [{ id: "r", kind: "checkpoint", snapshot: { name: "x" } }] };
  const before = JSON.stringify(converted);
  migrateLegacyRevisions(converted);
  assert.equal(JSON.stringify(converted), before);

  const mixed = legacyBoard(3);
  mixed.revisions.push({ id: "orphan_delta", kind: "delta", delta: {} }, null);
  mixed.revisions.splice(1, 0, { id: "no_state" });
  migrateLegacyRevisions(mixed);
  assert.deepEqual(
    mixed.revisions.map((entry) => [entry.id, entry.kind]),
    [
      ["revision_2", "delta"],
      ["revision_1", "delta"],
      ["revision_0", "checkpoint"],
    ],
  );
  ensureBoardReleases(mixed);
  assert.equal(mixed.revisions.length, 3);
});

test("the revision list is cut to the newest 25 entries", () => {
  const board = {
    revisions: Array.from({ length: 30 }, (_, index) => ({ id: `r${index}`, kind: "delta", delta: {} })),
  };
  ensureBoardReleases(board);
  assert.deepEqual(
    board.revisions.map((entry) => entry.id),
    Array.from({ length: 25 }, (_, index) => `r${index}`),
  );
});

test("boards of any shape normalise without failing", () => {
  const shapes = [
    {},
    { lists: "x", triage: {}, suggestions: null, releases: "x", revisions: 5, savedViews: {} },
    { lists: [{ cards: [null, 1, "x", { title: "no id" }] }], triage: [{ id: "raw", cards: [[]] }] },
    { releases: [null, 3, "x"], versionIncrementMode: 7 },
  ];
  for (const board of shapes) {
    assert.doesNotThrow(() => ensureBoardTriage(board), JSON.stringify(board));
    assert.equal(board.triage.length, 6);
    assert.equal(board.suggestions.length, 4);
    assert.ok(board.releases.length >= 1);
  }
  assert.doesNotThrow(() => ensureBoardTriage(null));
});
