// The diagnostics dialog in Chromium: summary and events, the copied report with credentials
// redacted, clearing, the self-check with its intake service probe, and "Forget this device".
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import {
  createBoard,
  injectStorageFaults,
  openPage,
  readLiveRow,
  reloadApp,
  storedDiagnostics,
} from "./support/storage.mjs";

const SECRET_JWT = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyIn0.s1gn4ture";
const CHECK_PROMPT =
  "Run the self-check to validate board data, navigation layout, cloud authentication, and the Discord service.";
const INTAKE_PATH = "/intake-under-test";

let app;
let page;
let healthAnswer = null;

before(async () => {
  app = await launchApp();
  page = app.page;
  await app.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: app.url });
  // The intake service's base address is a deployment setting; point it at a path of the
  // page's own origin whose /health answer each test chooses.
  await page.route("**/cloud-config.js", async (route) => {
    const response = await route.fetch();
    const body = (await response.text()).replace('"workerUrl":""', `"workerUrl":"${new URL(INTAKE_PATH, app.url)}"`);
    await route.fulfill({ response, body });
  });
  await page.route(`**${INTAKE_PATH}/health`, async (route) => {
    if (healthAnswer === "hang") return;
    if (healthAnswer === "refuse") await route.abort("connectionrefused");
    else await route.fulfill(healthAnswer);
  });
  await injectStorageFaults(page);
  await page.clock.install();
  await openPage(app);
  await createBoard(page, "Diagnostics board", "mod");
});

after(() => app.close());

async function openDiagnostics() {
  await page.click("#settingsButton");
  await page.click("#diagnosticsButton");
  await page.waitForFunction(() => document.getElementById("diagnosticsDialog").open);
}

async function closeDiagnostics() {
  await page.click("#diagnosticsClose");
  await page.waitForFunction(() => !document.getElementById("diagnosticsDialog").open);
}

test("the copied report lists the summary and the events with credentials redacted", async () => {
  await page.evaluate(
    ([jwt]) =>
      globalThis.__tambryStorageFaults.api.toast(
        `Cloud save failed: Authorization: Bearer ${jwt} at https://sync.test/rest?select=*&access_token=${jwt}&limit=1`,
      ),
    [SECRET_JWT],
  );
  await openDiagnostics();
  assert.equal(await page.textContent("#diagnosticsCheckStatus"), CHECK_PROMPT);
  const tiles = await page.$$eval(".diagnostics-tile", (nodes) =>
    nodes.map((node) => [node.children[0].textContent, node.children[1].textContent, node.title]),
  );
  assert.deepEqual(
    tiles.map(([label]) => label),
    [
      "Build",
      "Connection",
      "Account",
      "Sync",
      "Boards",
      "Cards",
      "Attachments",
      "Compact state",
      "Loaded revisions",
      "Discord links",
    ],
  );
  const values = Object.fromEntries(tiles.map(([label, value]) => [label, value]));
  assert.equal(values.Boards, "1");
  assert.equal(values.Account, "Signed out");
  assert.equal(values.Attachments, "0 (0 private)");
  assert.equal(values["Discord links"], "Not checked");
  assert.match(values["Compact state"], /^\d+ KB$/);
  assert.ok(
    tiles.every(([, value, title]) => value === title),
    "each value is also its tooltip",
  );
  const shownMessages = await page.$$eval(".diagnostics-event-message", (nodes) =>
    nodes.map((node) => node.textContent),
  );
  assert.ok(shownMessages.some((message) => message.includes("Bearer [redacted]")));

  await page.click("#diagnosticsCopy");
  await page.waitForFunction(() => document.getElementById("toastMessage").textContent === "Diagnostics copied");
  const report = await page.evaluate(() => navigator.clipboard.readText());
  const lines = report.split("\n");
  assert.equal(lines[0], "Tambry diagnostics");
  assert.equal(lines[1], "Build: 2026.08.24-workspace-upgrade");
  assert.equal(lines[5], "Boards: 1");
  assert.equal(lines[11], "");
  assert.equal(lines[12], "Recent events");
  assert.ok(!report.includes(SECRET_JWT), "no secret in the report");
  const line = lines.find((text) => text.includes("[App] ERROR: Cloud save failed"));
  assert.match(
    line,
    /^\d{4}-\d\d-\d\dT[\d:.]+Z \[App\] ERROR: Cloud save failed: Authorization: Bearer \[redacted\] at https:\/\/sync\.test\/rest\?select=\*&access_token=\[redacted\]&limit=1$/,
  );
  await closeDiagnostics();
});

