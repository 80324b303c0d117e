// The browser is killed (SIGKILL, the whole process group) right after the page confirmed an
// edit, with another edit on its way, and started again on the same profile: every confirmed
// edit is there, and the workspace is the confirmed one or the newer one, never older or blank.
// The browser is started by hand here, because the test needs its process to kill it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { loadSettings } from "../../scripts/lib/settings.mjs";
import { startStaticServer } from "../../scripts/lib/static-server.mjs";
import { CHROMIUM_FLAGS } from "./support/browser.mjs";
import { createBoardThroughDialog } from "./support/actions.mjs";

const ROOT = resolve(import.meta.dirname, "..", "..");
const TRIALS = 6;

async function startBrowser(profileDir) {
  const child = spawn(
    process.env.CHROMIUM || "/usr/bin/chromium",
    [...CHROMIUM_FLAGS, "--headless", `--user-data-dir=${profileDir}`, "--remote-debugging-port=0", "about:blank"],
    { detached: true, stdio: ["ignore", "ignore", "pipe"] },
  );
  const endpoint = await new Promise((found, failed) => {
    let text = "";
    child.stderr.on("data", (chunk) => {
      text += chunk;
      const match = /DevTools listening on (ws:\/\/\S+)/.exec(text);
      if (match) found(match[1]);
    });
    child.once("exit", () => failed(new Error(`Chromium ended before it listened: ${text}`)));
  });
  const browser = await chromium.connectOverCDP(endpoint);
  const context = browser.contexts()[0];
  const page = context.pages()[0] || (await context.newPage());
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error));
  return { child, page, pageErrors };
}

function killBrowser(child) {
  return new Promise((done) => {
    child.once("exit", done);
    process.kill(-child.pid, "SIGKILL");
  });
}

async function openWorkspace(page, url) {
  await page.goto(url);
  await page.waitForSelector("#startupSplash", { state: "detached", timeout: 15000 });
}

test("no confirmed edit is lost when the browser is killed right after the confirmation", async () => {
  const settings = loadSettings(process.env.PROFILE || "local", ROOT);
  const { server, url } = await startStaticServer({ root: join(ROOT, "build", "web"), settings });
  const profileDir = mkdtempSync(join(tmpdir(), "tambry-crash-"));
  let browser = null;
  try {
    browser = await startBrowser(profileDir);
    await openWorkspace(browser.page, url);
    await createBoardThroughDialog(browser.page, "Confirmed 0");
    let confirmed = "Confirmed 0";
    for (let trial = 1; trial <= TRIALS; trial += 1) {
      const { page } = browser;
      const name = `Confirmed ${trial}`;
      await page.click("#editModLinkButton");
      await page.fill("#boardDetailsName", name);
      await page.press("#boardDetailsName", "Enter");
      await page.waitForFunction(() => document.getElementById("toastMessage").textContent === "Board details saved");
      confirmed = name;
      // One more edit on its way when the browser dies: it may or may not be kept.
      await page.evaluate(() => {
        document.getElementById("editModLinkButton").click();
        document.getElementById("boardDetailsName").value = "Unconfirmed";
        document.querySelector('#boardDetailsDialog button[type="submit"]').click();
      });
      assert.deepEqual(browser.pageErrors, []);
      await killBrowser(browser.child);

      browser = await startBrowser(profileDir);
      await openWorkspace(browser.page, url);
      const shown = await browser.page.textContent("#activeBoardName");
      assert.ok([confirmed, "Unconfirmed"].includes(shown), `trial ${trial}: shows ${shown}, confirmed ${confirmed}`);
      if (shown === "Unconfirmed") confirmed = shown;
    }
  } finally {
    if (browser) await killBrowser(browser.child);
    await new Promise((done) => server.close(done));
    rmSync(profileDir, { recursive: true, force: true });
  }
});
