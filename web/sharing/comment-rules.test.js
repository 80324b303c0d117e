import assert from "node:assert/strict";
import { test } from "node:test";
import { noteIntro, openGroupIds, recordGroupToggle } from "./comment-rules.js";

const groups = (counts) => Object.entries(counts).map(([id, count]) => ({ id, count }));

test("which comment groups are drawn open", () => {
  const cases = [
    ["first visit opens the first non-empty group", [], { internal: 0, shared: 2 }, ["shared"]],
    ["first visit with nothing to read opens none", [], { internal: 0, shared: 0 }, []],
    ["a remembered group wins over the first non-empty", [["c:shared", true]], { internal: 3, shared: 1 }, ["shared"]],
    [
      "all closed by the user stay closed",
      [
        ["c:internal", false],
        ["c:shared", false],
      ],
      { internal: 3, shared: 1 },
      [],
    ],
    // A group not yet remembered (a new Discord group) stays closed once any state is known.
    ["a group without state is closed once the card has some", [["c:internal", false]], { internal: 0, public: 4 }, []],
    ["another card's state does not count", [["other:internal", false]], { internal: 1 }, ["internal"]],
  ];
  for (const [name, remembered, counts, open] of cases) {
    assert.deepEqual([...openGroupIds("c", groups(counts), new Map(remembered))], open, name);
  }
});

test("opening a group records it and closes the others; closing records only itself", () => {
  const state = new Map();
  const ids = ["internal", "private", "shared"];
  recordGroupToggle("c", ids, "private", true, state);
  assert.deepEqual(Object.fromEntries(state), { "c:internal": false, "c:private": true, "c:shared": false });
  recordGroupToggle("c", ids, "private", false, state);
  assert.equal(state.get("c:private"), false);
  assert.deepEqual([...openGroupIds("c", groups({ internal: 1, private: 1, shared: 1 }), state)], []);
});

test("a long note is cut for the deletion question", () => {
  const cases = [
    ["short", "short"],
    ["a".repeat(120), "a".repeat(120)],
    ["a".repeat(121), `${"a".repeat(117)}...`],
  ];
  for (const [text, intro] of cases) assert.equal(noteIntro(text), intro);
});
