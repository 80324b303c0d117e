// AI triage and the personal AI backup against the test's own stack: the intake service, the
// simulated AI provider and the cloud stand-in. "AI assisted" saves the board to the cloud,
// asks the service in batches of 25 and applies the findings through the Triage Assistant; an
// outage gives the rule-based fallback; the AI Triage dialog saves a key, shows its hint and
// disconnects.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { seedWorkspace } from "./board-fixtures.mjs";
import {
  launchCloudDevice,
  openCloudApp,
  signInThroughDialog,
  waitForSynced,
  waitForToastSeen,
} from "./support/cloud-page.mjs";
import { startCloudStack } from "./support/cloud-stack.mjs";
import {
  INTAKE_BOARD as BOARD,
  openTriageAssistant as openAssistant,
  rawReports,
  simulation,
  triageWorkspace,
} from "./support/intake-page.mjs";

// Every text the assistant's message line showed, from now on.
function recordMessages(page) {
  return page.evaluate(() => {
    globalThis.__assistantMessages = [];
    const line = document.getElementById("triageAssistantMessage");
    new MutationObserver(() => globalThis.__assistantMessages.push(line.textContent)).observe(line, {
      childList: true,
      characterData: true,
      subtree: true,
    });
  });
}

describe("AI triage on the intake service", () => {
  let cloud;
  let device;
  let page;
  const triageRequests = [];

  before(async () => {
    cloud = startCloudStack("intake-ai");
    device = await launchCloudDevice(cloud.settings);
    page = device.page;
    page.on("request", (request) => {
      if (request.url().endsWith("/api/ai-triage")) triageRequests.push(JSON.parse(request.postData()));
    });
    const account = await cloud.newAccount("intake-ai", { username: `intake_ai_${Date.now() % 100000}` });
    await seedWorkspace(device, triageWorkspace(rawReports(26)));
    await openCloudApp(device);
    await signInThroughDialog(page, account);
    await waitForSynced(page);
  });

  after(async () => {
    await device?.close();
    cloud?.stop();
  });

  test('"AI assisted" on 26 reports asks twice, shows the ranges and applies the findings', async () => {
    await openAssistant(page);
    await recordMessages(page);
    await page.click("#runGptTriageButton");
    await page.waitForFunction(() =>
      document.getElementById("triageAssistantMessage").textContent.startsWith("AI analysis complete."),
    );
    assert.deepEqual(
      triageRequests.map((body) => [body.boardId, body.cardIds.length, body.cardIds[0]]),
      [
        [BOARD, 25, "raw_ai_1"],
        [BOARD, 1, "raw_ai_26"],
      ],
    );
    const messages = await page.evaluate(() => globalThis.__assistantMessages);
    for (const text of [
      "Saving the latest board before AI analysis…",
      "AI is reviewing reports 1–25 of 26…",
      "AI is reviewing reports 26–26 of 26…",
    ])
      assert.ok(messages.includes(text), `the assistant said "${text}"`);
    assert.equal(await page.textContent("#triageAssistantMethodNote"), "Free Cloudflare AI recommendations");
    assert.equal(await page.locator("#triageAssistantList .triage-row").count(), 26);
    await page.screenshot({ path: "build/intake-ai-assistant.png" });

    await page.click("#runGptTriageButton");
    assert.equal(
      await page.textContent("#triageAssistantMessage"),
      "Cached AI recommendations. Close and reopen Triage Assistant when you want a fresh analysis.",
    );
    assert.equal(triageRequests.length, 2, "a second press in the same opening asks nothing");

    await page.click("#applyTriageAssistantButton");
    await waitForToastSeen(page, "26 reports triaged");
    const stages = await page.evaluate(
      (boardId) =>
        Object.fromEntries(
          globalThis.__tambryStorageFaults.api.state.boards
            .find((board) => board.id === boardId)
            .triage.map((stage) => [stage.id, stage.cards.length]),
        ),
      BOARD,
    );
    assert.equal(stages.raw, 0);
    assert.equal(stages.review + stages.info + stages.clean + stages.noise, 26);
  });

  test("an outage of every provider gives the rule-based fallback", async () => {
    await page.evaluate(
      (raw) => {
        const api = globalThis.__tambryStorageFaults.api;
        api.state.boards[0].triage[0].cards.push(...raw);
        api.saveState({ forceRevision: true });
        api.render();
      },
      rawReports(3, 27),
    );
    await waitForSynced(page);
    await simulation(cloud.stack.simAi.url, "/_sim/mode", { outage: true });
    try {
      await openAssistant(page);
      await page.click("#runGptTriageButton");
      await page.waitForFunction(() =>
        document.getElementById("triageAssistantMessage").textContent.startsWith("Free AI and the optional"),
      );
      assert.equal(await page.textContent("#triageAssistantMethodNote"), "Rule-based fallback recommendations");
      await waitForToastSeen(page, "AI unavailable · rule-based recommendations loaded");
      assert.equal(await page.locator("#triageAssistantList .triage-row").count(), 3);
      assert.equal(await page.isEnabled("#runGptTriageButton"), true);
      await page.keyboard.press("Escape");
    } finally {
      await simulation(cloud.stack.simAi.url, "/_sim/mode", {});
    }
  });

  test("the AI Triage dialog saves a personal key, shows its hint and disconnects", async () => {
    await page.click("#settingsButton");
    await page.click("#openGptSetupButton");
    await page.waitForSelector("#gptSetupDialog[open]");
    await page.waitForFunction(() => document.activeElement?.id === "gptKeyInput");
    await page.waitForFunction(
      () =>
        document.getElementById("gptSetupMessage").textContent ===
        "Free Cloudflare AI is ready. No personal backup is connected.",
    );
    const key = `sk-test-e2e-${Date.now()}WXYZ`;
    await page.fill("#gptKeyInput", key);
    await page.fill("#gptModelInput", "gpt-4o-mini");
    await page.keyboard.press("Enter");
    await waitForToastSeen(page, "Personal AI backup connected");
    assert.equal(
      await page.textContent("#gptSetupMessage"),
      "Free Cloudflare AI is ready. Personal OpenAI backup: gpt-4o-mini.",
    );
    const hint = await page.textContent("#gptKeyHelp");
    assert.match(hint, /^Connected to gpt-4o-mini with a key ending \S*WXYZ\. Leave the key blank to keep it\.$/);
    assert.equal(await page.inputValue("#gptKeyInput"), "", "the key leaves its field once sent");
    assert.equal(await page.textContent("#gptSetupSubmit"), "Save backup changes");
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }));
    assert.ok(!stored.includes(key), "the key is not kept in the browser");
    await page.screenshot({ path: "build/intake-ai-dialog.png" });

    await page.click("#gptDisconnectButton");
    await page.waitForSelector("#actionConfirmDialog[open]");
    await page.click("#actionConfirmSubmit");
    await waitForToastSeen(page, "Personal AI backup removed · free AI remains ready");
    assert.equal(
      await page.textContent("#gptSetupMessage"),
      "Free Cloudflare AI is ready. No personal backup is connected.",
    );
    assert.equal(await page.isVisible("#gptDisconnectButton"), false);
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.getElementById("gptSetupDialog").open);
    assert.equal(await page.evaluate(() => document.activeElement?.id), "settingsButton");
  });
});
