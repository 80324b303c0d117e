// Seeds a large workspace straight into the page's object database (the key-value store is far
// too small for it) and starts the page on it, as a device that had saved it would.
import { compactStoredState } from "../../../web/core/stored-state.js";
import { clearSiteData } from "./actions.mjs";

export function storedText(workspace) {
  return JSON.stringify(compactStoredState(workspace, 11));
}

// Runs in the page: puts `data` as the stored row, as a device that had saved it would hold it.
async function putRow(data) {
  const database = await new Promise((resolve, reject) => {
    const request = indexedDB.open("tambry-live-state", 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains("state"))
        request.result.createObjectStore("state", { keyPath: "key" });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
  await new Promise((resolve, reject) => {
    const transaction = database.transaction("state", "readwrite");
    transaction.objectStore("state").put({ key: "current", data, updatedAt: new Date().toISOString(), version: 99 });
    transaction.oncomplete = resolve;
    transaction.onabort = () => reject(transaction.error);
  });
  database.close();
}

// Puts the workspace that `makeData(arg)` builds in the page as the stored row, on a blank page
// of the app's origin; building it there spares sending tens of megabytes from the test.
export async function putStoredRowBuiltInPage(app, makeData, arg) {
  await clearSiteData(app);
  await app.page.goto(app.url + "#seeding");
  await app.page.evaluate(`(${putRow})((${makeData})(${JSON.stringify(arg)}))`);
}

export async function seedDatabase(app, workspace, { splashTimeout = 60000 } = {}) {
  await putStoredRowBuiltInPage(
    app,
    (text) => JSON.parse(text),
    typeof workspace === "string" ? workspace : storedText(workspace),
  );
  await app.page.goto("about:blank");
  await app.page.goto(app.url);
  await app.page.waitForSelector("#startupSplash", { state: "detached", timeout: splashTimeout });
}
