import assert from "node:assert/strict";
import test from "node:test";
import { connectionActions, connectionDetails, connectionHeading, connectionLocation } from "./discord-rows.js";

const forum = (extra = {}) => ({ intake_mode: "forum_import", forum_channel_id: "70", enabled: true, ...extra });
const panel = (extra = {}) => ({
  intake_mode: "panel",
  report_channel_id: "10",
  form_type: "bug",
  enabled: true,
  ...extra,
});

test("each connection reads as its kind, place and schedule", () => {
  const cases = [
    [
      forum({ import_days: 14, auto_import_minutes: 10 }),
      "Board · Forum import",
      "Forum 70",
      "Last 14 days · Every 10 min",
    ],
    [
      forum({ import_all: true, excluded_tag_name: "Resolved", auto_import_enabled: false }),
      "Board · Forum import",
      "Forum 70",
      "All posts · Excluding Resolved · Manual only",
    ],
    [forum({ forum_channel_id: null }), "Board · Forum import", "Forum missing", "Last 30 days · Every 5 min"],
    [panel({ forum_channel_id: "12" }), "Board · Bug reports", "Channel 10", "Public Forum linked"],
    [panel({ form_type: "suggestion" }), "Board · Suggestions", "Channel 10", "No public Forum"],
  ];
  for (const [row, heading, location, details] of cases) {
    assert.equal(connectionHeading(row, "Board"), heading);
    assert.equal(connectionLocation(row), location);
    assert.equal(connectionDetails(row), details);
  }
  assert.equal(connectionHeading(panel(), ""), "Missing board · Bug reports");
});

test("a connection offers the actions its mode and state allow", () => {
  const labels = (row) => connectionActions(row).map(([, label]) => label);
  const cases = [
    [forum(), ["Edit", "Import now", "Pause", "Unassociate Tambry"]],
    [forum({ enabled: false }), ["Edit", "Enable", "Unassociate Tambry"]],
    [panel(), ["Edit", "Post panel", "Pause", "Remove"]],
    [panel({ enabled: false }), ["Edit", "Enable", "Remove"]],
  ];
  for (const [row, expected] of cases) assert.deepEqual(labels(row), expected);
});
