import { test } from "node:test";
import assert from "node:assert/strict";
import { countText, formatDateTime, formatRevisionTime, normalizeModUrl, revisionTime, toDateKey } from "./format.js";

test("normalizeModUrl lets http and https through and puts https in front of bare addresses", () => {
  const cases = [
    ["", ""],
    ["   ", ""],
    ["example.com/pack", "https://example.com/pack"],
    ["  http://Example.com  ", "http://example.com/"],
    ["HTTPS://example.com/a b", "https://example.com/a%20b"],
    ["ftp://files.example.com", null],
    ["mailto:someone@example.com", null],
    ["javascript:alert(1)", null],
    ["https://", null],
  ];
  for (const [input, expected] of cases) assert.equal(normalizeModUrl(input), expected, input);
});

test("toDateKey uses the local calendar day", () => {
  assert.equal(toDateKey(new Date(2026, 0, 5, 23, 59)), "2026-01-05");
  assert.equal(toDateKey(new Date(2026, 11, 31, 0, 0)), "2026-12-31");
});

test("a revision entry's time is its last grouped edit, else its opening, shown by the one formatter", () => {
  const opened = "2026-03-04T09:15:00.000Z";
  const grouped = "2026-03-04T09:58:30.000Z";
  const cases = [
    ["grouped edits", { createdAt: opened, updatedAt: grouped }, grouped],
    ["no grouped edit yet", { createdAt: opened, updatedAt: opened }, opened],
    ["written without updatedAt", { createdAt: opened }, opened],
    ["an unreadable updatedAt", { createdAt: opened, updatedAt: "soon" }, opened],
    ["no readable time at all", { createdAt: "", updatedAt: null }, ""],
    ["no entry", undefined, ""],
  ];
  for (const [name, entry, expected] of cases) {
    assert.equal(revisionTime(entry), expected, name);
    assert.equal(formatRevisionTime(entry), formatDateTime(expected), name);
  }
  assert.notEqual(formatRevisionTime({ createdAt: opened, updatedAt: grouped }), formatDateTime(opened));
});

test("counted texts take the plural unless the count is exactly 1", () => {
  const cases = [
    [[0, "card"], "0 cards"],
    [[1, "card"], "1 card"],
    [[2, "card"], "2 cards"],
    [[1, "blocker"], "1 blocker"],
    [[-1, "day"], "-1 days"],
    [[1.5, "point"], "1.5 points"],
    [[1, "entry", "entries"], "1 entry"],
    [[3, "entry", "entries"], "3 entries"],
    [[1, "needs info", "need info"], "1 needs info"],
  ];
  for (const [args, expected] of cases) assert.equal(countText(...args), expected);
});
