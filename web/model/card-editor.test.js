import { test } from "node:test";
import assert from "node:assert/strict";
import {
  addDraftLink,
  buildDraft,
  checkEditorTexts,
  checklistProgress,
  customFieldValue,
  describeCardChanges,
  draftCover,
  linkedCardRows,
  pathsDroppedByDiscard,
  pathsDroppedBySave,
  removeDraftAttachment,
  savedChecklist,
  savedCustomFields,
  writeDraftIntoCard,
} from "./card-editor.js";

const base = {
  id: "card_a",
  title: "Crash on load",
  description: "",
  priority: "",
  dueDate: "",
  label: "",
  reporter: "",
  version: "",
  environment: "",
  sourceUrl: "",
  reproductionSteps: "",
  expectedResult: "",
  actualResult: "",
  checklist: [{ id: "check_1", text: "Step", done: false }],
  attachments: [],
  linkedCards: [],
  customFields: {},
  targetReleaseId: "",
  changeType: "ignore",
  comments: [],
};

test("describeCardChanges names each changed part in the fixed order", () => {
  const cases = [
    [{}, "", ""],
    [{ title: "Crash on save" }, "", "Updated title"],
    [{ description: "More" }, "", "Updated description"],
    [{ priority: "p1" }, "", "Updated priority"],
    [{ dueDate: "2026-09-01" }, "", "Updated due date"],
    [{ label: "red" }, "", "Updated label"],
    [{ environment: "Server" }, "", "Updated report details"],
    [{ sourceUrl: "https://example.com/" }, "", "Updated report details"],
    [{ actualResult: "It crashed" }, "", "Updated bug details"],
    [{ checklist: [{ id: "check_1", text: "Step", done: true }] }, "", "Updated checklist"],
    [{ attachments: [{ id: "attachment_1", url: "https://example.com/a" }] }, "", "Updated attachments"],
    [{ linkedCards: [{ cardId: "card_b", type: "blocks" }] }, "", "Updated linked cards"],
    [{ customFields: { field_a: 3 } }, "", "Updated custom fields"],
    [{ coverAttachmentId: false }, "", "Updated card cover"],
    [{ targetReleaseId: "release_1" }, "", "Updated target release"],
    [{ changeType: "fixed" }, "", "Updated changelog category"],
    [{ changeType: undefined }, "", ""],
    [{ comments: [{ id: "comment_1", text: "Note" }] }, "", "Updated comments"],
    [{}, "Resolved", "Updated stage to Resolved"],
    [{ priority: "p0", title: "Crash everywhere" }, "Resolved", "Updated title, priority, stage to Resolved"],
    [
      { label: "red", actualResult: "x", reporter: "y", customFields: { f: 1 }, comments: [{}] },
      "",
      "Updated label, report details, bug details, custom fields, comments",
    ],
  ];
  for (const [change, moved, expected] of cases) {
    assert.equal(describeCardChanges(base, { ...base, ...change }, moved), expected, JSON.stringify(change));
  }
});

test("a save's checks run in order: empty title, then the text limits, then the source address", () => {
  const texts = (overrides) => ({ ...base, title: "Title", ...overrides });
  const cases = [
    [{ title: "" }, { ok: false, field: "title", message: "", toast: false }],
    [{ title: "x".repeat(160) }, { ok: true, sourceUrl: "" }],
    [
      { title: "x".repeat(161), sourceUrl: "javascript:alert(1)" },
      { ok: false, field: "title", message: "Title is 161 characters. The limit is 160.", toast: true },
    ],
    [
      { description: "x".repeat(12001) },
      {
        ok: false,
        field: "description",
        message: "Description is 12,001 characters. The limit is 12,000.",
        toast: true,
      },
    ],
    [
      {
        description: "x".repeat(12000),
        reproductionSteps: "x".repeat(8000),
        actualResult: "x".repeat(8000),
        expectedResult: "x".repeat(4000),
      },
      {
        ok: false,
        field: "description",
        message: "This card contains 32,005 characters across its text fields. The combined limit is 32,000.",
        toast: true,
      },
    ],
    [
      { sourceUrl: "javascript:alert(1)" },
      { ok: false, field: "sourceUrl", message: "Enter a valid http or https web address.", toast: false },
    ],
    [
      { sourceUrl: "file:///etc/passwd" },
      { ok: false, field: "sourceUrl", message: "Enter a valid http or https web address.", toast: false },
    ],
    [{ sourceUrl: "example.com/report" }, { ok: true, sourceUrl: "https://example.com/report" }],
  ];
  for (const [overrides, expected] of cases) {
    assert.deepEqual(checkEditorTexts(texts(overrides), "en"), expected, JSON.stringify(overrides).slice(0, 80));
  }
});

