// Starts the page under test: build/web served on loopback and Debian's Chromium driven by
// playwright-core, with a fresh profile per test file so no file sees another's storage.
import { chromium } from "playwright-core";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { loadSettings } from "../../../scripts/lib/settings.mjs";
import { startStaticServer } from "../../../scripts/lib/static-server.mjs";

const ROOT = resolve(import.meta.dirname, "..", "..", "..");

export const CHROMIUM_FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-dev-shm-usage",
];

// `settings`: a settings profile to serve instead of the build's (a test's own cloud stand-in):
// the page's security policy and its cloud configuration script follow it.
export async function launchApp({ viewport = { width: 1440, height: 900 }, settings: given } = {}) {
  const settings = given || loadSettings(process.env.PROFILE || "local", ROOT);
  const { server, url } = await startStaticServer({ root: join(ROOT, "build", "web"), settings });
  const profileDir = mkdtempSync(join(tmpdir(), "tambry-e2e-"));
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport,
  });
  if (given) {
    const config = { url: given.cloud.url, publishableKey: given.cloud.publishableKey };
    // The intake service's address when the stack runs one; the page offers its features only then.
    const pageSettings = { workerUrl: given.workerUrl || "", discordClientId: given.discordClientId || "" };
    await context.route("**/cloud-config.js", (route) =>
      route.fulfill({
        contentType: "text/javascript; charset=utf-8",
        body: `window.WORKBENCH_CLOUD_CONFIG = Object.freeze(${JSON.stringify(config)});\nwindow.TAMBRY_SETTINGS = Object.freeze(${JSON.stringify(pageSettings)});\n`,
      }),
    );
  }
  const page = context.pages()[0] || (await context.newPage());
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error));
  return {
    url,
    context,
    page,
    pageErrors,
    async close() {
      await context.close();
      await new Promise((done) => server.close(done));
      rmSync(profileDir, { recursive: true, force: true });
    },
  };
}
