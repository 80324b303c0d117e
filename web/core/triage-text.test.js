import { test } from "node:test";
import assert from "node:assert/strict";
import {
  meaningfulTriageContext,
  meaningfulTriageValue,
  normalizedTriageToken,
  tokenSetSimilarity,
  triageTokens,
} from "./triage-text.js";

test("words normalise through aliases first, then the first matching suffix rule", () => {
  const cases = [
    ["crashes", "crash"],
    ["during", "dur"],
    ["existing", "exist"],
    ["confirmed", "confirm"],
    ["parties", "party"],
    ["ties", "ties"],
    ["glass", "glass"],
    ["status", "status"],
    ["axis", "axis"],
    ["focused", "focus"],
    ["one", "1"],
    ["missing", "missing"],
    ["generations", "gen"],
    ["walls", "wall"],
    ["opening", "open"],
  ];
  for (const [word, token] of cases) assert.equal(normalizedTriageToken(word), token, word);
});

test("tokens drop apostrophes, short words and stop words, and keep digits and first-seen order", () => {
  const cases = [
    ["can't won't doesn’t", ["cannot"]],
    ["I a vanish", ["vanish"]],
    ["during the raid", ["dur", "raid"]],
    ["Crashes, crashed & CRASHING!", ["crash"]],
    ["Map 2 v1.2 loads 10x", ["map", "2", "load", "10x"]],
    ["the and of to please", []],
    ["Ünïcode café — 🐛 مرحبا e\u0301clair", ["code", "caf", "clair"]],
    [null, []],
    [42, ["42"]],
    [{ toString: () => "crash" }, []],
  ];
  for (const [value, tokens] of cases) assert.deepEqual([...triageTokens(value)], tokens, String(value));
});

test("set similarity blends the union share with the share of the smaller set", () => {
  const set = (text) => new Set(text.split(" ").filter(Boolean));
  const cases = [
    ["", "a b", 0],
    ["a b", "a b", 1],
    ["a b c d", "a b", 0.65 * 0.5 + 0.35],
    ["a b", "c d", 0],
  ];
  for (const [left, right, expected] of cases) {
    assert.ok(Math.abs(tokenSetSimilarity(set(left), set(right)) - expected) < 1e-12, `${left} | ${right}`);
  }
});

test("placeholders and too-short fields are not meaningful; context needs two characters", () => {
  const values = [
    ["n/a!!", 1, false],
    ["same...", 1, false],
    ["No idea. !", 1, false],
    ["  ", 1, false],
    ["The map opens", 2, true],
    ["The map opens", 3, false],
    ["crash crash crash crash", 2, false],
  ];
  for (const [value, minimum, expected] of values) assert.equal(meaningfulTriageValue(value, minimum), expected, value);
  const contexts = [
    ["none", false],
    ["none.", true],
    ["N/A", false],
    [" x ", false],
    ["11", true],
    ["Windows 11", true],
  ];
  for (const [value, expected] of contexts) assert.equal(meaningfulTriageContext(value), expected, value);
});
