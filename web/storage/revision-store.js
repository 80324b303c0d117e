// The local revision store: the object database "tambry-revision-history", version 1, object
// store "revisions" keyed by `key` ("{board id}:{revision id}") with the non-unique index
// "boardId". One row per retained entry: key, boardId, updatedAt and the entry with its cards
// compacted. The database is opened once per page and the handle shared; a failed or blocked
// open leaves the store unavailable until the page is reloaded (writes do nothing, reads yield
// nothing), and history then lives in memory. Writes land one at a time in call order.
import { compactRevisionCardDefaults } from "../core/cards.js";
import { deleteDatabase } from "./live-database.js";
import { openObjectDatabase } from "./object-database.js";

export const REVISION_DATABASE_NAME = "tambry-revision-history";
const STORE_NAME = "revisions";
const BOARD_INDEX = "boardId";

let opening = null;
let writeQueue = Promise.resolve(true);

function openOnce() {
  return openObjectDatabase(REVISION_DATABASE_NAME, 1, {
    upgrade(database, transaction) {
      const store = database.objectStoreNames.contains(STORE_NAME)
        ? transaction.objectStore(STORE_NAME)
        : database.createObjectStore(STORE_NAME, { keyPath: "key" });
      if (!store.indexNames.contains(BOARD_INDEX)) store.createIndex(BOARD_INDEX, "boardId", { unique: false });
    },
    // Nothing may write into a database being deleted before the page reloads.
    onVersionChange: () => {
      opening = Promise.resolve(null);
    },
  });
}

function openRevisionDatabase() {
  if (!opening) opening = openOnce();
  return opening;
}

export function revisionRowKey(boardId, revisionId) {
  return `${boardId}:${revisionId}`;
}

export function rowOf(boardId, entry) {
  return {
    key: revisionRowKey(boardId, entry.id),
    boardId,
    updatedAt: entry.updatedAt || entry.createdAt || "",
    data: compactRevisionCardDefaults(entry),
  };
}

// The write itself, outside the queue: for the storage worker, whose writes the page queues.
export async function writeRevisionRowsNow(boardId, entries, retainedIds) {
  let rows;
  try {
    rows = entries.map((entry) => rowOf(boardId, entry));
  } catch {
    return false;
  }
  return putRevisionRowsNow(boardId, rows, retainedIds);
}

// The same with the rows made: a row whose entry holds a large snapshot is made by the storage
// worker from the snapshot's JSON text (large-writes.js).
export async function putRevisionRowsNow(boardId, rows, retainedIds) {
  const database = await openRevisionDatabase();
  if (!database) return false;
  const retained = new Set(retainedIds.map((revisionId) => revisionRowKey(boardId, revisionId)));
  return new Promise((resolve) => {
    try {
      const transaction = database.transaction(STORE_NAME, "readwrite");
      const store = transaction.objectStore(STORE_NAME);
      for (const row of rows) store.put(row);
      const keys = store.index(BOARD_INDEX).getAllKeys(IDBKeyRange.only(boardId));
      keys.onsuccess = () => {
        for (const key of keys.result) if (!retained.has(key)) store.delete(key);
      };
      transaction.oncomplete = () => resolve(true);
      transaction.onabort = () => resolve(false);
    } catch {
      resolve(false);
    }
  });
}

// Puts the board's given entries and deletes every row of the board whose entry is not among
// `retainedIds`, in one transaction, so a reload finds either the history before this write or
// after it. Resolves to true when the write landed.
export function writeRevisionRows(boardId, entries, retainedIds) {
  return queueRevisionWrite(() => writeRevisionRowsNow(boardId, entries, retainedIds));
}

// Queues a write done elsewhere (the import worker's) in the same order as this page's own.
export function queueRevisionWrite(task) {
  const write = writeQueue.then(task);
  writeQueue = write.catch(() => false);
  return write.catch(() => false);
}

// Resolves once every write asked for so far has landed or failed.
export function revisionWritesSettled() {
  return writeQueue;
}

// { ok, rows }: every row of the board; ok false (and no rows) when the store cannot be read.
export async function readRevisionRows(boardId) {
  const database = await openRevisionDatabase();
  if (!database) return { ok: false, rows: [] };
  return new Promise((resolve) => {
    try {
      const transaction = database.transaction(STORE_NAME, "readonly");
      const request = transaction.objectStore(STORE_NAME).index(BOARD_INDEX).getAll(IDBKeyRange.only(boardId));
      transaction.oncomplete = () => resolve({ ok: true, rows: request.result || [] });
      transaction.onabort = () => resolve({ ok: false, rows: [] });
    } catch {
      resolve({ ok: false, rows: [] });
    }
  });
}

// Board deletion: every row of the board goes.
export function deleteBoardRevisionRows(boardId) {
  return writeRevisionRows(boardId, [], []);
}

// Device reset: waits for the queued writes, closes the store for the rest of the page's life
// and deletes the database.
export async function deleteRevisionDatabase() {
  const pending = writeQueue;
  const database = opening ? await opening : null;
  opening = Promise.resolve(null);
  await pending;
  database?.close();
  return deleteDatabase(REVISION_DATABASE_NAME);
}
