import { test } from "node:test";
import assert from "node:assert/strict";
import { duplicatedCardData, ensureCardDetails, isImageAttachment, logCardActivity, newCardData } from "./cards.js";

test("ensureCardDetails resets unknown values and drops malformed links", () => {
  const card = ensureCardDetails({
    id: "c",
    title: "t",
    label: "Blue",
    priority: "P9",
    changeType: "auto",
    discordThreadId: 123,
    discordForumThreadId: false,
    discordPrivateSubmission: 1,
    comments: [{ text: "no id" }, { id: "comment_keep", text: "has id" }],
    attachments: [{ id: "a", url: "https://x/a.png" }, "junk"],
    linkedCards: [
      { cardId: "c2", type: "blocks", note: "dropped field" },
      { cardId: "c3", type: "parent" },
      { type: "related" },
      { cardId: "", type: "related" },
      { cardId: 7, type: "duplicate_of" },
      null,
    ],
    customFields: "broken",
  });
  assert.equal(card.label, "blue");
  assert.equal(card.priority, "");
  assert.equal(card.changeType, "ignore");
  assert.equal(card.discordThreadId, "123");
  assert.equal(card.discordForumThreadId, "");
  assert.equal(card.discordPrivateSubmission, true);
  assert.match(card.comments[0].id, /^comment_/);
  assert.equal(card.comments[1].id, "comment_keep");
  assert.equal(card.attachments[0].legacyImageUnavailable, false);
  assert.deepEqual(card.linkedCards, [
    { cardId: "c2", type: "blocks" },
    { cardId: "7", type: "duplicate_of" },
  ]);
  assert.deepEqual(card.customFields, {});
  assert.equal(ensureCardDetails({ label: "orange", changeType: "FIXED" }).label, "");
  assert.equal(ensureCardDetails({ changeType: "FIXED" }).changeType, "fixed");
  assert.equal(ensureCardDetails(null), null);
});

test("newCardData starts with every default, one creation entry and the extra fields on top", () => {
  const card = newCardData("card_1", "Title", { source: "manual", label: "purple", targetReleaseId: "release_1" });
  assert.equal(card.id, "card_1");
  assert.equal(card.changeType, "ignore");
  assert.equal(card.label, "purple");
  assert.equal(card.source, "manual");
  assert.deepEqual(card.checklist, []);
  assert.deepEqual(card.customFields, {});
  assert.equal(card.activity.length, 1);
  assert.equal(card.activity[0].text, "Card created");
  assert.match(card.activity[0].id, /^activity_/);
  assert.match(card.createdAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  assert.equal(card.activity[0].createdAt, card.createdAt);
});

test("logCardActivity normalises the card and appends one entry", () => {
  const card = logCardActivity({ id: "c", title: "t", label: "RED" }, "Moved to Clean Bugs");
  assert.equal(card.label, "red");
  assert.equal(card.activity.length, 1);
  assert.equal(card.activity[0].text, "Moved to Clean Bugs");
});

function discordReport() {
  return {
    id: "triage_1",
    title: "Crash on start",
    source: "discord-forum",
    discordThreadId: "111",
    discordForumThreadId: "222",
    discordForumChannelId: "333",
    discordPrivateSubmission: true,
    discordReporterId: "444",
    moreInfoRequestedAt: "2026-01-01T00:00:00.000Z",
    resolvedNotifiedAt: "2026-01-02T00:00:00.000Z",
    shippedNotifiedAt: "2026-01-03T00:00:00.000Z",
    checklist: [{ id: "check_1", text: "step", done: true }],
    attachments: [
      { id: "attachment_1", label: "log", url: "https://example.com/log.txt" },
      { id: "attachment_2", label: "shot", storagePath: "user/shot.webp", isImage: true },
    ],
    coverAttachmentId: "attachment_2",
    comments: [{ id: "comment_1", text: "note", createdAt: "2026-01-01T00:00:00.000Z" }],
    activity: [{ id: "activity_1", text: "Card created", createdAt: "2026-01-01T00:00:00.000Z" }],
    linkedCards: [{ cardId: "card_9", type: "related" }],
    customFields: { field_1: "x" },
  };
}

test("duplicatedCardData makes a card of its own and moves the cover to the copy's attachment", () => {
  const source = discordReport();
  const sourceText = JSON.stringify(source);
  const copy = duplicatedCardData(source, "suggestion", " copy", false);
  assert.equal(JSON.stringify(source), sourceText, "the source is not changed");
  assert.match(copy.id, /^suggestion_/);
  assert.equal(copy.title, "Crash on start copy");
  assert.notEqual(copy.createdAt, undefined);
  assert.equal(copy.attachments.length, 2);
  for (const [index, attachment] of copy.attachments.entries()) {
    assert.match(attachment.id, /^attachment_/);
    assert.notEqual(attachment.id, source.attachments[index].id);
  }
  assert.equal(copy.coverAttachmentId, copy.attachments[1].id);
  assert.equal(copy.attachments[1].storagePath, "user/shot.webp");
  assert.notEqual(copy.checklist[0].id, "check_1");
  assert.deepEqual([copy.checklist[0].text, copy.checklist[0].done], ["step", true]);
  assert.notEqual(copy.comments[0].id, "comment_1");
  assert.equal(copy.comments[0].text, "note");
  assert.notEqual(copy.activity[0].id, "activity_1");
  for (const field of [
    "discordThreadId",
    "discordForumThreadId",
    "discordForumChannelId",
    "moreInfoRequestedAt",
    "resolvedNotifiedAt",
  ]) {
    assert.equal(copy[field], "", field);
  }
  assert.equal(copy.discordPrivateSubmission, false);
  assert.equal(copy.source, "manual");
  assert.equal(copy.shippedNotifiedAt, source.shippedNotifiedAt);
  assert.equal(copy.discordReporterId, "444");
  assert.deepEqual(copy.linkedCards, source.linkedCards);
  assert.deepEqual(copy.customFields, source.customFields);
});

test("duplicatedCardData defaults, reset conversation and cover edge cases", () => {
  const reset = duplicatedCardData(discordReport(), undefined, undefined, true);
  assert.match(reset.id, /^card_/);
  assert.equal(reset.title, "Crash on start");
  assert.deepEqual([reset.comments, reset.activity], [[], []]);
  const cases = [
    [false, false],
    ["attachment_missing", undefined],
    [undefined, undefined],
  ];
  for (const [cover, expected] of cases) {
    const source = discordReport();
    source.coverAttachmentId = cover;
    const copy = duplicatedCardData(source);
    assert.equal(copy.coverAttachmentId, expected, String(cover));
    if (expected === undefined) assert.equal("coverAttachmentId" in copy, false);
  }
  assert.doesNotThrow(() => duplicatedCardData(null));
  assert.equal(duplicatedCardData({ id: "x", title: "t", source: "manual-import" }).source, "manual-import");
});

test("isImageAttachment", () => {
  const cases = [
    [{ isImage: true }, true],
    [{ storagePath: "user/a" }, true],
    [{ storagePath: "", url: "https://x/a.txt" }, false],
    [{ url: "https://x/a.GIF" }, true],
    [{ url: "ftp://x/a.png" }, false],
    [{ isImage: "yes" }, false],
    [null, false],
  ];
  for (const [attachment, expected] of cases)
    assert.equal(isImageAttachment(attachment), expected, JSON.stringify(attachment));
});
