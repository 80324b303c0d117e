import { test } from "node:test";
import assert from "node:assert/strict";
import { appendDiagnosticEvent, buildDiagnosticEvent, parseStoredEvents } from "./diagnostics.js";

const start = Date.parse("2026-01-01T10:00:00.000Z");
const eventAt = (ms, message = "Cloud save failed", area = "Cloud sync", kind = "error") =>
  buildDiagnosticEvent(area, kind, message, new Date(ms));

test("the same event within 2 seconds is kept once, later or different events are kept", () => {
  const events = [];
  assert.equal(appendDiagnosticEvent(events, eventAt(start), start), true);
  assert.equal(appendDiagnosticEvent(events, eventAt(start + 1000), start + 1000), false);
  assert.equal(appendDiagnosticEvent(events, eventAt(start + 1999), start + 1999), false);
  assert.equal(events.length, 1);
  assert.equal(appendDiagnosticEvent(events, eventAt(start + 3000), start + 3000), true);
  assert.equal(events.length, 2);
  const differing = [
    eventAt(start + 3001, "Other message"),
    eventAt(start + 3002, "Other message", "Cloud load"),
    eventAt(start + 3003, "Other message", "Cloud load", "info"),
  ];
  for (const event of differing) assert.equal(appendDiagnosticEvent(events, event, Date.parse(event.at)), true);
  assert.deepEqual(
    events.map((event) => event.at),
    [start + 3003, start + 3002, start + 3001, start + 3000, start].map((ms) => new Date(ms).toISOString()),
    "newest first",
  );
});

test("the window compares with the newest event only, and the log keeps 100", () => {
  const events = [];
  appendDiagnosticEvent(events, eventAt(start, "A"), start);
  appendDiagnosticEvent(events, eventAt(start + 10, "B"), start + 10);
  assert.equal(appendDiagnosticEvent(events, eventAt(start + 20, "A"), start + 20), true);
  for (let index = 0; index < 150; index += 1) appendDiagnosticEvent(events, eventAt(start + 100 + index, `E${index}`));
  assert.equal(events.length, 100);
  assert.equal(events[0].message, "E149");
});

test("events are built redacted with their kind and area rules", () => {
  const event = buildDiagnosticEvent("", "warning", "Authorization: Bearer abc.def", new Date(start));
  assert.deepEqual(event, {
    at: "2026-01-01T10:00:00.000Z",
    area: "App",
    kind: "info",
    message: "Authorization: Bearer [redacted]",
  });
});

test("a stored log is read back as a list of at most 100 events", () => {
  const many = Array.from({ length: 120 }, (_, index) => ({ at: "x", area: "App", kind: "info", message: `${index}` }));
  assert.equal(parseStoredEvents(JSON.stringify(many)).length, 100);
  assert.equal(parseStoredEvents(JSON.stringify(many))[0].message, "0");
  for (const text of [null, "", "{", '{"a":1}', "42"]) assert.deepEqual(parseStoredEvents(text), [], String(text));
});
