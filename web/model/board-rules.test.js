// The board view's pure rules, checked without a page: tile height estimates of the virtual
// list, the keyword/label/priority filter, and the command palette's result groups and limits.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { FILTER_ALL_RELEASES, VIEWS } from "../core/constants.js";
import { estimatedCardHeight } from "./card-front.js";
import { applyViewFilters, cardSearchText } from "./filters.js";
import { paletteResults as resultsFor } from "./palette.js";

const ALL_DESTINATIONS = VIEWS.filter((view) => view.palette).map((view) => ({ view: view.id, ...view.palette }));
const paletteResults = (query, boards) => resultsFor(query, boards, ALL_DESTINATIONS);

const COVER = { id: "attachment_1", label: "Shot", url: "https://example.com/shot.png" };

describe("estimatedCardHeight", () => {
  const cases = [
    ["one line", { title: "x".repeat(34) }, false, 55],
    ["second line from 35 characters", { title: "x".repeat(35) }, false, 74],
    ["empty title still one line", { title: "" }, false, 55],
    ["meta row for a due date", { title: "a", dueDate: "2026-01-02" }, false, 90],
    ["meta row for comments", { title: "a", comments: [{ text: "c" }] }, false, 90],
    ["cover", { title: "a", attachments: [COVER] }, false, 55 + 35 + 196],
    ["removed cover", { title: "a", attachments: [COVER], coverAttachmentId: false }, false, 90],
    ["compact ignores everything", { title: "x".repeat(200), attachments: [COVER] }, true, 29],
  ];
  for (const [name, card, compact, height] of cases) {
    test(name, () => assert.equal(estimatedCardHeight(card, compact), height));
  }
});

describe("applyViewFilters: keyword, label and priority", () => {
  const entries = [
    { card: { id: "a", title: "Alpha", label: "red", priority: "p0" } },
    { card: { id: "b", title: "Beta", label: "", priority: "p1", customFields: { f: 42 } } },
    { card: { id: "c", title: "Gamma", label: "blue", priority: "", attachments: [{ label: "Log", url: "" }] } },
  ];
  const ids = (filters) =>
    applyViewFilters(entries, { text: "", label: "", priority: "", ...filters }, FILTER_ALL_RELEASES).entries.map(
      (e) => e.card.id,
    );

  test("each filter and sentinel", () => {
    assert.deepEqual(ids({}), ["a", "b", "c"]);
    assert.deepEqual(ids({ text: "  ALP " }), ["a"]);
    assert.deepEqual(ids({ text: "42" }), ["b"]);
    assert.deepEqual(ids({ text: "log" }), ["c"]);
    assert.deepEqual(ids({ label: "__none__" }), ["b"]);
    assert.deepEqual(ids({ priority: "__none__" }), ["c"]);
    assert.deepEqual(ids({ priority: "__critical__" }), ["a", "b"]);
    assert.deepEqual(ids({ priority: "__critical__", label: "red" }), ["a"]);
  });

  test("the searchable text keeps its order and drops empty parts", () => {
    const card = {
      title: "T",
      description: "",
      reporter: "R",
      comments: [{ text: "C" }],
      attachments: [{ label: "L", url: "https://u.example/" }],
      customFields: { x: true },
    };
    assert.equal(cardSearchText(card), "t r c l https://u.example/ true");
  });
});

describe("paletteResults", () => {
  const board = (index, viewCount) => ({
    id: `board_${index}`,
    name: `Board ${index}`,
    lists: [{ id: `list_${index}`, name: "List", cards: [] }],
    triage: [{ id: "raw", name: "Raw Intake", cards: [] }],
    suggestions: [{ id: "submissions", name: "Submissions", cards: [] }],
    savedViews: Array.from({ length: viewCount }, (_, view) => ({ id: `view_${index}_${view}`, name: `View ${view}` })),
    fill(cards) {
      const [lists, triage, suggestions] = cards;
      this.lists[0].cards = lists;
      this.triage[0].cards = triage;
      this.suggestions[0].cards = suggestions;
      return this;
    },
  });
  const cards = (prefix, count) =>
    Array.from({ length: count }, (_, n) => ({ id: `${prefix}${n}`, title: `needle ${n}` }));

  test("an empty query lists every action and at most 12 saved views, and no cards", () => {
    const boards = [board(1, 8).fill([cards("l", 3), [], []]), board(2, 8)];
    const result = paletteResults("", boards);
    assert.equal(result.actions.length, 7);
    assert.equal(result.views.length, 12);
    assert.deepEqual(result.cards, []);
  });

  test("cards come from lists, triage and suggestions in that order, at most 60", () => {
    const boards = [board(1, 0).fill([cards("l", 2), cards("t", 2), cards("s", 2)])];
    assert.deepEqual(
      paletteResults("NEEDLE", boards).cards.map((result) => [result.card.id, result.type]),
      [
        ["l0", "board"],
        ["l1", "board"],
        ["t0", "triage"],
        ["t1", "triage"],
        ["s0", "suggestions"],
        ["s1", "suggestions"],
      ],
    );
    const many = [board(1, 0).fill([cards("l", 50), cards("t", 50), []])];
    assert.equal(paletteResults("needle", many).cards.length, 60);
  });

  test("commands are matched by title and detail like destinations, and all show for an empty query", () => {
    const commands = [
      { id: "new-card", title: "New card", detail: "Add a card to the board's first list" },
      { id: "theme-azure", title: "Switch to Midnight Azure", detail: "Colour theme" },
      { id: "theme-moss", title: "Switch to Verdant Moss", detail: "Colour theme" },
    ];
    const ids = (query) => resultsFor(query, [], ALL_DESTINATIONS, commands).commands.map((command) => command.id);
    assert.deepEqual(ids(""), ["new-card", "theme-azure", "theme-moss"]);
    assert.deepEqual(ids("  THEME "), ["theme-azure", "theme-moss"]);
    assert.deepEqual(ids("azure"), ["theme-azure"]);
    assert.deepEqual(ids("zzz"), []);
    assert.deepEqual(
      resultsFor("table", [], ALL_DESTINATIONS).actions.map((action) => action.view),
      ["table"],
    );
    assert.deepEqual(resultsFor("", [], ALL_DESTINATIONS).commands, [], "no commands given, none shown");
  });

  test("a query matches the container and board names, and action details", () => {
    const boards = [board(1, 0).fill([[{ id: "x", title: "Unrelated" }], [], []])];
    assert.deepEqual(
      paletteResults("board 1", boards).cards.map((result) => result.card.id),
      ["x"],
    );
    assert.deepEqual(
      paletteResults("due dates", boards).actions.map((action) => action.view),
      ["calendar"],
    );
  });
});
