// Chromium started by hand on a given profile, for tests that kill it (SIGKILL, the whole
// process group) and start it again on the same profile, as a crash or a power cut would.
import { spawn } from "node:child_process";
import { chromium } from "playwright-core";
import { CHROMIUM_FLAGS } from "./browser.mjs";

// `setup`: called with the context before the first page is used (init scripts, say).
export async function startBrowser(profileDir, setup = async () => {}) {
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
  await setup(context);
  const page = context.pages()[0] || (await context.newPage());
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error));
  return { child, context, page, pageErrors };
}

export function killBrowser(child) {
  return new Promise((done) => {
    if (child.exitCode !== null || child.signalCode !== null) {
      done();
      return;
    }
    child.once("exit", done);
    process.kill(-child.pid, "SIGKILL");
  });
}

export async function openWorkspace(page, url) {
  await page.goto(url);
  await page.waitForSelector("#startupSplash", { state: "detached", timeout: 15000 });
}
