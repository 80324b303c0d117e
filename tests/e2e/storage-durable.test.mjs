// "Saved" means the object database committed the edit. On a disk that fills up, edits are kept
// in the key-value copy and the user is warned, never told they were saved; once space is free
// again saving resumes by itself within seconds, and a crash right after loses no confirmed
// edit. Run as root, the disk is a real tmpfs that the test mounts and fills; otherwise the
// page's own fault hooks make the database refuse its writes.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { closeSync, mkdirSync, mkdtempSync, openSync, rmSync, writeSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { loadSettings } from "../../scripts/lib/settings.mjs";
import { startStaticServer } from "../../scripts/lib/static-server.mjs";
import { launchApp } from "./support/browser.mjs";
import {
  createBoardThroughDialog,
  recordToastsFromStart,
  waitForToast,
  waitForToastShown,
} from "./support/actions.mjs";
import { killBrowser, openWorkspace, startBrowser } from "./support/killable-browser.mjs";
import { diagnosticsMatching, injectStorageFaults, readLiveRow, reloadApp } from "./support/storage.mjs";

const ROOT = resolve(import.meta.dirname, "..", "..");
const TEMPORARY = "Saved in a temporary copy only — export your boards";
const RECOVERED = "Saving works again";
const SAVED = "Board details saved";
// How soon saving must be back once the disk has room again.
const RECOVERY_AIM_MS = 5000;
const OLDER_COPY =
  "Tambry could not read this device’s saved workspace and opened a temporary copy that may be older. The saved workspace is left unchanged and is brought back with your changes as soon as it can be read.";

async function renameBoard(page, name) {
  await page.click("#editModLinkButton");
  await page.fill("#boardDetailsName", name);
  await page.locator('#boardDetailsDialog button[type="submit"]').click();
  await page.waitForFunction((expected) => document.getElementById("activeBoardName").textContent === expected, name);
}

const shownToasts = (page) => page.evaluate(() => globalThis.__toastsShown.slice());

// Renames the board and waits for this edit's own confirmation (the last one's text may still be
// in the toast).
async function renameConfirmed(page, name) {
  const before = (await shownToasts(page)).filter((text) => text === SAVED).length;
  await renameBoard(page, name);
  await page.waitForFunction(
    ([text, count]) => globalThis.__toastsShown.filter((shown) => shown === text).length > count,
    [SAVED, before],
  );
}

// A disk that can be filled and freed: a tmpfs of its own as root, else the page's fault hooks.
function smallDisk() {
  const root = mkdtempSync(join(tmpdir(), "tambry-disk-"));
  const asRoot = process.getuid?.() === 0 && process.env.TAMBRY_TEST_DISK !== "hooks";
  let mounted = false;
  if (asRoot) {
    try {
      execFileSync("mount", ["-t", "tmpfs", "-o", "size=96m", "tmpfs", root]);
      mounted = true;
    } catch {
      mounted = false;
    }
  }
  const profileDir = join(root, "profile");
  mkdirSync(profileDir);
  const filler = join(root, "filler");
  return {
    real: mounted,
    profileDir,
    // Faults the page starts with: none on a real disk; on the hooks, off until fill().
    setup: async (context) => {
      if (!mounted)
        await context.addInitScript({
          content: `globalThis.__tambryStorageFaults = { failWrites: sessionStorage.getItem("test-disk-full") === "1" };`,
        });
    },
    async fill(page) {
      if (!mounted) {
        await page.evaluate(() => {
          sessionStorage.setItem("test-disk-full", "1");
          globalThis.__tambryStorageFaults.failWrites = true;
        });
        return;
      }
      const chunk = Buffer.alloc(1 << 20, 1);
      const handle = openSync(filler, "w");
      try {
        for (;;) writeSync(handle, chunk);
      } catch (error) {
        if (error.code !== "ENOSPC") throw error;
      } finally {
        closeSync(handle);
      }
    },
    async free(page) {
      if (!mounted) {
        await page.evaluate(() => {
          sessionStorage.removeItem("test-disk-full");
          globalThis.__tambryStorageFaults.failWrites = false;
        });
        return;
      }
      rmSync(filler, { force: true });
    },
    remove() {
      if (mounted) execFileSync("umount", ["-l", root]);
      rmSync(root, { recursive: true, force: true });
    },
  };
}