test("checklist: progress rounds, a save trims texts and drops blank items", () => {
  assert.equal(checklistProgress([]), 0);
  assert.equal(checklistProgress([{ done: true }, { done: false }, { done: false }]), 33);
  assert.deepEqual(
    savedChecklist([
      { id: "a", text: "  keep  ", done: true },
      { id: "b", text: "   ", done: false },
    ]),
    [{ id: "a", text: "keep", done: true }],
  );
});

test("custom field controls store only set values", () => {
  const cases = [
    [{ type: "checkbox" }, true, true],
    [{ type: "checkbox" }, false, undefined],
    [{ type: "number" }, "12.5", 12.5],
    [{ type: "number" }, "abc", undefined],
    [{ type: "number" }, "", undefined],
    [{ type: "text" }, "Windows", "Windows"],
    [{ type: "select" }, "", undefined],
    [{ type: "date" }, "2026-09-01", "2026-09-01"],
  ];
  for (const [definition, raw, expected] of cases) assert.equal(customFieldValue(definition, raw), expected);
  const definitions = [
    { id: "done", type: "checkbox" },
    { id: "votes", type: "number" },
    { id: "gone", type: "text" },
  ];
  const read = { done: false, votes: "4", gone: undefined };
  assert.deepEqual(
    savedCustomFields({ done: true, stale: "kept" }, definitions, (d) => read[d.id]),
    {
      votes: 4,
      stale: "kept",
    },
  );
});

test("linked-card rows: own links first, reverse links from this side, equal rows once", () => {
  const cards = [
    { card: { id: "card_a", title: "A", linkedCards: [] } },
    {
      card: {
        id: "card_b",
        title: "B",
        linkedCards: [
          { cardId: "card_a", type: "duplicate_of" },
          { cardId: "card_a", type: "duplicate_of" },
        ],
      },
    },
    { card: { id: "card_c", title: "C", linkedCards: [{ cardId: "card_a", type: "blocks" }] } },
  ];
  const own = [
    { cardId: "card_c", type: "related" },
    { cardId: "card_c", type: "related" },
    { cardId: "card_gone", type: "blocked_by" },
  ];
  const rows = linkedCardRows("card_a", own, cards).map((row) => [row.direction, row.text, row.title]);
  assert.deepEqual(rows, [
    ["own", "Related to", "C"],
    ["own", "Blocked by", "Unavailable card"],
    ["reverse", "Possible duplicate", "B"],
    ["reverse", "Blocked by", "C"],
  ]);
  const draft = { linkedCards: [{ cardId: "card_c", type: "related" }] };
  assert.equal(addDraftLink(draft, "", "related"), "Choose a card to link");
  assert.equal(addDraftLink(draft, "card_c", "related"), "That link already exists");
  assert.equal(addDraftLink(draft, "card_c", "blocks"), null);
  assert.equal(draft.linkedCards.length, 2);
});

test("the cover follows the choice; removing the chosen cover goes back to the first image", () => {
  const attachments = [
    { id: "link", url: "https://example.com/page" },
    { id: "first", url: "https://example.com/a.png" },
    { id: "second", url: "https://example.com/b.png" },
  ];
  assert.equal(draftCover(attachments, undefined).id, "first");
  assert.equal(draftCover(attachments, "second").id, "second");
  assert.equal(draftCover(attachments, false), null);
  const draft = { attachments: [...attachments], coverAttachmentId: "second" };
  removeDraftAttachment(draft, "second");
  assert.equal(Object.hasOwn(draft, "coverAttachmentId"), false);
  assert.equal(draftCover(draft.attachments, draft.coverAttachmentId).id, "first");
});

test("private images a save or a discard leaves behind", () => {
  const card = {
    ...base,
    attachments: [
      { id: "kept", storagePath: "u/kept.webp" },
      { id: "removed", storagePath: "u/removed.webp" },
    ],
  };
  const found = { board: { id: "board_1" }, list: { id: "list_1" }, card };
  const draft = buildDraft(found);
  draft.attachments = [draft.attachments[0], { id: "new", storagePath: "u/new.webp" }];
  draft.uploadedStoragePaths = ["u/new.webp", "u/abandoned.webp"];
  assert.deepEqual(pathsDroppedBySave(draft), ["u/removed.webp", "u/abandoned.webp"]);
  assert.deepEqual(pathsDroppedByDiscard(draft), ["u/new.webp", "u/abandoned.webp"]);
});

test("the draft is a copy until written into the card", () => {
  const card = structuredClone(base);
  const draft = buildDraft({ board: { id: "board_1" }, list: { id: "list_1" }, card });
  draft.checklist[0].text = "  ";
  draft.coverAttachmentId = false;
  assert.equal(card.checklist[0].text, "Step");
  writeDraftIntoCard(card, draft, { ...base, title: "New", customFields: { f: 1 }, targetReleaseId: "" });
  assert.deepEqual(card.checklist, []);
  assert.equal(card.coverAttachmentId, false);
  assert.equal(card.title, "New");
  assert.deepEqual(card.customFields, { f: 1 });
});
