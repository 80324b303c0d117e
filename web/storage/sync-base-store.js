// The version of the workspace this device last held in step with the cloud, per account: the
// common ancestor a three-way merge needs when both this device and another one changed the
// workspace since. Kept in the live-state database as the JSON text that was sent or read, so
// writing it costs one string copy, and read back only when a merge is due.
import { inWriteTransaction, openLiveDatabase, STORE_NAME } from "./live-database.js";

function keyOf(userId) {
  return `cloud-base:${userId}`;
}

// Resolves to whether it was stored.
export async function writeSyncBaseCopy(userId, { updatedAt, fingerprint, text }) {
  const key = keyOf(userId);
  const written = await inWriteTransaction(({ store }) => {
    store.put({ key, updatedAt, fingerprint, text });
  });
  return Boolean(written?.ok);
}

// { updatedAt, fingerprint, text } or null.
export async function readSyncBaseCopy(userId) {
  const database = await openLiveDatabase();
  if (!database) return null;
  return new Promise((resolve) => {
    try {
      const request = database.transaction(STORE_NAME, "readonly").objectStore(STORE_NAME).get(keyOf(userId));
      request.onsuccess = () => {
        const row = request.result;
        resolve(typeof row?.text === "string" && typeof row.updatedAt === "string" ? row : null);
      };
      request.onerror = () => resolve(null);
    } catch {
      resolve(null);
    }
  });
}
