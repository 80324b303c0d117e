// `make bench` (cloud part): the page's debounced cloud save of a 5,000-card workspace, from the
// moment the debounce fires to the row committed, against the same update sent as one bare
// HTTP request with the same body from the same page. Aim: at most 1.5x. Also prints the bytes
// one save sends (the compacted workspace).
//
//   node bench/cloud/workspace-save.mjs STACK_DIR
import { randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";
import { largeBoard } from "../lib/large-workspace.mjs";
import { launchApp } from "../../tests/e2e/support/browser.mjs";
import { injectStorageFaults } from "../../tests/e2e/support/storage.mjs";
import { openCloudApp, signInThroughDialog } from "../../tests/e2e/support/cloud-page.mjs";

const ROUNDS = 9;
const stackDir = process.argv[2];
const stack = JSON.parse(readFileSync(join(stackDir, "stack.json"), "utf8"));
const settings = JSON.parse(readFileSync(`${stackDir.replace(/\/$/, "")}-settings.json`, "utf8"));

const email = `bench-${randomUUID().slice(0, 8)}@example.test`;
const password = `pw-${randomUUID()}`;
const signup = await createClient(stack.url, stack.publishableKey, {
  auth: { persistSession: false, autoRefreshToken: false },
  realtime: { transport: WebSocket },
}).auth.signUp({ email, password, options: { data: { username: `bench_${randomUUID().slice(0, 8)}` } } });
if (signup.error) throw signup.error;

const app = await launchApp({ settings });
try {
  await injectStorageFaults(app.page);
  await app.page.addInitScript(() =>
    localStorage.setItem("progress-board-auth-prompt-after", String(Date.now() + 3600000)),
  );
  await openCloudApp(app);
  await signInThroughDialog(app.page, { email, password });
  const board = largeBoard(5000);
  const result = await app.page.evaluate(
    async ({ board: large, rounds, url, key }) => {
      const { api } = globalThis.__tambryStorageFaults;
      const { cloud } = api;
      api.state.boards.splice(0, api.state.boards.length, large);
      api.state.activeBoardId = large.id;
      await api.saveCloudState({ silent: true });
      const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
      const token = (await cloud.client.auth.getSession()).data.session.access_token;
      const saves = [];
      const bare = [];
      let bytes = 0;
      for (let round = 0; round < rounds; round += 1) {
        large.name = `Bench ${round}`;
        let started = performance.now();
        await api.saveCloudState({ silent: true });
        saves.push(performance.now() - started);
        large.name = `Bench bare ${round}`;
        const body = JSON.stringify({ data: api.storedWorkspace(), updated_at: new Date().toISOString() });
        bytes = body.length;
        started = performance.now();
        const response = await fetch(`${url}/rest/v1/board_states?user_id=eq.${cloud.user.id}&select=updated_at`, {
          method: "PATCH",
          headers: {
            apikey: key,
            authorization: `Bearer ${token}`,
            "content-type": "application/json",
            prefer: "return=representation",
          },
          body,
        });
        const rows = await response.json();
        bare.push(performance.now() - started);
        // The bare write moved the row on; the page's next compare-and-swap starts from it.
        cloud.lastCloudUpdatedAt = rows[0].updated_at;
      }
      return { save: median(saves), bare: median(bare), bytes };
    },
    { board, rounds: ROUNDS, url: stack.url, key: stack.publishableKey },
  );
  console.log(
    `cloud save of 5,000 cards: ${result.save.toFixed(1)} ms; bare HTTP update of the same body: ${result.bare.toFixed(1)} ms`,
  );
  console.log(`ratio ${(result.save / result.bare).toFixed(2)}x (aim <= 1.5x); ${result.bytes} bytes sent per save`);
} finally {
  await app.close();
}
