import { test } from "node:test";
import assert from "node:assert/strict";
import {
  CARD_STORAGE_DEFAULTS,
  CARD_TEXT_LIMITS,
  attachmentPathsRemoved,
  collectAttachmentStoragePaths,
  compactBoardCardDefaults,
  compactCardDefaultsInPlace,
  compactRevisionCardDefaults,
  hydrateCardDefaults,
  remapDuplicatedAttachments,
  validateCardTextLimits,
} from "./cards.js";

test("a card stored as id, title and release hydrates fully and compacts back to the same three fields", () => {
  const stored = { id: "card_1", title: "Fix crash", targetReleaseId: "release_1" };
  const card = hydrateCardDefaults(structuredClone(stored));
  assert.equal(card.changeType, "ignore");
  assert.equal(card.discordPrivateSubmission, false);
  for (const field of ["checklist", "attachments", "comments", "activity", "linkedCards"])
    assert.deepEqual(card[field], []);
  assert.deepEqual(card.customFields, {});
  for (const [field, value] of Object.entries(CARD_STORAGE_DEFAULTS)) assert.equal(card[field], value, field);
  assert.deepEqual(compactCardDefaultsInPlace(card), stored);
  assert.equal(JSON.stringify(card), JSON.stringify(stored));
});

test("compaction drops only values exactly at their default", () => {
  const card = hydrateCardDefaults({ id: "c", title: "t" });
  card.changeType = "fixed";
  card.label = "blue";
  card.customFields = { field_1: 3 };
  card.checklist = [{ id: "check_1", text: "a", done: false }];
  card.extra = "";
  compactCardDefaultsInPlace(card);
  assert.deepEqual(card, {
    id: "c",
    title: "t",
    changeType: "fixed",
    label: "blue",
    customFields: { field_1: 3 },
    checklist: [{ id: "check_1", text: "a", done: false }],
    extra: "",
  });
  assert.equal("discordPrivateSubmission" in card, false);
});

test("values of the wrong type are neither removed nor repaired, except list fields and the custom field map", () => {
  const card = { id: "c", title: "t", priority: 0, discordPrivateSubmission: "false", changeType: null };
  hydrateCardDefaults(card);
  assert.equal(card.priority, 0);
  assert.equal(card.discordPrivateSubmission, "false");
  assert.equal(card.changeType, null);
  compactCardDefaultsInPlace(card);
  assert.deepEqual(card, { id: "c", title: "t", priority: 0, discordPrivateSubmission: "false", changeType: null });

  const broken = hydrateCardDefaults({ id: "c", checklist: "x", comments: null, customFields: ["a"] });
  assert.deepEqual(broken.checklist, []);
  assert.deepEqual(broken.comments, []);
  assert.deepEqual(broken.customFields, {});
});

test("hydration and compaction leave non-records as they are", () => {
  for (const value of [null, undefined, 5, "card", [1, 2]]) {
    assert.equal(hydrateCardDefaults(value), value);
    assert.equal(compactCardDefaultsInPlace(value), value);
  }
});

const repeat = (length) => "x".repeat(length);

test("single-field limits: the limit itself passes, one more fails with the field's caption", () => {
  const cases = [
    ["title", "Title"],
    ["description", "Description"],
    ["reporter", "Reporter"],
    ["version", "Version"],
    ["environment", "Environment"],
    ["sourceUrl", "Source URL"],
    ["reproductionSteps", "Reproduction steps"],
    ["expectedResult", "Expected result"],
    ["actualResult", "Actual result"],
  ];
  for (const [field, caption] of cases) {
    const limit = CARD_TEXT_LIMITS[field];
    const atLimit = validateCardTextLimits({ [field]: repeat(limit) }, "en-US");
    assert.equal(atLimit.ok, true, field);
    assert.equal(atLimit.total, limit);
    const over = validateCardTextLimits({ [field]: repeat(limit + 1) }, "en-US");
    assert.equal(over.ok, false, field);
    assert.equal(over.field, field);
    assert.equal(over.length, limit + 1);
    assert.equal(over.limit, limit);
    assert.ok(over.message.startsWith(`${caption} is `), over.message);
  }
});

test("limit messages use locale grouping and name the first offending field in table order", () => {
  const result = validateCardTextLimits({ title: repeat(161), description: repeat(12001) }, "en-US");
  assert.deepEqual(result, {
    ok: false,
    field: "title",
    length: 161,
    limit: 160,
    total: 161,
    message: "Title is 161 characters. The limit is 160.",
  });
  const description = validateCardTextLimits({ title: "ab", description: repeat(12001) }, "en-US");
  assert.equal(description.message, "Description is 12,001 characters. The limit is 12,000.");
  assert.equal(description.total, 12003);
  const german = validateCardTextLimits({ description: repeat(12001) }, "de-DE");
  assert.equal(german.message, "Description is 12.001 characters. The limit is 12.000.");
  assert.equal(validateCardTextLimits({ title: repeat(161) }, "not a locale!").ok, false);
});

test("the combined limit binds on its own at 32,001 characters", () => {
  const card = {
    description: repeat(12000),
    reproductionSteps: repeat(8000),
    actualResult: repeat(8000),
    expectedResult: repeat(4000),
  };
  assert.equal(validateCardTextLimits(card, "en-US").ok, true);
  card.title = "x";
  assert.deepEqual(validateCardTextLimits(card, "en-US"), {
    ok: false,
    field: "total",
    length: 32001,
    limit: 32000,
    total: 32001,
    message: "This card contains 32,001 characters across its text fields. The combined limit is 32,000.",
  });
});

