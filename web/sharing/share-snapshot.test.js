import assert from "node:assert/strict";
import { test } from "node:test";
import {
  captureShareFilter,
  cardMatchesShareFilter,
  reporterStatusSnapshot,
  resolveShareFilter,
  sharedBoardSnapshot,
} from "./share-snapshot.js";

const NOW = new Date("2027-01-02T10:00:00.000Z");

// Every field a card can carry, private ones included, so a leak shows as an extra key.
function fullCard(overrides = {}) {
  return {
    id: "card_1",
    title: "Crash on load",
    description: "Game exits",
    priority: "p2",
    label: "red",
    dueDate: "2027-02-01",
    completed: false,
    checklist: [{ id: "item_1", text: "Reproduce", done: true, secret: "x" }],
    attachments: [
      { id: "att_web", label: "Log", url: "https://example.com/log.txt" },
      { id: "att_private", label: "Screenshot", url: "", storagePath: "user/board/shot.png", isImage: true },
      { id: "att_inline", label: "Inline", url: "data:image/png;base64,AAAA" },
      { id: "att_script", label: "Bad", url: "javascript:alert(1)" },
    ],
    coverAttachmentId: "att_private",
    version: "1.2",
    environment: "Windows",
    reproductionSteps: "Open",
    expectedResult: "Runs",
    actualResult: "Exits",
    reporter: "alice#1234",
    comments: [{ id: "comment_1", text: "internal note", createdAt: "2027-01-01T00:00:00Z" }],
    activity: [{ text: "Created" }],
    sourceUrl: "https://discord.com/channels/1/2",
    discordThreadId: "123",
    discordForumThreadId: "456",
    discordPrivateSubmission: true,
    customFields: { field_1: "secret value" },
    linkedCards: [{ cardId: "card_2" }],
    changeType: "fixed",
    targetReleaseId: "",
    ...overrides,
  };
}

function board(overrides = {}) {
  return {
    id: "board_1",
    name: "Mod",
    theme: "azure",
    activeReleaseId: "rel_b",
    releases: [
      { id: "rel_a", version: "1.0", status: "published" },
      { id: "rel_b", version: "1.1", status: "draft" },
    ],
    lists: [{ id: "list_1", name: "Backlog", accent: "", cards: [fullCard()] }],
    triage: [{ id: "raw", name: "Raw Intake", accent: "blue", showOnMainBoard: true, cards: [] }],
    suggestions: [{ id: "submissions", name: "", accent: "purple", cards: [] }],
    ...overrides,
  };
}

const SHARED_CARD_KEYS = [
  "actualResult",
  "attachments",
  "checklist",
  "completed",
  "coverAttachmentId",
  "description",
  "dueDate",
  "environment",
  "expectedResult",
  "id",
  "label",
  "priority",
  "reproductionSteps",
  "title",
  "version",
];

test("a shared card carries only the allowed fields and external attachments", () => {
  const snapshot = sharedBoardSnapshot(board(), { releaseId: "__all__" }, NOW);
  const card = snapshot.lists[0].cards[0];
  assert.deepEqual(Object.keys(card).sort(), SHARED_CARD_KEYS);
  assert.deepEqual(card.attachments, [
    { id: "att_web", label: "Log", url: "https://example.com/log.txt", isImage: false },
  ]);
  assert.deepEqual(card.checklist, [{ text: "Reproduce", done: true }]);
  // The cover is the private image, which is not shared: no cover either.
  assert.equal(card.coverAttachmentId, "");
  const text = JSON.stringify(snapshot);
  for (const secret of ["alice#1234", "internal note", "discord.com", "secret value", "card_2", "user/board", "data:"])
    assert.ok(!text.includes(secret), secret);
});

test("a cover is shared when it is one of the shared attachments", () => {
  const card = fullCard({
    attachments: [{ id: "att_img", label: "", url: "https://example.com/a.png" }],
    coverAttachmentId: "att_img",
  });
  const shared = sharedBoardSnapshot(board({ lists: [{ id: "l", cards: [card] }] }), { releaseId: "__all__" }, NOW)
    .lists[0].cards[0];
  assert.equal(shared.coverAttachmentId, "att_img");
  assert.deepEqual(shared.attachments, [
    { id: "att_img", label: "Attachment", url: "https://example.com/a.png", isImage: true },
  ]);
});

test("the snapshot names, theme, scope and list shapes", () => {
  const snapshot = sharedBoardSnapshot(board({ name: "  ", theme: "neon" }), { releaseId: "rel_a", text: "x" }, NOW);
  assert.equal(snapshot.schemaVersion, 1);
  assert.equal(snapshot.name, "Shared Tambry board");
  assert.equal(snapshot.theme, "foundry");
  assert.equal(snapshot.updatedAt, NOW.toISOString());
  assert.deepEqual(snapshot.scope, { releaseLabel: "1.0 · Published", hasAdditionalFilters: true });
  assert.deepEqual(snapshot.triage[0], {
    id: "raw",
    name: "Raw Intake",
    accent: "blue",
    showOnMainBoard: true,
    cards: [],
  });
  assert.equal(snapshot.suggestions[0].name, "Untitled list");
  assert.equal(snapshot.suggestions[0].showOnMainBoard, false);
});

