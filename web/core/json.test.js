import { test } from "node:test";
import assert from "node:assert/strict";
import { cloneJson, jsonMatches, textOf } from "./json.js";

test("jsonMatches agrees with comparing JSON texts", () => {
  const date = new Date("2026-01-02T03:04:05.000Z");
  const cases = [
    [
      { a: 1, b: 2 },
      { b: 2, a: 1 },
    ],
    [{ a: 1, b: undefined }, { a: 1 }],
    [{ a: () => 1 }, {}],
    [[undefined], [null]],
    [
      [1, 2],
      [1, 2, 3],
    ],
    [NaN, null],
    [Infinity, NaN],
    [0, -0],
    ["1", 1],
    [{ a: [] }, { a: {} }],
    [{ when: date }, { when: "2026-01-02T03:04:05.000Z" }],
    [
      { 2: "x", 1: "y" },
      { 1: "y", 2: "x" },
    ],
    [{ a: { b: [1, { c: "d" }] } }, { a: { b: [1, { c: "e" }] } }],
    [undefined, null],
    [null, {}],
    [true, "true"],
  ];
  for (const [a, b] of cases) {
    assert.equal(jsonMatches(a, b), JSON.stringify(a) === JSON.stringify(b), JSON.stringify([a, b]));
    assert.equal(jsonMatches(b, a), JSON.stringify(a) === JSON.stringify(b));
  }
});

test("cloneJson copies like a JSON round trip, keeps a stored __proto__ field as data and shares nothing", () => {
  const value = JSON.parse('{"a":[1,{"b":null}],"__proto__":{"polluted":true},"c":"x"}');
  value.skip = undefined;
  value.list = [undefined, () => 1];
  value.when = new Date(0);
  const copy = cloneJson(value);
  assert.equal(JSON.stringify(copy), JSON.stringify(value));
  assert.equal(Object.getPrototypeOf(copy), Object.prototype);
  assert.equal(copy.polluted, undefined);
  assert.deepEqual(copy.list, [null, null]);
  copy.a[1].b = 5;
  assert.equal(value.a[1].b, null);
});

test("textOf shows stored values of the wrong type as text, never as [object Object]", () => {
  const cases = [
    [undefined, ""],
    [null, ""],
    ["Title", "Title"],
    [42, "42"],
    [false, "false"],
    [{ a: 1 }, '{"a":1}'],
    [["x", 2], '["x",2]'],
  ];
  for (const [value, text] of cases) assert.equal(textOf(value), text, JSON.stringify(value));
});
