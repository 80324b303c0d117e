// The local object database that holds the live copy of the workspace: "tambry-live-state",
// one object store "state" keyed by `key`, one row "current". The database is opened once per
// page and the handle shared; a failed or blocked open is remembered as an empty handle, so the
// page uses the key-value fallback until it is reloaded. Every operation returns a result
// record and never throws.
import { isStorageQuotaError } from "../core/stored-state.js";
import { databaseOpenFails, nextDatabaseWriteFault } from "./fault-injection.js";

export const LIVE_DATABASE_NAME = "tambry-live-state";
const STORE_NAME = "state";
const ROW_KEY = "current";

let opening = null;

function openOnce() {
  return new Promise((resolve) => {
    if (typeof indexedDB === "undefined" || databaseOpenFails()) {
      resolve(null);
      return;
    }
    let settled = false;
    const settle = (database) => {
      if (settled) {
        database?.close();
        return;
      }
      settled = true;
      resolve(database);
    };
    try {
      const request = indexedDB.open(LIVE_DATABASE_NAME, 1);
      request.onupgradeneeded = () => {
        const database = request.result;
        if (!database.objectStoreNames.contains(STORE_NAME)) database.createObjectStore(STORE_NAME, { keyPath: "key" });
      };
      request.onsuccess = () => {
        const database = request.result;
        // Another page deleting or upgrading the database (a device reset) must not wait on us.
        database.onversionchange = () => database.close();
        settle(database);
      };
      request.onerror = () => settle(null);
      request.onblocked = () => settle(null);
    } catch {
      settle(null);
    }
  });
}

export function openLiveDatabase() {
  if (!opening) opening = openOnce();
  return opening;
}

export async function closeLiveDatabase() {
  const database = opening ? await opening : null;
  database?.close();
  opening = Promise.resolve(null);
}

function unavailable() {
  return new DOMException("The local object database is not available.", "UnknownError");
}

// { ok, data, updatedAt, error }: ok false when the database is missing or the read failed.
export async function readLiveRow() {
  const database = await openLiveDatabase();
  if (!database) return { ok: false, data: null, updatedAt: "", error: unavailable() };
  return new Promise((resolve) => {
    try {
      const transaction = database.transaction(STORE_NAME, "readonly");
      const request = transaction.objectStore(STORE_NAME).get(ROW_KEY);
      transaction.oncomplete = () =>
        resolve({
          ok: true,
          data: request.result?.data ?? null,
          updatedAt: request.result?.updatedAt || "",
          error: null,
        });
      transaction.onabort = () =>
        resolve({ ok: false, data: null, updatedAt: "", error: transaction.error || request.error || unavailable() });
    } catch (error) {
      resolve({ ok: false, data: null, updatedAt: "", error });
    }
  });
}

// { ok, updatedAt, error, quota }: puts the row "current" holding `data` in one transaction.
export async function writeLiveRow(data) {
  const database = await openLiveDatabase();
  if (!database) return { ok: false, updatedAt: "", error: unavailable(), quota: false };
  const fault = nextDatabaseWriteFault();
  return new Promise((resolve) => {
    const updatedAt = new Date().toISOString();
    const fail = (error) => resolve({ ok: false, updatedAt: "", error, quota: isStorageQuotaError(error) });
    let transaction = null;
    try {
      transaction = database.transaction(STORE_NAME, "readwrite");
      transaction.oncomplete = () => resolve({ ok: true, updatedAt, error: null, quota: false });
      transaction.onabort = () => fail(transaction.error || new DOMException("The write was aborted.", "AbortError"));
      const row = { key: ROW_KEY, data, updatedAt };
      // An injected failure makes the row uncloneable, so the real put throws as it would for bad data.
      if (fault === "fail") row.unstorable = () => undefined;
      transaction.objectStore(STORE_NAME).put(row);
      if (fault === "abort") transaction.abort();
    } catch (error) {
      fail(error);
      try {
        transaction?.abort();
      } catch {
        // Already finished: nothing was put, so there is nothing to undo.
      }
    }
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
