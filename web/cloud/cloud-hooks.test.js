import assert from "node:assert/strict";
import test from "node:test";
import { realtimeInsertHandlers, runCloudHooks, setCloudHookSource } from "./cloud-hooks.js";

test("a failing cloud hook is recorded and never stops the hooks after it", async () => {
  const ran = [];
  const hooks = {
    cloudSaved: [
      () => {
        throw new Error("broken");
      },
      () => Promise.reject(new Error("rejected")),
      (detail) => ran.push(detail),
    ],
  };
  setCloudHookSource({ hooks: (kind) => hooks[kind] || [], entries: () => [] });
  assert.doesNotThrow(() => runCloudHooks("cloudSaved", { updatedAt: "t" }));
  await Promise.resolve();
  assert.deepEqual(ran, [{ updatedAt: "t" }]);
});

test("realtime handlers without a table or an insert function are not subscribed", () => {
  const good = { table: "board_share_comments", onInsert: () => {} };
  const entries = [good, { table: "", onInsert: () => {} }, { table: "x" }, null];
  setCloudHookSource({ hooks: () => [], entries: (kind) => (kind === "realtimeHandlers" ? entries : []) });
  assert.deepEqual(realtimeInsertHandlers(), [good]);
});
