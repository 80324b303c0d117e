import assert from "node:assert/strict";
import test from "node:test";
import { releaseNoticeTexts } from "./release-notice.js";

test("the reporters notified are toasted and the undelivered ones recorded", () => {
  const cases = [
    [{ notified: 1, failed: 0 }, "1.2 published · 1 reporter notified", ""],
    [
      { notified: 3, failed: 2 },
      "1.2 published · 3 reporters notified",
      "2 reporter notifications could not be delivered.",
    ],
    [{ notified: 0, failed: 1 }, "", "1 reporter notification could not be delivered."],
    [{ notified: "5" }, "", ""],
    [{}, "", ""],
  ];
  for (const [answer, toast, diagnostic] of cases)
    assert.deepEqual(releaseNoticeTexts("1.2", answer), { toast, diagnostic }, JSON.stringify(answer));
});
