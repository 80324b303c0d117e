// The local object database that holds the live copy of the workspace: "tambry-live-state",
// one object store "state" keyed by `key`. Row "current" holds the workspace with its write
// time and a version counter; rows "recovery:…" hold stored copies that could not be used and
// were kept aside (see recovery.js). The database is opened once per page and the handle
// shared. A failed or blocked open is remembered as an empty handle, and a connection the
// browser closed after a disk error is forgotten; the local store's retry opens the database
// again (reopenLiveDatabase) until writes land there once more. A database of another version, or one with other
// stores than ours, belongs to another build of Tambry: it is never upgraded or written, only
// read.
// Every operation returns a result record and never throws.
import { isRecord, jsonMatches } from "../core/json.js";
import { isStorageQuotaError } from "../core/stored-state.js";
import { databaseOpenFails, databaseWriteHold, nextDatabaseWriteFault } from "./fault-injection.js";
import { openObjectDatabase } from "./object-database.js";

export const LIVE_DATABASE_NAME = "tambry-live-state";
export const STORE_NAME = "state";
const ROW_KEY = "current";
const PROBE_KEY = "probe";

// `foreign`: the database exists in a shape this build must not touch.
export const liveDatabase = { foreign: false };

let opening = null;

async function openOnce() {
  if (databaseOpenFails()) return null;
  const database = await openObjectDatabase(LIVE_DATABASE_NAME, 1, {
    upgrade: (created) => {
      if (!created.objectStoreNames.contains(STORE_NAME)) created.createObjectStore(STORE_NAME, { keyPath: "key" });
    },
    // Another page deleting or upgrading the database (a device reset) must not wait on us.
    // The next operation opens it again and finds out what became of it.
    onVersionChange: () => {
      opening = null;
    },
    onError: (error) => {
      if (error?.name === "VersionError") liveDatabase.foreign = true;
    },
    onClose: () => {
      opening = null;
    },
  });
  if (database && !database.objectStoreNames.contains(STORE_NAME)) {
    // Stores of another build are kept; a database with none holds nothing to keep.
    liveDatabase.foreign = database.objectStoreNames.length > 0;
    database.close();
    return null;
  }
  return database;
}

export function openLiveDatabase() {
  if (!opening) opening = openOnce();
  return opening;
}

// Forgets the handle (a failed open, or a connection that a disk error broke without telling),
// so the next operation opens the database again. A database of another build stays untouched.
export async function reopenLiveDatabase() {
  if (liveDatabase.foreign) return;
  const pending = opening;
  opening = null;
  const database = pending ? await pending : null;
  database?.close();
}

export async function closeLiveDatabase() {
  const database = opening ? await opening : null;
  database?.close();
  opening = Promise.resolve(null);
}

function unavailable() {
  return new DOMException("The local object database is not available.", "UnknownError");
}

// A row without a counter was written before rows carried one.
export function rowVersion(row) {
  return isRecord(row) && Number.isSafeInteger(row.version) && row.version > 0 ? row.version : 0;
}

function readResult(row, foreign) {
  return {
    ok: true,
    exists: row !== undefined && row !== null,
    row: row ?? null,
    data: isRecord(row) ? row.data : undefined,
    updatedAt: isRecord(row) && typeof row.updatedAt === "string" ? row.updatedAt : "",
    version: rowVersion(row),
    foreign,
    error: null,
  };
}

function failedRead(error, foreign = false) {
  return { ok: false, exists: false, row: null, data: undefined, updatedAt: "", version: 0, foreign, error };
}

function getRow(database, key, foreign) {
  return new Promise((resolve) => {
    try {
      const transaction = database.transaction(STORE_NAME, "readonly");
      const request = transaction.objectStore(STORE_NAME).get(key);
      transaction.oncomplete = () => resolve(readResult(request.result, foreign));
      transaction.onabort = () => resolve(failedRead(transaction.error || request.error || unavailable(), foreign));
    } catch (error) {
      resolve(failedRead(error, foreign));
    }
  });
}

// Opens a database of another build without a version, so it is neither upgraded nor changed.
export function openForeignDatabase() {
  return openObjectDatabase(LIVE_DATABASE_NAME, undefined);
}

async function readForeignRow() {
  const database = await openForeignDatabase();
  if (!database) return failedRead(unavailable(), true);
  try {
    if (!database.objectStoreNames.contains(STORE_NAME)) return readResult(null, true);
    return await getRow(database, ROW_KEY, true);
  } finally {
    database.close();
  }
}

// { ok, exists, row, data, updatedAt, version, foreign, error }: ok false when the database is
// missing or the read failed; `foreign` when the row came from another build's database.
export async function readLiveRow() {
  const database = await openLiveDatabase();
  if (!database) return liveDatabase.foreign ? readForeignRow() : failedRead(unavailable());
  return getRow(database, ROW_KEY, false);
}

