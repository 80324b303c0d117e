// Helpers of the storage, undo, message and diagnostics browser tests: turning on the storage
// layer's fault injection before the page loads, and reading the real stores of the page.

// Installs the fault settings on every load of the page. `setup` runs in the page and returns
// the settings object; it receives `arg` and may keep state of its own.
export async function injectStorageFaults(page, setup = () => ({}), arg = null) {
  // Init scripts are not subject to the page's script policy, so the settings may hold functions.
  await page.addInitScript({
    content: `globalThis.__tambryStorageFaults = { log: [], ...(${setup.toString()})(${JSON.stringify(arg)}) };`,
  });
}

export function storedDiagnostics(page) {
  return page.evaluate(() => JSON.parse(sessionStorage.getItem("tambry-diagnostics-v1") || "[]"));
}

export async function diagnosticsMatching(page, pattern) {
  const events = await storedDiagnostics(page);
  return events.filter((event) => pattern.test(event.message));
}

// Reads the live row, or with `change` puts it (`{ row }`) or deletes it (`{ row: null }`),
// directly in the page's database.
function liveRow(page, change) {
  return page.evaluate(
    (change) =>
      new Promise((resolve, reject) => {
        const request = indexedDB.open("tambry-live-state", 1);
        request.onupgradeneeded = () => request.result.createObjectStore("state", { keyPath: "key" });
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const database = request.result;
          const transaction = database.transaction("state", change ? "readwrite" : "readonly");
          const store = transaction.objectStore("state");
          let read = null;
          if (!change) read = store.get("current");
          else if (change.row) store.put({ key: "current", ...change.row });
          else store.delete("current");
          transaction.oncomplete = () => {
            database.close();
            resolve(read?.result ?? null);
          };
          transaction.onabort = () => reject(transaction.error);
        };
      }),
    change,
  );
}

export function readLiveRow(page) {
  return liveRow(page, null);
}

export function putLiveRow(page, row) {
  return liveRow(page, { row });
}

export async function reloadApp(page) {
  await page.reload();
  await page.waitForSelector("#startupSplash", { state: "detached", timeout: 10000 });
}

export function boardNames(page) {
  return page.evaluate(() => globalThis.__tambryStorageFaults.api.state.boards.map((board) => board.name));
}

export async function openPage(app) {
  await app.page.goto(app.url);
  await app.page.waitForSelector("#startupSplash", { state: "detached", timeout: 10000 });
}

// Creates a board through the create dialog, opened from the no-boards screen or the switcher.
export async function createBoard(page, name, starter = "blank") {
  const fromEmptyScreen = page.locator("#noBoardsCreateButton");
  if (await fromEmptyScreen.isVisible()) await fromEmptyScreen.click();
  else await page.click("#boardSwitcherButton").then(() => page.click("#createBoardButton"));
  await page.fill("#createBoardName", name);
  await page
    .locator("#boardStarterChoices label")
    .filter({ has: page.locator(`input[value="${starter}"]`) })
    .click();
  await page.locator('#createBoardDialog button[type="submit"]').click();
  await page.waitForFunction((expected) => document.getElementById("activeBoardName").textContent === expected, name);
}

// The change texts the active board's history holds: those recorded and those still waiting.
export function revisionTexts(page) {
  return page.evaluate(async () => {
    const { api } = globalThis.__tambryStorageFaults;
    await api.revisionRecordingSettled();
    const board = api.state.boards.find((candidate) => candidate.id === api.state.activeBoardId);
    const recorded = (board?.revisions ?? []).flatMap((entry) => entry.changes ?? []);
    return [...recorded, ...(api.pendingRevisionOptions.get(api.state.activeBoardId)?.revisionChanges ?? [])];
  });
}
