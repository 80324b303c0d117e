import { test } from "node:test";
import assert from "node:assert/strict";
import { deliveredText, notificationFor, progressMessage, readDelivered } from "./notifications.js";

test("bug and calendar events give one notification for what was not shown before", () => {
  const delivered = readDelivered('["bug:a"]');
  const rows = [
    ["tambry:remote-bugs", [{ id: "a", title: "Old" }], null],
    [
      "tambry:remote-bugs",
      [{ id: "a" }, { id: "b", title: "Crash", boardName: "Mods" }],
      { title: "New bug report", body: "Crash · Mods", fresh: ["bug:b"] },
    ],
    [
      "tambry:remote-bugs",
      [{ id: "c" }, { id: "d" }, { id: "e" }],
      { title: "New bug report", body: "3 new reports arrived in Tambry.", fresh: ["bug:c", "bug:d", "bug:e"] },
    ],
    [
      "tambry:remote-bugs",
      [{ id: "f", title: "" }],
      { title: "New bug report", body: "New bug report · Tambry", fresh: ["bug:f"] },
    ],
    [
      "tambry:upcoming-calendar",
      [{ id: "a", dueDate: "2026-05-01", title: "Ship", boardName: "B" }],
      { title: "Upcoming Tambry work", body: "Ship · B", fresh: ["calendar:a:2026-05-01"] },
    ],
    [
      "tambry:upcoming-calendar",
      [
        { id: "a", dueDate: "2026-05-01" },
        { id: "a", dueDate: "2026-05-02" },
      ],
      {
        title: "Upcoming Tambry work",
        body: "2 Tambry cards are due today or tomorrow.",
        fresh: ["calendar:a:2026-05-01", "calendar:a:2026-05-02"],
      },
    ],
    ["tambry:remote-bugs", "not a list", null],
    // One report named twice is one report; reports without an id are never announced.
    [
      "tambry:remote-bugs",
      [{ id: "g", title: "Twice" }, { id: "g", title: "Twice" }, { title: "No id" }, { id: "" }],
      { title: "New bug report", body: "Twice · Tambry", fresh: ["bug:g"] },
    ],
    ["tambry:remote-bugs", [{ title: "No id" }, { title: "No id either" }], null],
  ];
  for (const [kind, items, expected] of rows) assert.deepEqual(notificationFor(kind, items, delivered), expected);
});

test("the remembered keys keep the newest 1000 and an unreadable list counts as empty", () => {
  const delivered = new Set();
  for (let index = 0; index <= 1000; index += 1) delivered.add(`bug:${index}`);
  const stored = JSON.parse(deliveredText(delivered));
  assert.equal(stored.length, 1000);
  assert.equal(stored[0], "bug:1");
  assert.equal(stored[999], "bug:1000");
  assert.equal(readDelivered("{broken").size, 0);
  assert.equal(readDelivered('{"a":1}').size, 0);
});

test("download progress reads as a percentage with a total and in megabytes without", () => {
  assert.equal(progressMessage({ downloaded: 5242880, total: 0 }), "Downloading update… 5 MB");
  assert.equal(progressMessage({ downloaded: 5242880, total: null }), "Downloading update… 5 MB");
  assert.equal(progressMessage({ downloaded: 10050, total: 10000 }), "Downloading update… 100%");
  assert.equal(progressMessage({}), "Downloading update… 0 MB");
});
