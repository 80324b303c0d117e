import assert from "node:assert/strict";
import { test } from "node:test";
import {
  VIEWER_LIMITS,
  findSharedCard,
  sharedCardDetails,
  sharedCardMatches,
  sharedColumns,
  sharedViewerModel,
} from "./viewer-model.js";

function card(id, fields = {}) {
  return { id, title: `Card ${id}`, ...fields };
}

function answer(board = {}, extra = {}) {
  return {
    board: {
      schemaVersion: 1,
      id: "board_1",
      name: "Launch",
      theme: "azure",
      updatedAt: "2026-05-01T10:20:00.000Z",
      scope: { releaseLabel: "1.2 · Upcoming", hasAdditionalFilters: true },
      lists: [{ id: "list_a", name: "Doing", accent: "", showOnMainBoard: false, cards: [card("c1")] }],
      triage: [{ id: "new", name: "New", accent: "red", showOnMainBoard: true, cards: [card("t1")] }],
      suggestions: [{ id: "ideas", name: "Ideas", accent: "green", showOnMainBoard: false, cards: [card("s1")] }],
      ...board,
    },
    mode: "comment",
    comments: [{ card_id: "c1", author_name: "Ann", body: "Looks good", created_at: "2026-05-01T11:00:00Z" }],
    ...extra,
  };
}

const firstCard = (model) => model.board.lists[0].cards[0];

test("a well-formed answer becomes the model the viewer draws", () => {
  const model = sharedViewerModel(answer());
  assert.equal(model.mode, "comment");
  assert.equal(model.board.name, "Launch");
  assert.equal(model.board.theme, "azure");
  assert.deepEqual(model.board.scope, { releaseLabel: "1.2 · Upcoming", hasAdditionalFilters: true });
  assert.deepEqual(
    model.board.triage.map((list) => [list.id, list.name, list.accent, list.showOnMainBoard]),
    [["new", "New", "red", true]],
  );
  assert.deepEqual(model.comments, [
    { cardId: "c1", authorName: "Ann", body: "Looks good", createdAt: "2026-05-01T11:00:00Z" },
  ]);
});

test("answers without a usable board are refused as unavailable", () => {
  for (const value of [
    null,
    undefined,
    "board",
    42,
    [],
    { board: null, mode: null, comments: [] },
    { board: "snapshot", mode: "comment" },
    { board: [], mode: "comment" },
    { board: { name: "No lists at all" }, mode: "comment" },
    { board: { lists: "many", triage: {}, suggestions: 3 } },
  ]) {
    const model = sharedViewerModel(value);
    assert.equal(model.board, null, JSON.stringify(value));
    assert.deepEqual(model.comments, []);
    assert.equal(model.mode, "read");
  }
});

test("fields of unexpected shape fall back to their safe defaults", () => {
  const cases = [
    ["board name", { name: { toString: "x" } }, (m) => m.board.name, "Shared Tambry board"],
    ["unknown theme", { theme: "url(javascript:alert(1))" }, (m) => m.board.theme, "foundry"],
    ["theme of another type", { theme: ["azure"] }, (m) => m.board.theme, "foundry"],
    ["bad time", { updatedAt: "yesterday-ish" }, (m) => m.board.updatedAt, ""],
    [
      "scope flag as text",
      { scope: { hasAdditionalFilters: "true" } },
      (m) => m.board.scope.hasAdditionalFilters,
      false,
    ],
    [
      "accent as a CSS value",
      { lists: [{ id: "l", accent: "red;background:url(x)", cards: [] }] },
      (m) => m.board.lists[0].accent,
      "",
    ],
    ["list without id", { lists: [{ name: "Ghost", cards: [card("g")] }] }, (m) => m.board.lists.length, 0],
    ["list entries not records", { lists: [null, 3, "list", [card("x")]] }, (m) => m.board.lists.length, 0],
    ["cards not a list", { lists: [{ id: "l", cards: { 0: card("x") } }] }, (m) => m.board.lists[0].cards.length, 0],
    ["card without id", { lists: [{ id: "l", cards: [{ title: "No id" }] }] }, (m) => m.board.lists[0].cards.length, 0],
    ["numeric card id", { lists: [{ id: "l", cards: [{ id: 7 }] }] }, (m) => m.board.lists[0].cards.length, 0],
    [
      "label outside the palette",
      { lists: [{ id: "l", cards: [card("x", { label: "#ff0000" })] }] },
      (m) => firstCard(m).label,
      "",
    ],
    [
      "priority outside p0–p3",
      { lists: [{ id: "l", cards: [card("x", { priority: "p9" })] }] },
      (m) => firstCard(m).priority,
      "",
    ],
    [
      "due date not a day",
      { lists: [{ id: "l", cards: [card("x", { dueDate: "2026-13-45T00:00" })] }] },
      (m) => firstCard(m).dueDate,
      "",
    ],
    [
      "completed as text",
      { lists: [{ id: "l", cards: [card("x", { completed: "yes" })] }] },
      (m) => firstCard(m).completed,
      false,
    ],
    [
      "blank title",
      { lists: [{ id: "l", cards: [card("x", { title: "   " })] }] },
      (m) => firstCard(m).title,
      "Untitled",
    ],
    [
      "title as a record",
      { lists: [{ id: "l", cards: [card("x", { title: { html: "<b>" } })] }] },
      (m) => firstCard(m).title,
      "Untitled",
    ],
  ];
  for (const [name, board, read, expected] of cases) {
    assert.deepEqual(read(sharedViewerModel(answer(board))), expected, name);
  }
});