test("lengths count UTF-16 code units; missing and non-text fields count nothing", () => {
  const result = validateCardTextLimits({ title: "😀".repeat(80), reporter: 42, version: null }, "en-US");
  assert.equal(result.ok, true);
  assert.equal(result.total, 160);
  assert.equal(validateCardTextLimits({ title: "😀".repeat(81) }).field, "title");
  assert.equal(validateCardTextLimits(null).ok, true);
});

function sampleBoard() {
  return {
    id: "board_1",
    name: "Board",
    lists: [{ id: "list_1", name: "Backlog", cards: [hydrateCardDefaults({ id: "card_1", title: "A" })] }],
    triage: [{ id: "raw", name: "Raw Intake", cards: [hydrateCardDefaults({ id: "t_1", title: "B", label: "red" })] }],
    suggestions: [{ id: "submissions", name: "Submissions", cards: [null] }],
    revisions: [
      {
        id: "revision_2",
        kind: "delta",
        delta: { cards: { upsert: [{ id: "card_1", card: hydrateCardDefaults({ id: "card_1", title: "A" }) }] } },
      },
      {
        id: "revision_1",
        kind: "checkpoint",
        snapshot: { lists: [{ id: "list_1", cards: [hydrateCardDefaults({ id: "card_1", title: "A" })] }] },
      },
    ],
  };
}

test("compactBoardCardDefaults copies the board with every card compacted, revisions included unless told", () => {
  const board = sampleBoard();
  const before = JSON.stringify(board);
  const compact = compactBoardCardDefaults(board);
  assert.equal(JSON.stringify(board), before, "the board passed in is unchanged");
  assert.deepEqual(compact.lists[0].cards[0], { id: "card_1", title: "A" });
  assert.deepEqual(compact.triage[0].cards[0], { id: "t_1", title: "B", label: "red" });
  assert.deepEqual(compact.suggestions[0].cards, [null]);
  assert.deepEqual(compact.revisions[0].delta.cards.upsert[0].card, { id: "card_1", title: "A" });
  assert.deepEqual(compact.revisions[1].snapshot.lists[0].cards[0], { id: "card_1", title: "A" });
  compact.lists[0].name = "changed";
  assert.equal(board.lists[0].name, "Backlog");

  const withoutRevisions = compactBoardCardDefaults(board, false);
  assert.equal(withoutRevisions.revisions[1].snapshot.lists[0].cards[0].changeType, "ignore");
  assert.notEqual(withoutRevisions.revisions, board.revisions);
});

test("compactRevisionCardDefaults leaves the stored entry as it was", () => {
  const revision = sampleBoard().revisions[1];
  const copy = compactRevisionCardDefaults(revision);
  assert.deepEqual(copy.snapshot.lists[0].cards[0], { id: "card_1", title: "A" });
  assert.equal(revision.snapshot.lists[0].cards[0].changeType, "ignore");
  assert.equal(compactRevisionCardDefaults(null), null);
});

test("remapDuplicatedAttachments gives new ids in order and moves the cover with its attachment", () => {
  const attachments = [{ id: "a1", url: "https://x/1.png" }, "junk", { id: "a2", storagePath: "user/one.webp" }];
  let counter = 0;
  const makeId = () => `attachment_new${(counter += 1)}`;
  const result = remapDuplicatedAttachments(attachments, "a2", makeId);
  assert.deepEqual(
    result.attachments.map((attachment) => attachment.id),
    ["attachment_new1", "attachment_new2"],
  );
  assert.equal(result.coverAttachmentId, "attachment_new2");
  assert.equal(result.attachments[1].storagePath, "user/one.webp");
  assert.equal(attachments[0].id, "a1", "the source is not changed");
  const cases = [
    [false, false],
    [undefined, undefined],
    ["missing", undefined],
  ];
  for (const [cover, expected] of cases)
    assert.equal(remapDuplicatedAttachments(attachments, cover, makeId).coverAttachmentId, expected);
  assert.deepEqual(remapDuplicatedAttachments(null, "a1", makeId), { attachments: [], coverAttachmentId: undefined });
});

test("storage paths are collected at any depth, once per object, in the order first found", () => {
  const shared = { storagePath: "u/shared.png" };
  const workspace = {
    boards: [
      { lists: [{ cards: [{ attachments: [{ storagePath: "u/a.png" }, { storagePath: "" }, shared] }] }] },
      { revisions: [{ snapshot: { nested: { deeper: [{ storagePath: "u/b.png" }] } } }], again: shared },
    ],
    rows: [{ storagePath: 12 }],
  };
  workspace.self = workspace;
  assert.deepEqual([...collectAttachmentStoragePaths(workspace)], ["u/a.png", "u/shared.png", "u/b.png"]);
  const into = new Set(["existing"]);
  assert.equal(collectAttachmentStoragePaths([{ storagePath: "x" }], into), into);
  assert.deepEqual([...into], ["existing", "x"]);
  assert.deepEqual([...collectAttachmentStoragePaths(null)], []);

  const before = [{ storagePath: "p1" }, { storagePath: "p2" }, { storagePath: "p3" }];
  assert.deepEqual(attachmentPathsRemoved(before, { kept: [{ storagePath: "p2" }] }), ["p1", "p3"]);
});