test("capturing the view's filters: release fallbacks, labels, and no critical filter", () => {
  const cases = [
    [null, {}, { releaseId: "rel_b", releaseLabel: "1.1 · Upcoming", text: "", label: "", priority: "" }],
    ["__all__", { priority: "__critical__" }, { releaseId: "__all__", releaseLabel: "All releases", priority: "" }],
    ["__unscheduled__", { label: "__none__" }, { releaseLabel: "Unscheduled", label: "__none__" }],
    ["rel_gone", { label: "pink", priority: "p9" }, { releaseLabel: "Current release", label: "", priority: "" }],
    ["rel_a", { text: `  ${"a".repeat(600)} `, priority: "p0" }, { text: "a".repeat(500), priority: "p0" }],
  ];
  for (const [viewRelease, filters, expected] of cases) {
    const captured = captureShareFilter(board(), viewRelease, filters);
    for (const [field, value] of Object.entries(expected))
      assert.equal(captured[field], value, `${viewRelease} ${field}`);
  }
  assert.equal(captureShareFilter(board({ activeReleaseId: "" }), null, {}).releaseId, "__all__");
});

test("a stored filter is resolved again: a deleted release falls back to the active one", () => {
  const cases = [
    [board(), { releaseId: "rel_deleted" }, "rel_b", "1.1 · Upcoming"],
    [board({ activeReleaseId: "" }), { releaseId: "rel_deleted" }, "__all__", "All releases"],
    [board({ activeReleaseId: "rel_deleted" }), { releaseId: "rel_deleted" }, "__all__", "All releases"],
    [board(), { releaseId: "rel_a", releaseLabel: "stale" }, "rel_a", "1.0 · Published"],
    [board(), { releaseId: "__unscheduled__" }, "__unscheduled__", "Unscheduled"],
  ];
  for (const [target, stored, releaseId, releaseLabel] of cases) {
    const resolved = resolveShareFilter(target, stored);
    assert.deepEqual([resolved.releaseId, resolved.releaseLabel], [releaseId, releaseLabel], stored.releaseId);
  }
  assert.equal(resolveShareFilter(board(), { releaseId: "__all__", priority: "__critical__" }).priority, "");
});

test("the share filter test", () => {
  const card = fullCard({ targetReleaseId: "rel_a", label: "", priority: "p1" });
  const cases = [
    [{ releaseId: "__all__" }, true],
    [{ releaseId: "__unscheduled__" }, false],
    [{ releaseId: "rel_a" }, true],
    [{ releaseId: "rel_b" }, false],
    [{ releaseId: "__all__", text: "ALICE#1234" }, true],
    [{ releaseId: "__all__", text: "internal note" }, true],
    [{ releaseId: "__all__", text: "log https://example.com/log" }, true],
    [{ releaseId: "__all__", text: "secret value" }, false],
    [{ releaseId: "__all__", label: "__none__" }, true],
    [{ releaseId: "__all__", label: "red" }, false],
    [{ releaseId: "__all__", priority: "p1" }, true],
    [{ releaseId: "__all__", priority: "__none__" }, false],
  ];
  for (const [filter, passes] of cases)
    assert.equal(cardMatchesShareFilter(card, filter), passes, JSON.stringify(filter));
  assert.equal(cardMatchesShareFilter(fullCard(), { releaseId: "__unscheduled__" }), true);
});

test("a snapshot shares only the cards its filter passes, in board order", () => {
  const cards = [
    fullCard({ id: "c1", priority: "p0" }),
    fullCard({ id: "c2", priority: "p3" }),
    fullCard({ id: "c3", priority: "p0", targetReleaseId: "rel_a" }),
  ];
  const shared = (filter) =>
    sharedBoardSnapshot(board({ lists: [{ id: "l", cards }] }), filter, NOW).lists[0].cards.map((card) => card.id);
  assert.deepEqual(shared({ releaseId: "__all__", priority: "__critical__" }), ["c1", "c2", "c3"]);
  assert.deepEqual(shared({ releaseId: "__unscheduled__", priority: "p0" }), ["c1"]);
  assert.deepEqual(shared({ releaseId: "rel_a" }), ["c3"]);
});

test("a reporter snapshot holds the card's own container with that one card", () => {
  const triageCard = fullCard({ id: "t1" });
  const source = board({
    name: "",
    triage: [
      { id: "raw", name: "", accent: "blue", showOnMainBoard: true, cards: [fullCard({ id: "t0" }), triageCard] },
    ],
  });
  const snapshot = reporterStatusSnapshot(source, "t1", NOW);
  assert.equal(snapshot.id, "board_1:reporter:t1");
  assert.equal(snapshot.name, "Tambry · Report status");
  assert.deepEqual(snapshot.scope, { releaseLabel: "Your report", hasAdditionalFilters: false });
  assert.deepEqual(snapshot.lists, []);
  assert.deepEqual(snapshot.suggestions, []);
  assert.equal(snapshot.triage.length, 1);
  assert.deepEqual(Object.keys(snapshot.triage[0]), ["id", "name", "accent", "cards"]);
  assert.equal(snapshot.triage[0].name, "Status");
  assert.deepEqual(
    snapshot.triage[0].cards.map((card) => card.id),
    ["t1"],
  );
  assert.ok(!JSON.stringify(snapshot).includes("alice#1234"));
  assert.equal(reporterStatusSnapshot(source, "missing", NOW), null);
  assert.equal(reporterStatusSnapshot(null, "t1", NOW), null);
});