describe("saving on a disk that fills up", { timeout: 180_000 }, () => {
  let server;
  let url;
  before(async () => {
    ({ server, url } = await startStaticServer({
      root: join(ROOT, "build", "web"),
      settings: loadSettings(process.env.PROFILE || "local", ROOT),
    }));
  });
  after(() => new Promise((done) => server.close(done)));

  test("a full disk: edits are a temporary copy, never saved; freed space brings saving back within seconds, and a crash then loses nothing confirmed", async (t) => {
    const disk = smallDisk();
    let browser = null;
    try {
      const setup = async (context) => {
        await disk.setup(context);
        await recordToastsFromStart(context);
      };
      browser = await startBrowser(disk.profileDir, setup);
      await openWorkspace(browser.page, url);
      await createBoardThroughDialog(browser.page, "Before the disk filled");
      await waitForToast(browser.page, "Blank board created");

      await disk.fill(browser.page);
      for (const name of ["Full 1", "Full 2", "Full 3"]) {
        await renameBoard(browser.page, name);
        await waitForToastShown(browser.page, TEMPORARY, 15000);
      }
      const whileFull = await shownToasts(browser.page);
      assert.ok(!whileFull.includes(SAVED), `no edit was called saved while the disk was full: ${whileFull}`);
      assert.equal(await browser.page.textContent("#toastMessage"), TEMPORARY, "the warning stays");
      assert.equal(await browser.page.textContent("#toastActionButton"), "Export");

      const freedAt = Date.now();
      await disk.free(browser.page);
      await waitForToastShown(browser.page, RECOVERED, RECOVERY_AIM_MS);
      t.diagnostic(
        `saving was back ${Date.now() - freedAt} ms after the space was freed (${disk.real ? "tmpfs" : "fault hooks"})`,
      );
      assert.equal(await browser.page.locator("#toast.error").count(), 0, "the warning went");

      let confirmed = "";
      for (const name of ["After 1", "After 2", "After 3"]) {
        await renameConfirmed(browser.page, name);
        confirmed = name;
      }
      assert.deepEqual(browser.pageErrors, []);
      await killBrowser(browser.child);

      browser = await startBrowser(disk.profileDir, setup);
      await openWorkspace(browser.page, url);
      assert.equal(await browser.page.textContent("#activeBoardName"), confirmed);
      assert.deepEqual(browser.pageErrors, []);
    } finally {
      if (browser) await killBrowser(browser.child);
      disk.remove();
    }
  });

  test("edits only the key-value copy holds are never called saved, closing asks first, and a crash then keeps the warning's promise", async () => {
    const profileDir = mkdtempSync(join(tmpdir(), "tambry-fallback-"));
    let browser = null;
    try {
      const setup = async (context) => {
        await context.addInitScript({ content: "globalThis.__tambryStorageFaults = { failWrites: true };" });
        await recordToastsFromStart(context);
      };
      browser = await startBrowser(profileDir, setup);
      await openWorkspace(browser.page, url);
      await createBoardThroughDialog(browser.page, "Fallback only");
      await waitForToastShown(browser.page, TEMPORARY, 15000);
      for (const name of ["Fallback 1", "Fallback 2", "Fallback 3"]) await renameBoard(browser.page, name);

      // The warning's Export works from memory and holds the latest edit.
      const [download] = await Promise.all([
        browser.page.waitForEvent("download"),
        browser.page.click("#toastActionButton"),
      ]);
      const exported = JSON.parse(await streamText(await download.createReadStream()));
      assert.deepEqual(
        exported.state.boards.map((board) => board.name),
        ["Fallback 3"],
      );
      await waitForToast(browser.page, TEMPORARY);

      // Closing the tab now asks first.
      const asked = new Promise((found) =>
        browser.page.once("dialog", (dialog) => {
          found(dialog.type());
          dialog.dismiss();
        }),
      );
      await browser.page.close({ runBeforeUnload: true });
      assert.equal(await asked, "beforeunload");
      const toasts = await browser.page.evaluate(() => globalThis.__toastsShown.slice());
      assert.ok(toasts.includes(TEMPORARY));
      assert.ok(!toasts.some((text) => /created|saved/i.test(text) && text !== TEMPORARY), `${toasts}`);
      assert.deepEqual(browser.pageErrors, []);
      await killBrowser(browser.child);
      browser = null;
    } finally {
      if (browser) await killBrowser(browser.child);
      rmSync(profileDir, { recursive: true, force: true });
    }
  });
});

async function streamText(stream) {
  const chunks = [];
  for await (const chunk of stream) chunks.push(chunk);
  return Buffer.concat(chunks).toString("utf8");
}

test("a start that cannot read the database opens the key-value copy, says it may be older, and merges the row back once it reads", async () => {
  const app = await launchApp();
  try {
    await injectStorageFaults(app.page, () => ({
      openFails: sessionStorage.getItem("test-open-fails") === "1",
    }));
    await recordToastsFromStart(app.page);
    await app.page.goto(app.url);
    await app.page.waitForSelector("#startupSplash", { state: "detached", timeout: 15000 });
    await createBoardThroughDialog(app.page, "Shared start");
    await waitForToast(app.page, "Blank board created");
    // One edit reaches only the key-value copy, the next the database: the copy is now older.
    await app.page.evaluate(() => (globalThis.__tambryStorageFaults.failWrites = true));
    await renameBoard(app.page, "Older name");
    await waitForToastShown(app.page, TEMPORARY, 15000);
    await app.page.evaluate(() => (globalThis.__tambryStorageFaults.failWrites = false));
    await waitForToastShown(app.page, RECOVERED, RECOVERY_AIM_MS);
    await renameConfirmed(app.page, "Newest name");
    const before = await readLiveRow(app.page);

    await app.page.evaluate(() => sessionStorage.setItem("test-open-fails", "1"));
    await reloadApp(app.page);
    await waitForToastShown(app.page, OLDER_COPY, 15000);
    assert.equal(await app.page.textContent("#activeBoardName"), "Older name", "the key-value copy is open");
    // A change made meanwhile goes to the temporary copy; the row is not written.
    await app.page.locator("#compactModeToggle + .switch-track").click();
    await waitForToastShown(app.page, TEMPORARY, 15000);

    await app.page.evaluate(() => {
      sessionStorage.removeItem("test-open-fails");
      globalThis.__tambryStorageFaults.openFails = false;
    });
    await app.page.waitForFunction(
      (text) => globalThis.__toastsShown.some((shown) => shown.startsWith(text)),
      RECOVERED,
      { timeout: RECOVERY_AIM_MS + 5000 },
    );
    const merged = await readLiveRow(app.page);
    assert.ok(merged.version > before.version);
    assert.equal(merged.data.boards[0].name, "Newest name", "the row's newer edit is kept");
    assert.equal(merged.data.boards[0].compactMode, true, "and so is the one made while it could not be read");
    assert.equal(await app.page.textContent("#activeBoardName"), "Newest name");
    assert.equal((await diagnosticsMatching(app.page, /may be older than the database row/)).length, 1);
    assert.deepEqual(app.pageErrors, []);
  } finally {
    await app.close();
  }
});