test("Copy report falls back to the system copy command when the clipboard refuses", async () => {
  await page.evaluate(() => {
    // As a clipboard does when the page may not write to it.
    const refuse = () => Promise.reject(new DOMException("Write permission denied.", "NotAllowedError"));
    Object.defineProperty(navigator.clipboard, "writeText", { value: refuse, configurable: true });
    globalThis.copiedThroughCommand = null;
    document.addEventListener("copy", (event) => (globalThis.copiedThroughCommand = event.target.value ?? ""), {
      once: true,
    });
  });
  await openDiagnostics();
  await page.click("#diagnosticsCopy");
  await page.waitForFunction(() => globalThis.copiedThroughCommand !== null);
  assert.match(await page.evaluate(() => globalThis.copiedThroughCommand), /^Tambry diagnostics\nBuild: /);
  assert.equal(await page.textContent("#toastMessage"), "Diagnostics copied");
  assert.equal(await page.locator(".diagnostics-copy-field").count(), 0, "the temporary field is removed");
  await closeDiagnostics();
});

test("Clear events empties the log and its session copy", async () => {
  await openDiagnostics();
  await page.click("#diagnosticsClear");
  assert.equal(await page.textContent("#toastMessage"), "Diagnostic events cleared");
  assert.deepEqual(await page.$$eval("#diagnosticsEvents li", (nodes) => nodes.map((node) => node.textContent)), [
    "No sync, storage, Discord, or runtime errors recorded this session.",
  ]);
  assert.equal(await page.evaluate(() => sessionStorage.getItem("tambry-diagnostics-v1")), null);
  await closeDiagnostics();
});

test("the self-check reports each failing check and records the outcome", async () => {
  const json = (status, body) => ({ status, contentType: "application/json", body: JSON.stringify(body) });
  const cases = [
    [
      json(200, { ok: true }),
      "All checks passed: board data, title layout, core module, account state, and Discord service are healthy.",
      "success",
    ],
    [json(503, { ok: true }), "1 issue found: Discord service health check returned 503.", "error"],
    [json(200, { ok: false }), "1 issue found: Discord service health check returned 200.", "error"],
    [{ status: 200, body: "" }, "1 issue found: Discord service health check returned 200.", "error"],
    ["refuse", /^1 issue found: Discord service health check failed: .+/, "error"],
    ["hang", "1 issue found: Discord service health check failed: no answer within 6 seconds", "error"],
  ];
  await openDiagnostics();
  for (const [answer, expected, kind] of cases) {
    healthAnswer = answer;
    // The page's clock is held while the probe hangs, so a busy machine cannot let it run out early.
    if (answer === "hang") await page.clock.pauseAt(await page.evaluate(() => Date.now() + 50));
    await page.click("#diagnosticsRunCheck");
    if (answer === "hang") {
      assert.equal(await page.textContent("#diagnosticsCheckStatus"), "Checking Tambry…");
      assert.equal(await page.isDisabled("#diagnosticsRunCheck"), true);
      await page.clock.fastForward(5900);
      assert.equal(await page.textContent("#diagnosticsCheckStatus"), "Checking Tambry…");
      await page.clock.fastForward(200);
      await page.clock.resume();
    }
    await page.waitForFunction(() => !document.getElementById("diagnosticsRunCheck").disabled);
    const line = await page.textContent("#diagnosticsCheckStatus");
    if (expected instanceof RegExp) assert.match(line, expected);
    else assert.equal(line, expected);
    assert.equal(await page.getAttribute("#diagnosticsCheckStatus", "data-kind"), kind);
    const [newest] = await storedDiagnostics(page);
    assert.equal(newest.area, "Self-check");
    assert.equal(newest.kind, kind === "success" ? "info" : "error");
    assert.equal(newest.message, kind === "success" ? "All checks passed" : line.replace(/^1 issue found: /, ""));
  }

  healthAnswer = json(200, { ok: true });
  await page.evaluate(() => {
    const board = globalThis.__tambryStorageFaults.api.state.boards[0];
    board.lists[0].cards.push({ id: "card_twin", title: "One" });
    board.lists[1].cards.push({ id: "card_twin", title: "Two" });
  });
  await page.click("#diagnosticsRunCheck");
  await page.waitForFunction(() => !document.getElementById("diagnosticsRunCheck").disabled);
  assert.equal(await page.textContent("#diagnosticsCheckStatus"), "1 issue found: Duplicate card ID: card_twin");
  await page.evaluate(() => globalThis.__tambryStorageFaults.api.state.boards[0].lists[1].cards.pop());
  await closeDiagnostics();
});

