// `make bench` (cloud part): the page's debounced cloud save of a 5,000-card workspace, from the
// moment the debounce fires to the row committed, against the same compare-and-swap update sent
// as one bare HTTP request from the same page (body built the same way, timed from its
// building). Aim: at most 1.5x. Also prints the bytes one save sends (the compacted workspace),
// as the page sent them.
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
  // What the page itself sends (the client library names itself): the body of every workspace write.
  const pageWrites = [];
  app.page.on("request", (request) => {
    if (
      request.url().includes("/rest/v1/board_states") &&
      request.method() === "PATCH" &&
      request.headers()["x-client-info"]
    )
      pageWrites.push(request.postData()?.length || 0);
  });
  const result = await app.page.evaluate(
    async ({ board: large, rounds, url, key }) => {
      const { api } = globalThis.__tambryStorageFaults;
      const { cloud } = api;
      api.state.boards.splice(0, api.state.boards.length, large);
      api.state.activeBoardId = large.id;
      if (!(await api.saveCloudState({ silent: true }))) throw new Error(`first save: ${cloud.syncStatus.text}`);
      // The first save starts the daily backup (another upload of the workspace): let it finish
      // so that it does not share the line with the first round.
      while (cloud.backupCheckInFlight) await new Promise((done) => setTimeout(done, 20));
      // The bare writes come from outside the page, which would reload each of them as another
      // device's save: the page is left without its live channel for the measurement.
      clearTimeout(cloud.realtimeRefreshTimer);
      await cloud.client.removeChannel(cloud.realtimeChannel);
      cloud.realtimeChannel = null;
      const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
      const token = (await cloud.client.auth.getSession()).data.session.access_token;
      const saves = [];
      const bare = [];
      for (let round = 0; round < rounds; round += 1) {
        // The debounce runs saveCloudState(); its answer comes once the row is committed (the
        // save has no revision rows to send and leaves the backup check to the next hour).
        large.name = `Bench ${round}`;
        let started = performance.now();
        if (!(await api.saveCloudState({ silent: true }))) throw new Error(`save: ${cloud.syncStatus.text}`);
        saves.push(performance.now() - started);
        // The same compare-and-swap update, with a body built the same way, as one bare request.
        large.name = `Bench bare ${round}`;
        started = performance.now();
        const body = JSON.stringify({ data: api.storedWorkspace(), updated_at: new Date().toISOString() });
        const filter = `user_id=eq.${cloud.user.id}&updated_at=eq.${encodeURIComponent(cloud.lastCloudUpdatedAt)}`;
        const response = await fetch(`${url}/rest/v1/board_states?${filter}&select=updated_at`, {
          method: "PATCH",
          headers: {
            apikey: key,
            authorization: `Bearer ${token}`,
            "content-type": "application/json",
            "content-profile": "public",
            prefer: "return=representation",
          },
          body,
        });
        const rows = await response.json();
        bare.push(performance.now() - started);
        if (!response.ok || rows.length !== 1)
          throw new Error(`bare update ${response.status}: ${JSON.stringify(rows)}`);
        // The bare write moved the row on; the page's next compare-and-swap starts from it.
        cloud.lastCloudUpdatedAt = rows[0].updated_at;
      }
      return { save: median(saves), bare: median(bare) };
    },
    { board, rounds: ROUNDS, url: stack.url, key: stack.publishableKey },
  );
  const bytes = pageWrites.at(-1);
  console.log(
    `cloud save of 5,000 cards, debounce firing to row committed: ${result.save.toFixed(1)} ms; bare HTTP update of the same body: ${result.bare.toFixed(1)} ms`,
  );
  console.log(
    `ratio ${(result.save / result.bare).toFixed(2)}x (aim <= 1.5x); ${bytes} bytes sent per save (compacted cards), ${pageWrites.length} saves`,
  );
} finally {
  await app.close();
}
