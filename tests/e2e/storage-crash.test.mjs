// The browser is killed (SIGKILL, the whole process group) right after the page confirmed an
// edit, with another edit on its way, and started again on the same profile: every confirmed
// edit is there, and the workspace is the confirmed one or the newer one, never older or blank.
// The browser is started by hand here, because the test needs its process to kill it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { loadSettings } from "../../scripts/lib/settings.mjs";
import { startStaticServer } from "../../scripts/lib/static-server.mjs";
import { killBrowser, openWorkspace, startBrowser } from "./support/killable-browser.mjs";
import { createBoardThroughDialog } from "./support/actions.mjs";

const ROOT = resolve(import.meta.dirname, "..", "..");
const TRIALS = 6;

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