// Runs `work({ store, finish, abort })` in one read-write transaction and resolves with what
// `finish` was given once the transaction has committed, or with a failure record. Request
// handlers inside `work` report their own exceptions through `abort(error)`: thrown there, an
// exception would also surface as an uncaught page error. `strict` asks the browser to report
// completion only once the data is on disk.
export async function inWriteTransaction(work, { strict = false } = {}) {
  const database = await openLiveDatabase();
  if (!database) return { ok: false, error: unavailable(), quota: false };
  return new Promise((resolve) => {
    let outcome = { ok: true };
    let failure = null;
    const fail = (error) => {
      if (failure) return;
      failure = { ok: false, error, quota: isStorageQuotaError(error) };
      resolve(failure);
    };
    let transaction = null;
    const abort = (error) => {
      fail(error);
      try {
        transaction?.abort();
      } catch {
        // Already finished: nothing was put, so there is nothing to undo.
      }
    };
    try {
      transaction = database.transaction(STORE_NAME, "readwrite", strict ? { durability: "strict" } : undefined);
      transaction.oncomplete = () => resolve(outcome);
      transaction.onabort = () => fail(transaction.error || new DOMException("The write was aborted.", "AbortError"));
      work({
        store: transaction.objectStore(STORE_NAME),
        finish: (result) => {
          outcome = result;
        },
        abort,
      });
    } catch (error) {
      abort(error);
    }
  });
}

function isNewerRow(stored, baseVersion, base) {
  if (rowVersion(stored) <= baseVersion) return false;
  // A newer row that holds the same workspace (another page rewrote it unchanged) is no conflict.
  return !(base !== undefined && isRecord(stored) && jsonMatches(stored.data, base));
}

// Puts the row "current" holding `data`, unless the stored row moved on from the version
// this page built on (`baseVersion`, holding `base`). The row's time is `notBefore` at the
// earliest, so it stays later than a key-value copy written in the same millisecond.
// Resolves with { ok, version, updatedAt },
// { ok: false, stale, storedVersion }, { ok: false, removed } (the row this page knew is gone:
// a device reset elsewhere) or a failure { ok: false, error, quota }.
// `put` is where the row is written: here, or in the import worker.
export async function writeLiveRow(data, options = {}, put = putLiveRow) {
  await databaseWriteHold();
  return put(data, { ...options, fault: nextDatabaseWriteFault() });
}

// The write itself, without the page's fault injection: the import worker runs it with the
// fault the page planned (`fault`: "fail", "abort" or null).
export function putLiveRow(data, { baseVersion = 0, base, strict = false, notBefore = 0, fault = null } = {}) {
  const updatedAt = new Date(Math.max(Date.now(), notBefore)).toISOString();
  return inWriteTransaction(
    ({ store, finish, abort }) => {
      const read = store.get(ROW_KEY);
      read.onsuccess = () => {
        try {
          const stored = read.result;
          if (!stored && baseVersion > 0) finish({ ok: false, removed: true });
          else if (isNewerRow(stored, baseVersion, base))
            finish({ ok: false, stale: true, storedVersion: rowVersion(stored) });
          else {
            const version = Math.max(rowVersion(stored), baseVersion) + 1;
            const row = { key: ROW_KEY, data, updatedAt, version };
            // An injected failure makes the row uncloneable, so the real put throws as it would for bad data.
            if (fault === "fail") row.unstorable = () => undefined;
            store.put(row);
            finish({ ok: true, version, updatedAt });
            if (fault === "abort") read.transaction.abort();
          }
        } catch (error) {
          abort(error);
        }
      };
    },
    { strict },
  );
}

// A small write that tells whether the database takes writes again, before the whole workspace
// is written: put and removed in one transaction, so nothing stays behind. Goes through the same
// fault injection as every row write.
export async function probeLiveDatabase() {
  await databaseWriteHold();
  const fault = nextDatabaseWriteFault();
  return inWriteTransaction(({ store, finish }) => {
    const row = { key: PROBE_KEY, at: new Date().toISOString() };
    if (fault === "fail") row.unstorable = () => undefined;
    store.put(row);
    store.delete(PROBE_KEY);
    finish({ ok: true });
    if (fault === "abort") store.transaction.abort();
  });
}

export function deleteDatabase(name) {
  return new Promise((resolve) => {
    if (typeof indexedDB === "undefined") {
      resolve(false);
      return;
    }
    try {
      const request = indexedDB.deleteDatabase(name);
      request.onsuccess = () => resolve(true);
      request.onerror = () => resolve(false);
      // A connection that will not close (another window) keeps the deletion pending until it
      // does; the caller goes on rather than waiting for something that may never come.
      request.onblocked = () => resolve(false);
    } catch {
      resolve(false);
    }
  });
}
