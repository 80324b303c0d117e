import { test } from "node:test";
import assert from "node:assert/strict";
import { labelColor } from "./constants.js";

test("labelColor gives the table's colour for a label and the fallback for anything else", () => {
  const cases = [
    ["blue", "#579dff"],
    ["purple", "#9f8fef"],
    ["green", "#4bce97"],
    ["yellow", "#e2b203"],
    ["red", "#f87168"],
    ["", "#6697ff"],
    [undefined, "#6697ff"],
    ["constructor", "#6697ff"],
    ["toString", "#6697ff"],
    ["__proto__", "#6697ff"],
    ["hasOwnProperty", "#6697ff"],
  ];
  for (const [label, colour] of cases) assert.equal(labelColor(label), colour, String(label));
});
