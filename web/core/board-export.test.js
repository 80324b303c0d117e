import { test } from "node:test";
import assert from "node:assert/strict";
import { validBoardFile } from "../model/board-file-fixture.js";
import { validateTambryBoardExport } from "./board-export.js";

const PREFIX = "This is not a valid Tambry board export. ";

function edited(change) {
  const file = validBoardFile();
  change(file);
  return file;
}

test("the validator names the first fault of a file, in the order of its checks", () => {
  const rows = [
    ["a list", [], "Export the board from Tambry and try again."],
    ["text", "board", "Export the board from Tambry and try again."],
    ["null", null, "Export the board from Tambry and try again."],
    [
      "a workspace file",
      { exportFormat: "tambry-workspace", exportVersion: 1, schemaVersion: 11, state: {} },
      "Its export format is not recognised.",
    ],
    ["export version 3", edited((f) => (f.exportVersion = 3)), "Its export version is not supported."],
    ["export version as text", edited((f) => (f.exportVersion = "2")), "Its export version is not supported."],
    ["no schema version", edited((f) => delete f.schemaVersion), "Its schema version is missing or invalid."],
    ["schema version 0", edited((f) => (f.schemaVersion = 0)), "Its schema version is missing or invalid."],
    ["schema version 2.5", edited((f) => (f.schemaVersion = 2.5)), "Its schema version is missing or invalid."],
    ["schema version blank", edited((f) => (f.schemaVersion = " ")), "Its schema version is missing or invalid."],
    [
      "schema version an object that cannot become a number",
      edited((f) => (f.schemaVersion = JSON.parse('{"toString":1}'))),
      "Its schema version is missing or invalid.",
    ],
    ["schema version a list", edited((f) => (f.schemaVersion = [3])), "Its schema version is missing or invalid."],
    [
      "schema version 12",
      edited((f) => (f.schemaVersion = 12)),
      "It was created by a newer version of Tambry. Update Tambry before importing it.",
    ],
    ["blank name", edited((f) => (f.name = "  ")), "Its board identity is missing."],
    ["numeric id", edited((f) => (f.id = 7)), "Its board identity is missing."],
    ["no releases", edited((f) => delete f.releases), "Required board sections are missing."],
    [
      "stages in another order",
      edited((f) => f.triage.splice(0, 2, f.triage[1], f.triage[0])),
      "Bug Triage headers do not match Tambry.",
    ],
    ["five stages", edited((f) => (f.triage = f.triage.slice(0, 5))), "Bug Triage headers do not match Tambry."],
    ["renamed stage", edited((f) => (f.triage[2].name = "Info")), "Bug Triage headers do not match Tambry."],
    [
      "custom triage list without the mark",
      edited((f) => delete f.triage[6].custom),
      "A custom bug triage list is malformed.",
    ],
    [
      "custom triage list with a bad id",
      edited((f) => (f.triage[6].id = "custom_triage_a b")),
      "A custom bug triage list is malformed.",
    ],
    [
      "suggestion stage without cards",
      edited((f) => delete f.suggestions[3].cards),
      "Suggestion headers do not match Tambry.",
    ],
    [
      "custom suggestion list",
      edited((f) => f.suggestions.push({ id: "custom_triage_x", name: "X", custom: true, cards: [] })),
      "A custom suggestion list is malformed.",
    ],
    ["main list without id", edited((f) => (f.lists[0].id = "")), "A main-board list is malformed."],
    ["main list that is text", edited((f) => f.lists.push("list")), "A main-board list is malformed."],
    ["blank-titled card", edited((f) => (f.lists[0].cards[0].title = "   ")), "A card is malformed."],
    ["card without id", edited((f) => delete f.triage[0].cards[0].id), "A card is malformed."],
    [
      "a 12,001-character description",
      edited((f) => (f.lists[0].cards[0].description = "d".repeat(12001))),
      `Card “Write <b>docs</b>” exceeds Tambry's text limits. Description is ${(12001).toLocaleString()} characters. The limit is ${(12000).toLocaleString()}.`,
    ],
    [
      "a card id twice",
      edited((f) => (f.suggestions[0].cards[0].id = "card_task")),
      "Card ID card_task appears more than once.",
    ],
    ["release without version", edited((f) => (f.releases[0].version = " ")), "A release is malformed."],
    [
      "a release id twice",
      edited((f) => f.releases.push({ id: "release_1", version: "2.0.0" })),
      "Release ID release_1 appears more than once.",
    ],
    ["missing active release", edited((f) => (f.activeReleaseId = "release_9")), "Its active release does not exist."],
    [
      "a card pointing at a missing release",
      edited((f) => (f.triage[0].cards[0].targetReleaseId = "release_9")),
      "Card Crash on save points to a missing release.",
    ],
  ];
  for (const [name, file, message] of rows) {
    assert.throws(
      () => validateTambryBoardExport(file, 11),
      (error) => error.code === "INVALID_TAMBRY_EXPORT" && error.message === PREFIX + message,
      name,
    );
  }
});

test("the validator accepts older files and counts what a file holds", () => {
  const accepted = [
    ["the export as written", validBoardFile(), 11],
    ["schema version as numeric text", edited((f) => (f.schemaVersion = "3")), 3],
    ["an empty active release", edited((f) => (f.activeReleaseId = "")), 11],
    ["a plain board record", edited((f) => (delete f.exportFormat, delete f.exportVersion)), 11],
    ["export version 1", edited((f) => (f.exportVersion = 1)), 11],
  ];
  for (const [name, file, schemaVersion] of accepted) {
    assert.deepEqual(
      validateTambryBoardExport(file, 11),
      {
        schemaVersion,
        cardCount: 3,
        mainCardCount: 1,
        triageCardCount: 1,
        suggestionCardCount: 1,
        listCount: 1,
        releaseCount: 1,
      },
      name,
    );
  }
  assert.equal(validateTambryBoardExport(edited((f) => (f.schemaVersion = 40))).schemaVersion, 40);
});