test("attachments keep only web addresses, and a cover only when it is one of them", () => {
  const attachments = [
    { id: "a1", label: "Log", url: "https://example.com/log.txt", isImage: false },
    { id: "a2", label: "", url: "http://example.com/shot.png", isImage: true },
    { id: "a3", label: "Script", url: "javascript:alert(1)", isImage: false },
    { id: "a4", label: "Inline", url: "data:image/png;base64,AAAA", isImage: true },
    { id: "a5", label: "File", url: "file:///etc/passwd" },
    { id: "a6", label: "Relative", url: "/private/path" },
    { id: "a7", label: "Not text", url: { href: "https://example.com" } },
    "https://example.com/bare-string",
  ];
  const cases = [
    ["a2", "a2"],
    ["a3", ""],
    ["a4", ""],
    ["missing", ""],
  ];
  for (const [coverAttachmentId, expected] of cases) {
    const model = sharedViewerModel(
      answer({ lists: [{ id: "l", cards: [card("x", { attachments, coverAttachmentId })] }] }),
    );
    const shown = firstCard(model);
    assert.deepEqual(
      shown.attachments.map((attachment) => [attachment.id, attachment.label, attachment.url, attachment.isImage]),
      [
        ["a1", "Log", "https://example.com/log.txt", false],
        ["a2", "Attachment", "http://example.com/shot.png", true],
      ],
    );
    assert.equal(shown.coverAttachmentId, expected, coverAttachmentId);
  }
});

test("texts stay text: markup is kept as written, control characters are made visible, lengths are bounded", () => {
  const markup = '<img src=x onerror="alert(1)"><script>alert(2)</script>';
  const model = sharedViewerModel(
    answer(
      {
        lists: [
          {
            id: "l",
            name: "A\u0000B",
            cards: [card("c1", { title: markup, description: "line 1\nline 2\ttab\u0007" })],
          },
        ],
      },
      {
        comments: [
          { card_id: "c1", author_name: "x".repeat(500), body: markup, created_at: "2026-05-01T11:00:00Z" },
          { card_id: "c1", author_name: "Long", body: "y".repeat(12000), created_at: "2026-05-01T11:00:00Z" },
          { card_id: "c1", author_name: "Bell\u0007", body: "ring\u001b[31m", created_at: "not a time" },
          { card_id: "c1", author_name: "Blank", body: "   " },
          { card_id: 5, author_name: "Bad card", body: "dropped" },
          "not a comment",
        ],
      },
    ),
  );
  assert.equal(model.board.lists[0].name, "A\uFFFDB");
  assert.equal(firstCard(model).title, markup.slice(0, 160));
  assert.equal(firstCard(model).description, "line 1\nline 2\ttab\uFFFD");
  assert.deepEqual(
    model.comments.map((comment) => [comment.authorName.length, comment.body.length, comment.createdAt]),
    [
      [80, markup.length, "2026-05-01T11:00:00Z"],
      [4, VIEWER_LIMITS.commentBody, "2026-05-01T11:00:00Z"],
      [5, 9, ""],
    ],
  );
  assert.equal(model.comments[0].body, markup);
  assert.equal(model.comments[2].authorName, "Bell\uFFFD");
  assert.equal(model.comments[2].body, "ring\uFFFD[31m");
});

