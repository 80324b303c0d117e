import assert from "node:assert/strict";
import test from "node:test";
import { acceptAiFindings, droppedFindingsText } from "./ai-findings.js";

const finding = (cardId, targetStageId = "clean", extra = {}) => ({ cardId, targetStageId, reasons: ["r"], ...extra });

test("only findings for the asked-about cards with an allowed target are taken", () => {
  const answer = [
    finding("a"),
    finding("zzz"),
    finding("b", "done"),
    finding("c", "noise", { duplicateCardId: "a", extra: 1 }),
    finding("a", "info"),
    { cardId: "d", targetStageId: "review" },
    null,
    "text",
    finding(7, "review"),
  ];
  const { findings, dropped } = acceptAiFindings(answer, ["a", "b", "c", "d", 7]);
  assert.deepEqual(
    findings.map((kept) => [kept.cardId, kept.targetStageId]),
    [
      ["a", "clean"],
      ["c", "noise"],
      ["7", "review"],
    ],
  );
  assert.equal(findings[1].extra, 1, "other fields are carried along");
  assert.equal(dropped, 6);
});

test("an answer without a list drops nothing and takes nothing", () => {
  assert.deepEqual(acceptAiFindings(undefined, ["a"]), { findings: [], dropped: 0 });
});

test("the dropped count is told in words", () => {
  assert.equal(droppedFindingsText(0), "");
  assert.match(droppedFindingsText(1), /^ 1 AI finding was left out/);
  assert.match(droppedFindingsText(3), /^ 3 AI findings were left out/);
});
