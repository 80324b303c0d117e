import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { ensureBoardTriage } from "./normalize.js";
import {
  appendList,
  blankCardData,
  cardFromTemplate,
  customFieldFromInput,
  customFieldSummary,
  destinationContainer,
  destinationNoun,
  removeCustomField,
  removeList,
  templateCardData,
  templateSummary,
} from "./board-setup.js";

function freshBoard() {
  const board = { id: "board_s", name: "Setup", lists: [], triage: [], suggestions: [] };
  ensureBoardTriage(board);
  return board;
}

function fullCard() {
  return {
    id: "card_full",
    title: "Release checklist",
    description: "Steps to ship",
    createdAt: "2026-01-01T00:00:00.000Z",
    label: "green",
    priority: "p1",
    changeType: "added",
    version: "2.0",
    dueDate: "2026-02-01",
    reporter: "Ada",
    sourceUrl: "https://example.com/report",
    checklist: [
      { id: "check_1", text: "Tag", done: true },
      { id: "check_2", text: "Publish", done: false },
    ],
    attachments: [{ id: "attachment_1", label: "Shot", url: "https://example.com/a.png", storagePath: "u/1.webp" }],
    coverAttachmentId: "attachment_1",
    comments: [{ id: "comment_1", text: "hi", createdAt: "" }],
    activity: [{ id: "activity_1", text: "Card created", createdAt: "" }],
    linkedCards: [{ cardId: "card_other", type: "related" }],
    customFields: { field_platform: "Linux" },
    discordThreadId: "123",
    discordForumThreadId: "456",
    discordReporterId: "789",
    resolvedNotifiedAt: "2026-01-02T00:00:00.000Z",
  };
}

describe("lists", () => {
  test("a new list is appended empty; removing one hands back the private images its cards used", () => {
    const board = freshBoard();
    const first = appendList(board, "Todo");
    const second = appendList(board, "Done");
    assert.match(first.id, /^list_/);
    assert.deepEqual(
      board.lists.map((list) => list.name),
      ["Todo", "Done"],
    );
    first.cards.push({ id: "c", title: "c", attachments: [{ id: "a", storagePath: "user/one.webp" }] });
    const removed = removeList(board, first.id);
    assert.deepEqual(removed.storagePaths, ["user/one.webp"]);
    assert.deepEqual(board.lists, [second]);
    assert.equal(removeList(board, first.id), null);
  });
});

describe("new cards", () => {
  const cases = [
    ["list", "card", /^card_/, ""],
    ["triage", "report", /^triage_/, ""],
    ["suggestion", "suggestion", /^triage_/, "purple"],
  ];
  for (const [type, noun, prefix, label] of cases) {
    test(`a blank ${noun} in a ${type} container`, () => {
      const board = freshBoard();
      const list = appendList(board, "Todo");
      const containerId = type === "list" ? list.id : type === "triage" ? "raw" : "submissions";
      const destination = { type, containerId };
      assert.equal(destinationNoun(type), noun);
      assert.ok(destinationContainer(board, destination));
      const card = blankCardData(board, destination, "Title");
      assert.match(card.id, prefix);
      assert.equal(card.label, label);
      assert.equal(card.source, "manual");
      assert.equal(card.targetReleaseId, board.activeReleaseId);
      assert.deepEqual(
        card.activity.map((entry) => entry.text),
        ["Card created"],
      );
    });
  }

  test("a destination that no longer exists has no container", () => {
    const board = freshBoard();
    assert.equal(destinationContainer(board, { type: "list", containerId: "list_gone" }), null);
    assert.equal(destinationContainer(board, { type: "suggestion", containerId: "raw" }), null);
  });
});

describe("templates", () => {
  test("the template copy keeps the reusable fields and drops what belongs to one card", () => {
    const source = fullCard();
    const template = templateCardData(source);
    for (const [field, value] of Object.entries({
      id: "",
      createdAt: "",
      attachments: [],
      coverAttachmentId: false,
      comments: [],
      activity: [],
      linkedCards: [],
      sourceUrl: "",
      reporter: "",
      dueDate: "",
      discordThreadId: "",
      discordForumThreadId: "",
      discordReporterId: "",
      resolvedNotifiedAt: "",
    })) {
      assert.deepEqual(template[field], value, field);
    }
    for (const field of ["title", "description", "label", "priority", "changeType", "version", "checklist"]) {
      assert.deepEqual(template[field], source[field], field);
    }
    assert.deepEqual(template.customFields, { field_platform: "Linux" });
    assert.equal(source.attachments.length, 1, "the card itself is untouched");
    assert.equal(templateSummary({ name: "T", card: template }), "Release checklist · 2 checklist items");
    assert.equal(templateSummary({ name: "T", card: {} }), "Untitled card · 0 checklist items");
  });

  test("a card from a template: new ids, unticked checklist, no images, the active release, one activity", () => {
    const board = freshBoard();
    const template = { id: "template_1", name: "Ship", card: templateCardData(fullCard()) };
    const { card } = cardFromTemplate(board, template, { type: "triage", containerId: "raw" });
    assert.match(card.id, /^triage_/);
    assert.ok(card.createdAt);
    assert.equal(card.targetReleaseId, board.activeReleaseId);
    assert.deepEqual(
      card.checklist.map((item) => [item.text, item.done]),
      [
        ["Tag", false],
        ["Publish", false],
      ],
    );
    assert.ok(card.checklist.every((item) => /^check_/.test(item.id) && !["check_1", "check_2"].includes(item.id)));
    assert.deepEqual(
      card.activity.map((entry) => entry.text),
      ["Created from Ship template"],
    );
    const second = cardFromTemplate(board, template, { type: "list", containerId: "x" }).card;
    assert.notEqual(second.checklist[0].id, card.checklist[0].id);
  });

  test("a template from elsewhere: unknown fields stay, concrete fields go, bad text is refused", () => {
    const board = freshBoard();
    const imported = { ...fullCard(), mood: "calm" };
    const { card } = cardFromTemplate(board, { id: "t", name: "Imported", card: imported }, { type: "list" });
    assert.equal(card.mood, "calm");
    assert.deepEqual(card.attachments, []);
    assert.equal(card.discordThreadId, "");
    const cases = [
      [{ title: "x".repeat(161) }, "The template “Long” cannot be used: Title is 161 characters. The limit is 160."],
      [{ title: "ok", description: "y".repeat(12001) }, /Description is 12[,.\s\u202f]?001 characters/],
      [{ title: "  " }, "The template “Long” has no card title."],
    ];
    for (const [fields, message] of cases) {
      const result = cardFromTemplate(board, { id: "t", name: "Long", card: fields }, { type: "list" });
      assert.equal(result.card, undefined);
      if (typeof message === "string") assert.equal(result.error, message);
      else assert.match(result.error, message);
    }
  });
});

