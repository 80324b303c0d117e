import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { ensureBoardTriage } from "./normalize.js";
import {
  ACTIVE_RELEASE,
  applyAutomationRules,
  automationRevisionText,
  automationRuleFromInput,
  automationRuleSummary,
  KEEP,
} from "./automations.js";

function boardWithCard(card, rules = []) {
  const board = {
    id: "board_r",
    name: "Rules",
    lists: [
      { id: "list_todo", name: "Todo", cards: [] },
      { id: "list_done", name: "Done", cards: [] },
    ],
    triage: [],
    suggestions: [],
    releases: [
      { id: "release_old", version: "1.0.0", status: "draft" },
      { id: "release_new", version: "1.1.0", status: "draft" },
    ],
    activeReleaseId: "release_old",
    automationRules: rules,
  };
  ensureBoardTriage(board);
  board.triage.find((stage) => stage.id === "clean").cards.push({ id: "card_r", title: "Subject", ...card });
  return board;
}

function rule(name, fields) {
  return {
    id: `rule_${name}`,
    name,
    enabled: true,
    triggerType: "card_moved",
    triggerValue: "clean",
    targetListId: "",
    priority: KEEP,
    changeType: KEEP,
    releaseId: KEEP,
    ...fields,
  };
}

const where = (board, id) =>
  [...board.lists, ...board.triage, ...board.suggestions].find((container) =>
    container.cards.some((card) => card.id === id),
  );
const subject = (board) => where(board, "card_r").cards.find((card) => card.id === "card_r");
const logged = (board) =>
  subject(board)
    .activity.map((entry) => entry.text)
    .filter((text) => text.startsWith("Automation"));

describe("running rules", () => {
  test("a move rule moves to the end of its target and reports the stage the card left for", () => {
    const board = boardWithCard({}, [rule("Ship it", { targetListId: "resolved", changeType: "fixed" })]);
    board.triage.find((stage) => stage.id === "resolved").cards.push({ id: "card_first", title: "First" });
    const result = applyAutomationRules(board, "card_r", "card_moved", "clean");
    assert.deepEqual(result, {
      matched: 1,
      changed: true,
      stageMoves: [{ card: subject(board), stageId: "resolved" }],
    });
    assert.deepEqual(
      where(board, "card_r").cards.map((card) => card.id),
      ["card_first", "card_r"],
    );
    assert.equal(subject(board).changeType, "fixed");
    assert.deepEqual(logged(board), ["Automation ran: Ship it"]);
    assert.equal(
      subject(board).activity.some((entry) => entry.text.startsWith("Moved from")),
      false,
    );
  });

  test("two matching rules where only the first changes something both log, and the text counts both", () => {
    const board = boardWithCard({ priority: "" }, [
      rule("Raise", { priority: "p1" }),
      rule("Also raise", { priority: "p1" }),
      rule("Other list", { triggerValue: "raw", priority: "p0" }),
      rule("Switched off", { enabled: false, priority: "p3" }),
    ]);
    const result = applyAutomationRules(board, "card_r", "card_moved", "clean");
    assert.equal(result.matched, 2);
    assert.equal(subject(board).priority, "p1");
    assert.deepEqual(logged(board), ["Automation ran: Raise", "Automation ran: Also raise"]);
    assert.equal(automationRevisionText(result.matched), "Ran 2 automation rules");
    assert.equal(automationRevisionText(1), "Ran 1 automation rule");
  });

  test("a rule that changes nothing logs nothing, and a rule before it that changed nothing stays silent", () => {
    const board = boardWithCard({ priority: "p2" }, [
      rule("Already so", { priority: "p2" }),
      rule("Changes", { priority: "p0" }),
    ]);
    applyAutomationRules(board, "card_r", "card_moved", "clean");
    assert.deepEqual(logged(board), ["Automation ran: Changes"]);
  });

  test("releases: the current release is read when the rule runs; Unscheduled stores null", () => {
    const board = boardWithCard({ targetReleaseId: "" }, [rule("Current", { releaseId: "__active__" })]);
    board.activeReleaseId = "release_new";
    applyAutomationRules(board, "card_r", "card_moved", "clean");
    assert.equal(subject(board).targetReleaseId, "release_new");

    const unscheduled = boardWithCard({ targetReleaseId: "" }, [rule("Later", { releaseId: "" })]);
    const result = applyAutomationRules(unscheduled, "card_r", "card_moved", "clean");
    assert.equal(subject(unscheduled).targetReleaseId, null);
    assert.equal(result.changed, true);
  });

  test("a rule whose target list was deleted, or that holds values outside the tables, does nothing", () => {
    const board = boardWithCard({ priority: "p2", changeType: "ignore" }, [
      rule("Gone", { targetListId: "list_deleted" }),
      rule("Damaged", { priority: "urgent", changeType: "auto" }),
    ]);
    const before = JSON.stringify(board);
    const result = applyAutomationRules(board, "card_r", "card_moved", "clean");
    assert.equal(result.changed, false);
    assert.equal(JSON.stringify(board), before);
  });

  test("priority rules match the new priority; a vanished card is skipped", () => {
    const board = boardWithCard({ priority: "p0" }, [
      rule("Critical to Done", { triggerType: "priority_changed", triggerValue: "p0", targetListId: "list_done" }),
    ]);
    applyAutomationRules(board, "card_r", "priority_changed", "p0");
    assert.equal(where(board, "card_r").id, "list_done");
    assert.deepEqual(applyAutomationRules(board, "card_gone", "priority_changed", "p0"), {
      matched: 1,
      changed: false,
      stageMoves: [],
    });
  });
});

