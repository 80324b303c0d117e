// Takes screenshots of the page for a look by eye: `node scripts/dev/screenshot.mjs OUT.png [WIDTHxHEIGHT] [script.mjs]`.
// The optional script exports `prepare(page)` to bring the page into the state to show.
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { launchApp } from "../../tests/e2e/support/browser.mjs";

const [out = "build/screenshots/page.png", size = "1440x900", preparer] = process.argv.slice(2);
const [width, height] = size.split("x").map(Number);
const app = await launchApp({ viewport: { width, height } });
try {
  await app.page.goto(app.url);
  await app.page.waitForSelector("#startupSplash", { state: "detached", timeout: 10000 });
  if (preparer) {
    const module = await import(pathToFileURL(resolve(preparer)).href);
    await module.prepare(app.page);
  }
  await app.page.screenshot({ path: out });
  for (const error of app.pageErrors) console.error("page error:", error.message);
  console.log(out);
} finally {
  await app.close();
}
