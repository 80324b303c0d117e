import { test } from "node:test";
import assert from "node:assert/strict";
import { formatDateTime, formatRevisionTime, normalizeModUrl, revisionTime, toDateKey } from "./format.js";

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