test("a card id repeated anywhere in the snapshot is kept once, where it first appears", () => {
  const model = sharedViewerModel(
    answer({
      lists: [{ id: "l", cards: [card("dup", { title: "First" }), card("dup", { title: "Second" })] }],
      triage: [{ id: "t", cards: [card("dup", { title: "Third" })] }],
    }),
  );
  assert.deepEqual(
    model.board.lists[0].cards.map((entry) => entry.title),
    ["First"],
  );
  assert.deepEqual(model.board.triage[0].cards, []);
  assert.equal(findSharedCard(model.board, "dup").title, "First");
});

test("only a 'comment' mode allows comments", () => {
  for (const [mode, expected] of [
    ["comment", "comment"],
    ["read", "read"],
    ["COMMENT", "read"],
    [true, "read"],
    [undefined, "read"],
  ]) {
    assert.equal(sharedViewerModel(answer({}, { mode })).mode, expected, String(mode));
  }
});

test("search looks at title, description, version and environment only", () => {
  const shared = {
    title: "Crash on save",
    description: "Happens after export",
    version: "2.4.1",
    environment: "Windows 11",
    checklist: [{ text: "checklist-only", done: false }],
    attachments: [{ label: "attachment-only", url: "https://example.com/" }],
    reproductionSteps: "steps-only",
  };
  for (const [search, expected] of [
    ["", true],
    ["   ", true],
    ["CRASH", true],
    ["  export ", true],
    ["2.4", true],
    ["windows", true],
    ["checklist-only", false],
    ["attachment-only", false],
    ["steps-only", false],
  ]) {
    assert.equal(sharedCardMatches(shared, search), expected, search);
  }
});

test("the board tab shows promoted triage, then promoted suggestions, then the main lists", () => {
  const { board } = sharedViewerModel(
    answer({
      triage: [
        { id: "t1", showOnMainBoard: true, cards: [] },
        { id: "t2", showOnMainBoard: false, cards: [] },
      ],
      suggestions: [{ id: "s1", showOnMainBoard: true, cards: [] }],
      lists: [{ id: "l1", cards: [] }],
    }),
  );
  const columns = (view) => sharedColumns(board, view).map(({ list, source }) => [list.id, source]);
  assert.deepEqual(columns("board"), [
    ["t1", "Bug Triage"],
    ["s1", "Suggestions"],
    ["l1", ""],
  ]);
  assert.deepEqual(columns("triage"), [
    ["t1", ""],
    ["t2", ""],
  ]);
  assert.deepEqual(columns("suggestions"), [["s1", ""]]);
});

test("card details list the filled items in their order", () => {
  const full = {
    description: "It broke",
    version: "1.0",
    environment: "Linux",
    reproductionSteps: "1. Open",
    expectedResult: "Works",
    actualResult: "Fails",
  };
  assert.deepEqual(sharedCardDetails(full), [
    "It broke",
    "Version: 1.0",
    "Environment: Linux",
    "Steps to reproduce:\n1. Open",
    "Expected:\nWorks",
    "Actual:\nFails",
  ]);
  assert.deepEqual(sharedCardDetails({ ...full, description: "", version: "", actualResult: "" }), [
    "Environment: Linux",
    "Steps to reproduce:\n1. Open",
    "Expected:\nWorks",
  ]);
});

