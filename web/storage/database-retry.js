// Bringing saving back after the object database refused a write (a full disk, a connection
// the browser closed after a disk error, a start that could not read the row). Attempts follow
// each other at growing pauses, capped at two seconds so that saving resumes within moments of
// the cause going away. Each attempt opens the database afresh and first tries a small write
// (or, when start-up could not read the row, a read of it); only then is the whole workspace
// written, so a disk that is still full costs a few bytes per attempt, not a copy of every board.
import { state } from "../model/state.js";
import { probeLiveDatabase, reopenLiveDatabase } from "./live-database.js";
import { DATABASE_RETRY_DELAYS_MS, followDatabaseRefusals, localStore, writeLocalState } from "./local-store.js";
import { takeUpReadableRow } from "./unread-row.js";

let timer = null;
let attempts = 0;
let running = false;

// Whether saving is short of the database and may get it back: not while the row belongs to a
// newer build or is kept for recovery, nor while the page is erased or two tabs are settling.
function stillNeeded() {
  const unsaved = localStore.fallbackActive || localStore.degraded || localStore.rowUnread !== null;
  return (
    unsaved &&
    !localStore.rowProtected &&
    !localStore.writesSuspended &&
    !localStore.resetElsewhere &&
    localStore.conflict === null
  );
}

export function scheduleDatabaseRetry() {
  if (timer !== null || running) return;
  const delay = DATABASE_RETRY_DELAYS_MS[Math.min(attempts, DATABASE_RETRY_DELAYS_MS.length - 1)];
  attempts += 1;
  timer = setTimeout(retryDatabase, delay);
}

async function attempt() {
  await reopenLiveDatabase();
  const ready = localStore.rowUnread ? await takeUpReadableRow() : (await probeLiveDatabase()).ok;
  if (!ready) return false;
  // Carries the page's edits: another tab's newer row makes it a choice, never a silent loss.
  return (await writeLocalState(state, { notify: false, retry: true })) === "database";
}

async function retryDatabase() {
  timer = null;
  if (!stillNeeded()) {
    attempts = 0;
    return;
  }
  running = true;
  const saved = await attempt()
    .catch(() => false)
    .finally(() => {
      running = false;
    });
  if (saved) attempts = 0;
  else if (stillNeeded()) scheduleDatabaseRetry();
}

export function startDatabaseRetry() {
  followDatabaseRefusals(scheduleDatabaseRetry);
  if (stillNeeded()) scheduleDatabaseRetry();
}
