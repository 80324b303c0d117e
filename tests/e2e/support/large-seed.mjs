// Seeds a large workspace straight into the page's object database (the key-value store is far
// too small for it) and starts the page on it, as a device that had saved it would.
import { compactStoredState } from "../../../web/core/stored-state.js";
import { clearSiteData } from "./actions.mjs";

export function storedText(workspace) {
  return JSON.stringify(compactStoredState(workspace, 11));
}

export async function seedDatabase(app, workspace, { splashTimeout = 60000 } = {}) {
  await clearSiteData(app);
  await app.page.goto(app.url + "#seeding");
  await app.page.evaluate(
    async (text) => {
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
        transaction
          .objectStore("state")
          .put({ key: "current", data: JSON.parse(text), updatedAt: new Date().toISOString(), version: 99 });
        transaction.oncomplete = resolve;
        transaction.onabort = () => reject(transaction.error);
      });
      database.close();
    },
    typeof workspace === "string" ? workspace : storedText(workspace),
  );
  await app.page.goto("about:blank");
  await app.page.goto(app.url);
  await app.page.waitForSelector("#startupSplash", { state: "detached", timeout: splashTimeout });
}