describe("custom fields", () => {
  test("names: empty adds nothing, 60 characters pass, 61 are refused with a message", () => {
    assert.equal(customFieldFromInput({ name: "   ", type: "text" }), null);
    assert.equal(customFieldFromInput({ name: ` ${"n".repeat(60)} `, type: "text" }).field.name, "n".repeat(60));
    assert.deepEqual(customFieldFromInput({ name: "n".repeat(61), type: "text" }), {
      error: "A field name can have at most 60 characters.",
      input: "name",
    });
  });

  test("a name the board already has and a dropdown without choices are refused at their input", () => {
    const existing = [{ id: "field_a", name: "Platform", type: "text", options: [] }];
    const taken = { error: "This board already has a field named “Platform”.", input: "name" };
    const noChoices = { error: "A dropdown needs at least one choice, separated by commas.", input: "choices" };
    const cases = [
      [{ name: "Platform", type: "number" }, taken],
      [{ name: "  pLATFORM ", type: "text" }, taken],
      [{ name: "Area", type: "select", choices: "" }, noChoices],
      [{ name: "Area", type: "select", choices: " , ,  " }, noChoices],
      [{ name: "Area", type: "select" }, noChoices],
      // The name is judged first: a taken name is the fault even when the choices are missing too.
      [{ name: "platform", type: "select", choices: "" }, taken],
    ];
    for (const [input, expected] of cases) {
      assert.deepEqual(customFieldFromInput(input, existing), expected, JSON.stringify(input));
    }
    assert.equal(customFieldFromInput({ name: "Platforms", type: "text" }, existing).field.name, "Platforms");
    assert.deepEqual(customFieldFromInput({ name: "Area", type: "select", choices: "UI" }, existing).field.options, [
      "UI",
    ]);
  });

  test("the setup list names each field's type in words", () => {
    const cases = [
      [{ type: "text", options: [], showOnCard: false }, "Text"],
      [{ type: "number", options: [], showOnCard: true }, "Number · shown on cards"],
      [{ type: "checkbox", options: [] }, "Checkbox"],
      [{ type: "date", options: [] }, "Date"],
      [{ type: "select", options: ["UI"], showOnCard: false }, "Dropdown · 1 choice"],
      [{ type: "select", options: ["UI", "API"], showOnCard: true }, "Dropdown · 2 choices · shown on cards"],
      [{ type: "colour", options: [] }, "Text"],
    ];
    for (const [field, expected] of cases) assert.equal(customFieldSummary(field), expected, field.type);
  });

  test("dropdown choices are split, trimmed, emptied ones dropped and the first 30 kept", () => {
    const choices = Array.from({ length: 31 }, (_, index) => ` c${index} `).join(",") + ", ,";
    const { field, droppedChoices } = customFieldFromInput({ name: "Area", type: "select", choices, showOnCard: 1 });
    assert.equal(field.options.length, 30);
    assert.equal(field.options[0], "c0");
    assert.equal(field.options[29], "c29");
    assert.equal(droppedChoices, 1);
    assert.equal(field.showOnCard, true);
    assert.match(field.id, /^field_/);
    const text = customFieldFromInput({ name: "Notes", type: "text", choices: "a,b" }).field;
    assert.deepEqual(text.options, [], "only dropdowns keep choices");
    assert.equal(customFieldFromInput({ name: "Odd", type: "colour" }).field.type, "text");
  });

  test("deleting a field removes its value from every card of the board", () => {
    const board = freshBoard();
    board.customFieldDefinitions = [
      { id: "field_a", name: "A", type: "text", options: [], showOnCard: false },
      { id: "field_b", name: "B", type: "text", options: [], showOnCard: false },
    ];
    const list = appendList(board, "Todo");
    const values = () => ({ customFields: { field_a: "1", field_b: "2" } });
    list.cards.push({ id: "c1", title: "c1", ...values() });
    board.triage[0].cards.push({ id: "c2", title: "c2", ...values() });
    board.suggestions[0].cards.push({ id: "c3", title: "c3", ...values() });
    assert.equal(removeCustomField(board, "field_a"), true);
    assert.deepEqual(
      board.customFieldDefinitions.map((field) => field.id),
      ["field_b"],
    );
    for (const card of [list.cards[0], board.triage[0].cards[0], board.suggestions[0].cards[0]]) {
      assert.deepEqual(card.customFields, { field_b: "2" });
    }
    assert.equal(removeCustomField(board, "field_a"), false);
  });
});
