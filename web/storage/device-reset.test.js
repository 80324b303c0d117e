import { test } from "node:test";
import assert from "node:assert/strict";
import { cloudSessionKeyPrefix, localKeysToForget } from "./device-reset.js";

test("the cloud session prefix is the first label of the project's host name", () => {
  const cases = [
    ["https://abcdefgh.supabase.co", "sb-abcdefgh-"],
    ["http://127.0.0.1:54321", "sb-127-"],
    ["http://localhost:8000/", "sb-localhost-"],
    ["", ""],
    ["not an address", ""],
    [undefined, ""],
  ];
  for (const [url, prefix] of cases) assert.equal(cloudSessionKeyPrefix(url), prefix, String(url));
});

test("device reset forgets the workspace, theme, prompts, share tokens, the sync record and this project's session only", () => {
  const keys = [
    "progress-board-v1",
    "progress-board-storage-updated",
    "progress-board-database-updated",
    "progress-board-theme",
    "progress-board-auth-prompt-after",
    "tambry-share-token:local:board_1",
    "tambry-share-token:user_9:board_2",
    "tambry-cloud-sync-base:user_9",
    "sb-abcdefgh-auth-token",
    "sb-abcdefgh-auth-token-code-verifier",
    "sb-otherproject-auth-token",
    "tambry-desktop-bug-notifications",
    "tambry-desktop-calendar-notifications",
    "tambry-desktop-delivered-notifications",
  ];
  assert.deepEqual(localKeysToForget(keys, "https://abcdefgh.supabase.co"), keys.slice(0, 10));
  assert.deepEqual(localKeysToForget(keys, ""), keys.slice(0, 8), "no session keys without a project address");
});