// Random mutations of a valid answer: whatever arrives, the model holds only the known shapes.
function randomValue(random, depth) {
  const pick = Math.floor(random() * 10);
  if (pick === 0) return null;
  if (pick === 1) return random() * 1e6 - 5e5;
  if (pick === 2) return random() < 0.5;
  if (pick === 3) return "<script>alert(1)</script>\u0000".repeat(1 + Math.floor(random() * 3));
  if (pick === 4) return "javascript:alert(1)";
  if (pick === 5 && depth < 3) return [randomValue(random, depth + 1), randomValue(random, depth + 1)];
  if (pick === 6 && depth < 3) return { id: randomValue(random, depth + 1), url: randomValue(random, depth + 1) };
  if (pick === 7) return undefined;
  if (pick === 8) return "x".repeat(Math.floor(random() * 30000));
  return "https://example.com/a.png";
}

function mutate(value, random) {
  if (Array.isArray(value)) {
    const copy = value.map((entry) => (random() < 0.8 ? mutate(entry, random) : randomValue(random, 0)));
    if (random() < 0.2) copy.push(randomValue(random, 0));
    if (random() < 0.1) copy.push(...copy);
    return copy;
  }
  if (value && typeof value === "object") {
    const copy = {};
    for (const [key, entry] of Object.entries(value)) {
      if (random() < 0.1) continue;
      copy[key] = random() < 0.75 ? mutate(entry, random) : randomValue(random, 0);
    }
    if (random() < 0.1) copy.__proto__extra = randomValue(random, 0);
    return copy;
  }
  return random() < 0.7 ? value : randomValue(random, 0);
}

function seeded(seed) {
  let value = seed >>> 0;
  return () => {
    value = (value * 1664525 + 1013904223) >>> 0;
    return value / 2 ** 32;
  };
}

// eslint-disable-next-line no-control-regex
const CONTROL_CHARACTER = /[\u0000-\u0008\u000b-\u001f\u007f-\u009f]/;

function assertClean(model) {
  const isText = (value, limit) => typeof value === "string" && value.length <= limit && !CONTROL_CHARACTER.test(value);
  assert.ok(["read", "comment"].includes(model.mode));
  if (!model.board) {
    assert.deepEqual(model.comments, []);
    return;
  }
  const { board } = model;
  assert.ok(["foundry", "obsidian", "azure", "ember", "moss", "amethyst"].includes(board.theme));
  assert.ok(isText(board.name, VIEWER_LIMITS.boardName) && board.name !== "");
  const ids = new Set();
  for (const list of [...board.lists, ...board.triage, ...board.suggestions]) {
    assert.ok(isText(list.id, VIEWER_LIMITS.id) && list.id !== "");
    assert.ok(["", "blue", "purple", "green", "yellow", "red"].includes(list.accent));
    assert.equal(typeof list.showOnMainBoard, "boolean");
    for (const shown of list.cards) {
      assert.ok(!ids.has(shown.id));
      ids.add(shown.id);
      assert.ok(isText(shown.title, 160) && shown.title !== "");
      assert.ok(["", "p0", "p1", "p2", "p3"].includes(shown.priority));
      assert.ok(["", "blue", "purple", "green", "yellow", "red"].includes(shown.label));
      for (const attachment of shown.attachments) {
        assert.match(attachment.url, /^https?:\/\//);
        assert.equal(typeof attachment.isImage, "boolean");
      }
      for (const item of shown.checklist) assert.ok(isText(item.text, 500) && typeof item.done === "boolean");
      assert.ok(
        shown.coverAttachmentId === "" || shown.attachments.some((entry) => entry.id === shown.coverAttachmentId),
      );
    }
  }
  for (const comment of model.comments) {
    assert.ok(isText(comment.authorName, VIEWER_LIMITS.authorName));
    assert.ok(typeof comment.body === "string" && comment.body.length <= VIEWER_LIMITS.commentBody);
  }
}

test("random mutations of a valid answer always give a clean model", () => {
  const valid = answer({
    lists: [
      {
        id: "l",
        name: "List",
        accent: "blue",
        showOnMainBoard: true,
        cards: [
          card("x", {
            label: "red",
            priority: "p1",
            dueDate: "2026-05-02",
            checklist: [{ text: "one", done: true }],
            attachments: [{ id: "a", label: "Shot", url: "https://example.com/s.png", isImage: true }],
            coverAttachmentId: "a",
          }),
        ],
      },
    ],
  });
  const random = seeded(20260501);
  for (let round = 0; round < 3000; round += 1) assertClean(sharedViewerModel(mutate(valid, random)));
});