describe("the rule builder", () => {
  const board = boardWithCard({});
  const other = boardWithCard({});
  other.lists[0].id = "list_other_board";
  const input = (fields) => ({
    name: "Rule",
    triggerType: "card_moved",
    triggerValue: "list_todo",
    targetListId: "",
    priority: KEEP,
    changeType: KEEP,
    releaseId: KEEP,
    ...fields,
  });
  const cases = [
    ["an empty name adds nothing", { name: "   " }, null],
    ["a move rule on a priority", { triggerValue: "p1" }, "Choose a list for this move rule"],
    [
      "a priority rule on a list",
      { triggerType: "priority_changed", triggerValue: "list_todo" },
      "Choose a priority for this rule",
    ],
    [
      "a trigger list of another board",
      { triggerValue: "list_other_board" },
      "That list or release is not on this board.",
    ],
    ["a target of another board", { targetListId: "list_other_board" }, "That list or release is not on this board."],
    ["a release of another board", { releaseId: "release_elsewhere" }, "That list or release is not on this board."],
    ["an unknown priority", { priority: "p9" }, "Choose a priority for this rule"],
    ["an unknown category", { changeType: "auto" }, "Choose a changelog category for this rule"],
    ["a name over 80 characters", { name: "r".repeat(81) }, "A rule name can have at most 80 characters."],
  ];
  for (const [name, fields, expected] of cases) {
    test(name, () => {
      const result = automationRuleFromInput(board, input(fields));
      if (expected === null) assert.equal(result, null);
      else assert.deepEqual(result, { error: expected });
    });
  }

  test("a valid rule is stored with every choice as given and a trimmed name", () => {
    const { rule: made } = automationRuleFromInput(
      board,
      input({
        name: "  Finish  ",
        targetListId: "resolved",
        priority: "",
        changeType: "fixed",
        releaseId: "__active__",
      }),
    );
    assert.match(made.id, /^rule_/);
    assert.deepEqual(
      { ...made, id: "" },
      {
        id: "",
        name: "Finish",
        enabled: true,
        triggerType: "card_moved",
        triggerValue: "list_todo",
        targetListId: "resolved",
        priority: "",
        changeType: "fixed",
        releaseId: "__active__",
      },
    );
  });
});

test("a saved rule's summary names the value it waits for and every action it takes", () => {
  const board = boardWithCard({});
  const cases = [
    [{}, "When a card moves to Clean Bugs: change nothing"],
    [{ targetListId: "list_done" }, "When a card moves to Clean Bugs: move to Done"],
    [
      { triggerValue: "list_todo", targetListId: "resolved", changeType: "fixed" },
      "When a card moves to Todo: move to Resolved, set changelog to Fixed",
    ],
    [
      { triggerType: "priority_changed", triggerValue: "p1", priority: "p0", releaseId: ACTIVE_RELEASE },
      "When priority becomes P1: set priority P0, target the current release",
    ],
    [{ priority: "", releaseId: "" }, "When a card moves to Clean Bugs: clear priority, make it unscheduled"],
    [{ releaseId: "release_new" }, "When a card moves to Clean Bugs: target release 1.1.0"],
    // Deleted targets are named as gone; values outside the tables are left out.
    [
      { triggerValue: "list_gone", targetListId: "list_gone", releaseId: "release_gone" },
      "When a card moves to a list no longer on this board: move to a list no longer on this board, " +
        "target release no longer on this board",
    ],
    [{ priority: "p9", changeType: "odd" }, "When a card moves to Clean Bugs: change nothing"],
  ];
  for (const [fields, expected] of cases) {
    assert.equal(automationRuleSummary(board, rule("summary", fields)), expected, JSON.stringify(fields));
  }
});
