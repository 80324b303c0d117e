import assert from "node:assert/strict";
import test from "node:test";
import { judgeCloudCopy } from "./cloud-copy.js";

test("a cloud row is judged before it replaces anything", () => {
  const cases = [
    [null, "none", false],
    ["text", "not-workspace", false],
    [[], "not-workspace", false],
    [{ boards: "x" }, "not-workspace", false],
    [{ schemaVersion: "eleven", boards: [] }, "not-workspace", false],
    [{ schemaVersion: 12, boards: [] }, "newer", false],
    [{ schemaVersion: 11, boards: [] }, "workspace", false],
    [{ schemaVersion: 10, boards: [] }, "workspace", true],
    [{ boards: [] }, "workspace", true],
  ];
  for (const [data, verdict, old] of cases) {
    const judged = judgeCloudCopy(data);
    assert.equal(judged.verdict, verdict, JSON.stringify(data));
    assert.equal(judged.old, old, JSON.stringify(data));
  }
});
