import { test } from "node:test";
import assert from "node:assert/strict";
import { BOARD_NAME_LIMIT, importedBoardName } from "./board-names.js";

test("an imported board gets a name no other board has", () => {
  const long = "L".repeat(BOARD_NAME_LIMIT);
  const cases = [
    ["Roadmap", [], "Roadmap"],
    ["Roadmap", ["Other"], "Roadmap"],
    ["Roadmap", ["Roadmap"], "Roadmap (imported)"],
    ["Roadmap", ["roadmap  "], "Roadmap (imported)"],
    ["Roadmap", ["Roadmap", "Roadmap (imported)"], "Roadmap (imported 2)"],
    ["Roadmap", ["Roadmap", "Roadmap (imported)", "ROADMAP (IMPORTED 2)"], "Roadmap (imported 3)"],
    // A gap is filled: the first free number is taken.
    ["Roadmap", ["Roadmap", "Roadmap (imported 2)"], "Roadmap (imported)"],
    // Re-importing an imported copy counts on from the base name.
    ["Roadmap (imported)", ["Roadmap", "Roadmap (imported)"], "Roadmap (imported 2)"],
    ["Roadmap (imported 2)", ["Roadmap (imported 2)"], "Roadmap (imported)"],
    // The suffix always fits the name limit.
    [long, [long], `${"L".repeat(BOARD_NAME_LIMIT - 11)} (imported)`],
  ];
  for (const [name, taken, expected] of cases) {
    const named = importedBoardName(name, taken);
    assert.equal(named, expected, `${name} beside ${JSON.stringify(taken)}`);
    assert.ok(named.length <= BOARD_NAME_LIMIT);
  }
});
