// User actions shared by the browser tests, done through the page as a person would.

// Removes everything the page keeps for its origin (databases, key-value stores) while no page
// of the origin is open, so no open database connection blocks the removal.
export async function clearSiteData(app) {
  await app.page.goto("about:blank");
  const cdp = await app.context.newCDPSession(app.page);
  await cdp.send("Storage.clearDataForOrigin", { origin: new URL(app.url).origin, storageTypes: "all" });
  await cdp.detach();
}

// Loads the page afresh (a change of fragment alone would not restart it) and waits for the splash to go.
export async function openApp(app, hash = "") {
  await app.page.goto("about:blank");
  await app.page.goto(app.url + hash);
  await app.page.waitForSelector("#startupSplash", { state: "detached", timeout: 10000 });
}

export async function createBoardThroughDialog(page, name, starterCaption = "Blank board") {
  const noBoards = page.locator("#noBoardsCreateButton");
  if (await noBoards.isVisible()) {
    await noBoards.click();
  } else {
    await page.click("#boardSwitcherButton");
    await page.click("#createBoardButton");
  }
  await page.fill("#createBoardName", name);
  await page.locator("#boardStarterChoices label", { hasText: starterCaption }).click();
  await page.locator('#createBoardDialog button[type="submit"]').click();
  await page.waitForFunction((expected) => document.getElementById("activeBoardName").textContent === expected, name);
}

export async function openBoardMenuFor(page, boardName) {
  await page.click("#boardSwitcherButton");
  await page.locator("#boardList button", { hasText: boardName }).first().click({ button: "right" });
}

// The workspace as the device keeps it: the object database row when there is one, else the
// key-value copy. Reading the stores shows what survives a reload, not just what is on screen.
export async function storedWorkspace(page) {
  return page.evaluate(async () => {
    const fromDatabase = await new Promise((resolve) => {
      const request = indexedDB.open("tambry-live-state");
      request.onerror = () => resolve(null);
      request.onsuccess = () => {
        const db = request.result;
        if (!db.objectStoreNames.contains("state")) {
          db.close();
          resolve(null);
          return;
        }
        const read = db.transaction("state").objectStore("state").get("current");
        read.onsuccess = () => {
          db.close();
          resolve(read.result?.data || null);
        };
        read.onerror = () => {
          db.close();
          resolve(null);
        };
      };
    });
    return fromDatabase || JSON.parse(localStorage.getItem("progress-board-v1") || "null");
  });
}

// Waits until the stored workspace satisfies the predicate (writes land behind a queue).
export async function waitForStored(page, predicate, timeout = 5000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const stored = await storedWorkspace(page);
    if (stored && predicate(stored)) return stored;
    if (Date.now() > deadline) throw new Error("stored workspace never reached the expected state");
    await page.waitForTimeout(50);
  }
}

// Records every text the toast shows from the start of each page load (start-up messages come
// and go before a test that waits for the splash may look), for `waitForToastShown`.
export function recordToastsFromStart(page) {
  return page.addInitScript(() => {
    globalThis.__toastsShown = [];
    document.addEventListener("DOMContentLoaded", () => {
      const toast = document.getElementById("toastMessage");
      // Pages of the origin that are not the app (a seeding page) have no toast.
      if (!toast) return;
      new MutationObserver(() => globalThis.__toastsShown.push(toast.textContent)).observe(toast, {
        childList: true,
        characterData: true,
        subtree: true,
      });
    });
  });
}

export function waitForToastShown(page, text, timeout = 60000) {
  return page.waitForFunction((expected) => globalThis.__toastsShown?.includes(expected), text, { timeout });
}

// Waits until the toast says `text`. A toast that confirms an edit follows the edit's save, so
// it comes a moment after the click.
export function waitForToast(page, text) {
  return page.waitForFunction((expected) => document.getElementById("toastMessage").textContent === expected, text);
}

// The labels of the copies Diagnostics lists under "Kept aside", newest first.
export async function keptVersions(page) {
  await page.click("#settingsButton");
  await page.click("#diagnosticsButton");
  await page.waitForSelector("#diagnosticsDialog[open]");
  await page.waitForFunction(() => !document.getElementById("diagnosticsKeptSection").hidden, null, {
    timeout: 10000,
  });
  return page.$$eval("#diagnosticsKeptList li span", (spans) => spans.map((span) => span.textContent));
}

// Restores the newest kept version whose label starts with `label`, from Diagnostics, and
// waits until it is the page's workspace. Diagnostics must be open (keptVersions opens it).
export async function restoreKeptVersion(page, label) {
  const item = page.locator("#diagnosticsKeptList li", { hasText: label }).first();
  await item.getByRole("button", { name: "Restore" }).click();
  await page.waitForSelector("#actionConfirmDialog[open]");
  await page.click("#actionConfirmSubmit");
  await waitForToast(page, "Kept version restored");
  await page.click("#diagnosticsClose");
}
