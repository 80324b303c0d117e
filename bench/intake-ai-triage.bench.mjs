// "AI assisted" over 1,000 Raw Intake reports against the simulated AI provider answering at
// once, in real Chromium on the test stack. The floor, taken in the same page and run: one
// silent cloud save plus the 40 requests of 25 ids sent back to back with the page's token.
// The pass should take at most 1.5 times that, with no task of the page over 50 ms meanwhile.
import { seedWorkspace } from "../tests/e2e/board-fixtures.mjs";
import {
  launchCloudDevice,
  openCloudApp,
  signInThroughDialog,
  waitForSynced,
} from "../tests/e2e/support/cloud-page.mjs";
import { startCloudStack } from "../tests/e2e/support/cloud-stack.mjs";
import {
  INTAKE_BOARD,
  openTriageAssistant,
  rawReports,
  simulation,
  triageWorkspace,
} from "../tests/e2e/support/intake-page.mjs";

const REPORTS = 1000;

// Runs in the page: the bare save and round trips.
async function floorInPage({ boardId, workerUrl, batchSize }) {
  const api = globalThis.__tambryStorageFaults.api;
  const board = api.state.boards.find((candidate) => candidate.id === boardId);
  const ids = board.triage.find((stage) => stage.id === "raw").cards.map((card) => card.id);
  const { data } = await api.cloud.client.auth.getSession();
  const headers = { authorization: `Bearer ${data.session.access_token}`, "content-type": "application/json" };
  const started = performance.now();
  if (!(await api.saveCloudState({ silent: true }))) throw new Error("the floor's cloud save failed");
  for (let offset = 0; offset < ids.length; offset += batchSize) {
    const response = await fetch(`${workerUrl}/api/ai-triage`, {
      method: "POST",
      headers,
      body: JSON.stringify({ boardId, cardIds: ids.slice(offset, offset + batchSize) }),
    });
    if (!response.ok) throw new Error(`the floor's request answered ${response.status}`);
    await response.json();
  }
  return performance.now() - started;
}

// Runs in the page: presses "AI assisted" and waits for the result, noting long tasks.
function aiPassInPage() {
  return new Promise((resolve) => {
    const tasks = [];
    const observer = new PerformanceObserver((entries) => {
      for (const entry of entries.getEntries()) tasks.push(entry.duration);
    });
    observer.observe({ type: "longtask" });
    const message = document.getElementById("triageAssistantMessage");
    const started = performance.now();
    const watcher = new MutationObserver(() => {
      if (!/^AI analysis complete|^Free AI and|failed|could not/.test(message.textContent)) return;
      const elapsed = performance.now() - started;
      watcher.disconnect();
      // One more frame lets the observer hear about the last task.
      requestAnimationFrame(() =>
        setTimeout(() => {
          observer.disconnect();
          resolve({ elapsed, text: message.textContent, longest: Math.max(0, ...tasks) });
        }, 0),
      );
    });
    watcher.observe(message, { childList: true, characterData: true, subtree: true });
    document.getElementById("runGptTriageButton").click();
  });
}

export async function run() {
  const cloud = startCloudStack("bench-intake-ai");
  const device = await launchCloudDevice(cloud.settings);
  try {
    await simulation(cloud.stack.simAi.url, "/_sim/mode", {});
    const page = device.page;
    const account = await cloud.newAccount("bench-ai", { username: `bench_ai_${Date.now() % 100000}` });
    await seedWorkspace(device, triageWorkspace(rawReports(REPORTS)));
    await openCloudApp(device);
    await signInThroughDialog(page, account);
    await waitForSynced(page, 60000);
    const floor = await page.evaluate(floorInPage, {
      boardId: INTAKE_BOARD,
      workerUrl: cloud.settings.workerUrl,
      batchSize: 25,
    });
    await openTriageAssistant(page, 120000);
    const pass = await page.evaluate(aiPassInPage);
    if (!pass.text.startsWith("AI analysis complete")) throw new Error(`the AI pass ended with: ${pass.text}`);
    const ratio = pass.elapsed / floor;
    return [
      `AI triage of ${REPORTS.toLocaleString("en")} reports: ${pass.elapsed.toFixed(0)} ms; ` +
        `floor (one cloud save + 40 bare requests): ${floor.toFixed(0)} ms; ratio ${ratio.toFixed(2)}x (aim ≤ 1.5x)`,
      `longest task during the pass: ${pass.longest ? `${pass.longest.toFixed(0)} ms` : "none over 50 ms"} (aim: under 50 ms)`,
    ];
  } finally {
    await device.close();
    cloud.stop();
  }
}
