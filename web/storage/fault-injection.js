// Fault injection for the storage layer, used only by browser tests. A test turns it on by
// setting the global `__tambryStorageFaults` before the page loads (for example with an init
// script); without that global every helper here returns at its first line, so the product
// pays one property lookup per storage operation.
//
// Settings a test may give (all optional, read at every operation so a test may change them):
//   openFails: true            the live-state database refuses to open
//   failWrite: N               the Nth database write (counted from 1) fails; failWrites: true fails every one
//   abortWrite: N or true      the Nth (or every) database write has its transaction aborted
//   decideWrite(n)             returns "fail", "abort" or nothing for database write n
//   holdWrites: promise        database writes wait for it before they start (a slow disk)
//   keyValueQuota: true        every key-value write throws a quota error
//   decideKeyValue(key, n)     returns "quota" or nothing for key-value write n
// Each database write attempt and its outcome is appended to `log` when the test gives a list.

function faults() {
  return globalThis.__tambryStorageFaults || null;
}

export function databaseOpenFails() {
  const config = faults();
  return Boolean(config?.openFails);
}

function matches(setting, count) {
  return setting === true || setting === count;
}

// The fault planned for the next database write: "fail", "abort" or null.
export function nextDatabaseWriteFault() {
  const config = faults();
  if (!config) return null;
  config.databaseWrites = (config.databaseWrites || 0) + 1;
  const count = config.databaseWrites;
  if (matches(config.failWrites, true) || matches(config.failWrite, count)) return "fail";
  if (matches(config.abortWrite, count)) return "abort";
  const decided = typeof config.decideWrite === "function" ? config.decideWrite(count) : null;
  return decided === "fail" || decided === "abort" ? decided : null;
}

// What the next database write waits for before it starts, or null.
export function databaseWriteHold() {
  return faults()?.holdWrites || null;
}

function quotaError() {
  return new DOMException("The quota has been exceeded.", "QuotaExceededError");
}

// The local key-value store as the storage layer sees it.
export function keyValueStore() {
  const config = faults();
  if (!config) return globalThis.localStorage;
  const store = globalThis.localStorage;
  return {
    getItem: (key) => store.getItem(key),
    removeItem: (key) => store.removeItem(key),
    setItem(key, value) {
      config.keyValueWrites = (config.keyValueWrites || 0) + 1;
      const decided =
        typeof config.decideKeyValue === "function" ? config.decideKeyValue(key, config.keyValueWrites) : null;
      if (config.keyValueQuota || decided === "quota") throw quotaError();
      store.setItem(key, value);
    },
  };
}

export function noteWrite(entry) {
  const log = faults()?.log;
  if (Array.isArray(log)) log.push(entry);
}

// Lets a test drive the page's own modules (save, undo) where no control exists for an action.
export function exposeForTests(api) {
  const config = faults();
  if (config) config.api = api;
}
