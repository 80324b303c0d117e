// This device's "Recently deleted": the object database "tambry-recently-deleted", version 1,
// apart from the live workspace so a deletion never grows the row every save writes. Object
// store "entries" holds the small summaries the list shows (keyed by `key`, index "deletedAt");
// "items" holds the deleted card or list itself under the same key, read only to restore it.
// Every write also drops what has expired and, oldest first, what exceeds the card limit, in the
// same transaction. Operations run one at a time in call order, return result records and never
// throw; a failure is recorded as a diagnostic, and the deletion it belonged to goes ahead.
import {
  deletedCardRecord,
  deletedListRecord,
  entriesToDrop,
  entryWeight,
  isExpired,
  newestFirst,
  RECENTLY_DELETED_CARD_LIMIT,
} from "../model/recently-deleted.js";
import { recordDiagnostic } from "./diagnostics.js";
import { deleteDatabase } from "./live-database.js";
import { localStore } from "./local-store.js";
import { openObjectDatabase } from "./object-database.js";

export const RECENTLY_DELETED_DATABASE_NAME = "tambry-recently-deleted";
const AREA = "Recently deleted";
const ENTRIES = "entries";
const ITEMS = "items";
const TIME_INDEX = "deletedAt";

let opening = null;
let queue = Promise.resolve();
// Set once this page erased the store: nothing may open it again before the reload.
let erased = false;

function openOnce() {
  return openObjectDatabase(RECENTLY_DELETED_DATABASE_NAME, 1, {
    upgrade(database) {
      if (!database.objectStoreNames.contains(ENTRIES)) {
        database.createObjectStore(ENTRIES, { keyPath: "key" }).createIndex(TIME_INDEX, "deletedAt");
      }
      if (!database.objectStoreNames.contains(ITEMS)) database.createObjectStore(ITEMS, { keyPath: "key" });
    },
    // Another page deleting or upgrading it must not wait on us; the next operation opens it
    // again (a device reset elsewhere has stopped this page's writes by then, see openStore).
    onVersionChange: () => {
      opening = null;
    },
  });
}

function openStore() {
  // A device reset here or in another page: nothing may bring the store back before the reload.
  if (erased || localStore.writesSuspended || localStore.resetElsewhere) return Promise.resolve(null);
  if (!opening) opening = openOnce();
  return opening;
}

function queued(task) {
  const run = queue.then(task);
  queue = run.catch(() => {});
  return run;
}

function failure(message) {
  recordDiagnostic(AREA, "error", message);
  return { ok: false, error: message };
}

const UNAVAILABLE = "The Recently deleted store of this device could not be opened.";

// Runs `work(stores)` in one transaction over both stores; resolves to what `work` left in the
// result record once the transaction completed, or to a failure.
async function inTransaction(mode, work, what) {
  const database = await openStore();
  if (!database) return failure(UNAVAILABLE);
  return new Promise((resolve) => {
    try {
      const transaction = database.transaction([ENTRIES, ITEMS], mode);
      const result = { ok: true };
      work({ entries: transaction.objectStore(ENTRIES), items: transaction.objectStore(ITEMS) }, result);
      transaction.oncomplete = () => resolve(result);
      transaction.onabort = () => resolve(failure(`${what} failed: ${transaction.error?.message || "aborted"}`));
    } catch (error) {
      resolve(failure(`${what} failed: ${error?.message || error}`));
    }
  });
}

function removeAll(stores, entries) {
  for (const entry of entries) {
    stores.entries.delete(entry.key);
    stores.items.delete(entry.key);
  }
}

// Keeps one deleted card or list, replacing an earlier entry of the same item. Resolves to
// { ok, dropped } with the entries that gave way (their private images may go now), or a
// failure when it could not be kept.
function keep({ entry, payload }) {
  if (entryWeight(entry) > RECENTLY_DELETED_CARD_LIMIT) {
    return Promise.resolve(failure(`“${entry.title}” holds more cards than Recently deleted keeps.`));
  }
  return queued(() =>
    inTransaction(
      "readwrite",
      (stores, result) => {
        stores.entries.put(entry);
        stores.items.put(payload);
        const all = stores.entries.getAll();
        all.onsuccess = () => {
          result.dropped = entriesToDrop(all.result, Date.now());
          removeAll(stores, result.dropped);
        };
      },
      "Keeping a deleted item",
    ),
  );
}

// found: { board, list (the container), card, index } with the container's collection `type`.
export function keepDeletedCard(found, type) {
  try {
    return keep(deletedCardRecord({ ...found, container: found.list, position: found.index, type }));
  } catch (error) {
    return Promise.resolve(failure(`Keeping a deleted card failed: ${error?.message || error}`));
  }
}

export function keepDeletedList(board, type, list, position) {
  try {
    return keep(deletedListRecord({ board, type, list, position }));
  } catch (error) {
    return Promise.resolve(failure(`Keeping a deleted list failed: ${error?.message || error}`));
  }
}

// Every entry kept within the last 30 days, newest first, in one read; expired entries are
// removed on the way and handed back as `dropped`.
function listEntries() {
  return queued(async () => {
    const read = await inTransaction(
      "readonly",
      (stores, result) => {
        const all = stores.entries.index(TIME_INDEX).getAll();
        all.onsuccess = () => {
          result.entries = all.result;
        };
      },
      "Reading Recently deleted",
    );
    if (!read.ok) return { ok: false, entries: [], dropped: [], error: read.error };
    const now = Date.now();
    const expired = read.entries.filter((entry) => isExpired(entry, now));
    if (expired.length) await inTransaction("readwrite", (stores) => removeAll(stores, expired), "Dropping expired");
    const current = expired.length ? read.entries.filter((entry) => !isExpired(entry, now)) : read.entries;
    return { ok: true, entries: newestFirst(current), dropped: expired };
  });
}

// { ok, payload }: the deleted card or list of an entry.
function payloadOf(entry) {
  return queued(async () => {
    const read = await inTransaction(
      "readonly",
      (stores, result) => {
        const request = stores.items.get(entry.key);
        request.onsuccess = () => {
          result.payload = request.result;
        };
      },
      "Reading a deleted item",
    );
    if (read.ok && !read.payload) return failure(`“${entry.title}” is no longer kept on this device.`);
    return read;
  });
}

function forget(entries) {
  return queued(() => inTransaction("readwrite", (stores) => removeAll(stores, entries), "Forgetting deleted items"));
}

// The device's source of the "Recently deleted" list.
export const deviceDeletedSource = {
  id: "device",
  list: listEntries,
  payload: payloadOf,
  forget,
};

// Device reset: waits for the queued operations, closes the store for the rest of the page's
// life and deletes the database.
export async function deleteRecentlyDeletedDatabase() {
  erased = true;
  await queue;
  const database = opening ? await opening : null;
  opening = Promise.resolve(null);
  database?.close();
  return deleteDatabase(RECENTLY_DELETED_DATABASE_NAME);
}