test("the self-check reports an unset intake service address as not configured, not as a failure", async () => {
  await page.unroute("**/cloud-config.js");
  await reloadApp(page);
  await openDiagnostics();
  await page.click("#diagnosticsRunCheck");
  await page.waitForFunction(() => !document.getElementById("diagnosticsRunCheck").disabled);
  assert.equal(
    await page.textContent("#diagnosticsCheckStatus"),
    "All checks passed: board data, title layout, core module and account state are healthy. The intake service is not configured.",
  );
  await closeDiagnostics();
});

test("Forget this device erases the local copies and starts as a new device", async () => {
  await page.evaluate(() => {
    localStorage.setItem("progress-board-theme", "ember");
    localStorage.setItem("progress-board-auth-prompt-after", "123");
    localStorage.setItem("tambry-share-token:local:board_1", "token");
    localStorage.setItem("tambry-desktop-bug-notifications", "on");
    indexedDB.open("tambry-revision-history", 1).onsuccess = (event) => event.target.result.close();
    indexedDB.open("tambry-recently-deleted", 1).onsuccess = (event) => event.target.result.close();
    globalThis.__tambryStorageFaults.api.toast("Sync failed");
  });
  assert.ok((await readLiveRow(page)).data.boards.length === 1);

  await page.click("#settingsButton");
  await page.click("#forgetDeviceButton");
  assert.equal(await page.textContent("#actionConfirmTitle"), "Forget this device?");
  assert.equal(
    await page.textContent("#actionConfirmWarning"),
    "Tambry will sign out here and erase every locally cached board and revision from this browser.",
  );
  assert.equal(
    await page.textContent("#actionConfirmNote"),
    "Your cloud boards, Discord links and other signed-in devices will not be deleted. Sign in again later to restore the cloud copy.",
  );
  assert.equal(await page.getAttribute("#actionConfirmSubmit", "class"), "button danger");
  await page.click("#actionConfirmCancel");
  assert.equal(await page.textContent("#activeBoardName"), "Diagnostics board", "a refusal changes nothing");

  await page.click("#settingsButton");
  await page.click("#forgetDeviceButton");
  await Promise.all([page.waitForEvent("load"), page.click("#actionConfirmSubmit")]);
  await page.waitForSelector("#startupSplash", { state: "detached", timeout: 10000 });

  assert.equal(await page.textContent("#activeBoardName"), "No board selected");
  assert.equal(await page.getAttribute("html", "data-theme"), "", "the default theme");
  assert.deepEqual((await readLiveRow(page))?.data?.boards ?? [], [], "no board is left in the object database");
  const left = await page.evaluate(async () => ({
    keys: Object.keys(localStorage).sort(),
    databases: (await indexedDB.databases()).map((database) => database.name).sort(),
  }));
  assert.deepEqual(left.keys, ["tambry-desktop-bug-notifications"]);
  assert.deepEqual(left.databases, ["tambry-live-state"], "only the fresh start's own database");
  const events = await storedDiagnostics(page);
  assert.ok(!events.some((event) => event.message === "Sync failed"), "the diagnostics log starts empty");
  assert.deepEqual(app.pageErrors, []);
});
