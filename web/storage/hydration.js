// Start-up's choice of the live copy between the object database row and the key-value copy.
//
// Nothing stored is lost on the way. A copy that cannot be used as it is, is kept aside first
// (recovery.js) and never overwritten before that has been committed; one that could not be
// kept is not written over by this page at all. An empty copy never wins over one with boards
// by its time alone. And the key-value copy is removed only once a later start has read the
// workspace back from the database: a database written on a full disk may report success and
// still be discarded by the browser, and then the key-value copy is what is left. A row that
// cannot be read is never written over: the page starts from the key-value copy (saying so when
// that copy may be older than the row) and takes the row up once it can read it (unread-row.js).
import { CURRENT_SCHEMA_VERSION } from "../core/constants.js";
import { compactStoredState, revisionFingerprint } from "../core/stored-state.js";
import { sameContent } from "../core/workspace-merge.js";
import { markNormalised, workspaceChangeCount } from "../model/lookups.js";
import { emptyWorkspace, state } from "../model/state.js";
import { startDatabaseRetry } from "./database-retry.js";
import { recordDiagnostic } from "./diagnostics.js";
import { LIVE_DATABASE_NAME, readLiveRow } from "./live-database.js";
import {
  AREA,
  localStore,
  readKeyValue,
  recordedDatabaseTime,
  removeLegacyCopy,
  setWorkspace,
  STORAGE_KEY,
  storedFallbackTime,
  writeLocalState,
} from "./local-store.js";
import { NOTICE, notify } from "./notices.js";
import { LARGE_ROW_CHARACTERS, readLargeStoredCopy, STORED_TEXT_LIMIT } from "./large-copy.js";
import { keepAside, keepReplacedWorkspace, noteLeftUnread, REPLACED } from "./recovery.js";
import { judgeStoredCopy, KEPT } from "./stored-copy.js";
import { startTabSync } from "./tab-sync.js";

const COPY_NAMES = { row: "object database row", "key-value": "key-value copy" };

// Keeps one copy aside and says so in the diagnostics log. Resolves to { kept, existed }.
async function keepCopy(source, verdict, content, announce) {
  const name = COPY_NAMES[source];
  const kept = await keepAside({ source, kept: verdict.kept, detail: verdict.detail, content });
  if (!kept.ok) {
    recordDiagnostic(
      AREA,
      "error",
      `The ${name} could not be used as it is (${verdict.detail}) and could not be kept aside (${kept.error?.name || "unknown error"}); this page will not overwrite it.`,
    );
    return { kept: false, existed: false };
  }
  if (!kept.existed) {
    announce[verdict.kept] = true;
    const messages = {
      [KEPT.unreadable]: `The ${name} could not be used as a workspace: ${verdict.detail}. It was kept aside as "${kept.key}".`,
      [KEPT.newer]: `The ${name} is shown but not written over: ${verdict.detail}. It was kept aside as "${kept.key}".`,
      [KEPT.repaired]: `The ${name} was used after a repair: ${verdict.detail}. The original was kept aside as "${kept.key}".`,
    };
    recordDiagnostic(AREA, verdict.kept === KEPT.repaired ? "info" : "error", messages[verdict.kept]);
  }
  return { kept: true, existed: kept.existed };
}

// An empty copy loses to one with boards whatever their times; otherwise the newer wins, and
// the key-value copy only when its time is strictly later.
function keyValueCopyWins(row, rowTime, legacy) {
  if (legacy.empty !== row.empty) return row.empty;
  return storedFallbackTime() > rowTime;
}

async function migrateKeyValueCopy() {
  // The database must have this write on disk before anything relies on it.
  const written = await writeLocalState(state, { notify: false, edit: false, strict: true });
  if (!written) return "fallback";
  const back = await readLiveRow();
  if (back.ok && back.data && revisionFingerprint(back.data) === revisionFingerprint(compactStoredState(state))) {
    recordDiagnostic(
      AREA,
      "info",
      "The offline board cache was copied from the key-value store to the object database; the key-value copy is removed once a later start has read it back.",
    );
    return "migrated";
  }
  recordDiagnostic(
    AREA,
    "error",
    "The move of the offline board cache to the object database could not be verified; the key-value fallback copy was retained.",
  );
  return "fallback";
}

// Chooses the live copy at start-up: "row" (the database row), "empty" (nothing stored yet),
// "unavailable" (the database could not be read and no other copy exists), "migrated" (the
// key-value copy was written to the database and read back) or "fallback" (it stays the live
// copy). Then starts following the other pages.
export async function hydrateLiveStateCache() {
  try {
    return await chooseLiveCopy();
  } finally {
    startTabSync();
    startDatabaseRetry();
  }
}

// A row too large for the page stays as it is, unread: this page saves to the key-value copy
// (already in memory when there is one), and the user is told.
function refuseLargeRow(large) {
  localStore.rowProtected = true;
  noteLeftUnread("too-large");
  localStore.version = large.version;
  localStore.fallbackSeenAt = storedFallbackTime();
  const millions = (characters) => Math.round(characters / 1_000_000);
  recordDiagnostic(
    AREA,
    "error",
    `The object database row holds about ${millions(large.characters)} million characters, more than the ${millions(STORED_TEXT_LIMIT)} million a page can hold; it was left unread and unchanged, and this page saves to the key-value fallback.`,
  );
  notify(NOTICE.storedCopyTooLarge, { characters: large.characters, limit: STORED_TEXT_LIMIT });
  return "fallback";
}

function useLargeRow(large) {
  setWorkspace(large.workspace);
  // The worker normalised every board as it judged the copy.
  for (const board of large.workspace.boards) markNormalised(board);
  localStore.version = large.version;
  // Comparing a newer row with this one would copy it whole; a newer row is a conflict instead.
  localStore.base = undefined;
  localStore.fallbackSeenAt = storedFallbackTime();
  const rowTime = Date.parse(large.updatedAt) || 0;
  if (rowTime) localStore.rowWrittenAt = rowTime;
  localStore.storedElsewhere = { change: workspaceChangeCount(), rowWriter: large.rowWriter, release: large.release };
  return "row";
}

// The row could not be read. The page starts from the key-value copy when there is one, or from
// nothing, and leaves the row as it is until it can read it. When the key-value copy is not
// known to be newer than the database's last write, the user hears that it may be older.
function openWithoutRow(read, legacy) {
  localStore.rowUnread = { base: compactStoredState(legacy.found ? state : emptyWorkspace(), CURRENT_SCHEMA_VERSION) };
  noteLeftUnread("unread");
  const cause = read.error?.name || "unknown error";
  if (!legacy.found) {
    recordDiagnostic(
      AREA,
      "error",
      `The object database is temporarily unavailable (${cause}); this device has no other offline board cache to load. The database row is left unchanged until it can be read.`,
    );
    return "unavailable";
  }
  const mayBeOlder = !(storedFallbackTime() > recordedDatabaseTime());
  recordDiagnostic(
    AREA,
    "error",
    `The object database could not be read (${cause}); the key-value copy was opened${mayBeOlder ? ", and it may be older than the database row" : ""}. The database row is left unchanged until it can be read; both copies are kept.`,
  );
  if (mayBeOlder) notify(NOTICE.olderCopyOpened);
  return "fallback";
}

// The key-value copy is about to replace a readable row with boards: the row is kept aside
// first, so a start that follows a crash never loses what only the row held.
async function keepRowReplacedByKeyValue(read, row) {
  if (row.empty || sameContent(compactStoredState(row.workspace).boards, compactStoredState(state).boards)) return;
  const kept = await keepReplacedWorkspace(
    REPLACED.replacedByKeyValue,
    "the object database's boards before a newer key-value copy replaced them",
    read.data,
  );
  if (!kept) localStore.rowProtected = true;
}

async function chooseLiveCopy() {
  const legacy = localStore.initialState;
  // With a key-value copy beside it the row is judged against it here, on the page.
  const large = await readLargeStoredCopy({ largeFrom: legacy.present ? Infinity : LARGE_ROW_CHARACTERS });
  if (large.kind === "too-large") return refuseLargeRow(large);
  if (large.kind === "loaded") return useLargeRow(large);
  const read = await readLiveRow();
  const announce = {};
  localStore.fallbackSeenAt = storedFallbackTime();
  const rowTime = Date.parse(read.updatedAt) || 0;
  if (rowTime) localStore.rowWrittenAt = rowTime;

  const row = read.ok && read.exists ? judgeStoredCopy(read.data) : null;
  if (read.foreign) {
    announce.otherVersion = true;
    recordDiagnostic(
      AREA,
      "error",
      `The object database "${LIVE_DATABASE_NAME}" belongs to another version of Tambry; it was left unchanged and this page saves to the key-value fallback.`,
    );
  } else if (row?.kept) {
    localStore.version = read.version;
    const kept = await keepCopy("row", row, read.row, announce);
    // A newer version's row is shown but never written over: this page saves to the key-value
    // copy, as it does beside a database of another version.
    if (!kept.kept || row.kept === KEPT.newer) localStore.rowProtected = true;
  } else localStore.version = read.version;

  let legacySafe = !legacy.kept;
  if (legacy.present && legacy.kept === KEPT.newer) localStore.fallbackProtected = true;
  if (legacy.present && legacy.kept) {
    const text = readKeyValue(STORAGE_KEY);
    const kept = text === null ? { kept: true, existed: true } : await keepCopy("key-value", legacy, text, announce);
    if (!kept.kept) localStore.fallbackProtected = true;
    // Removed only once an earlier start has kept it and this one found the record.
    legacySafe = kept.existed;
  }
  if (Object.keys(announce).length) notify(NOTICE.keptAside, announce);

  if (row?.workspace && !(legacy.found && keyValueCopyWins(row, rowTime, legacy))) {
    setWorkspace(row.workspace);
    if (!read.foreign) {
      localStore.base = read.data;
      if (legacy.found && legacy.empty && !row.empty && storedFallbackTime() > rowTime)
        recordDiagnostic(AREA, "info", "An empty key-value copy newer than the object database row was not used.");
      if (legacySafe) removeLegacyCopy();
    }
    return "row";
  }
  if (!read.ok && !read.foreign) return openWithoutRow(read, legacy);
  if (legacy.found && row?.workspace && !row.kept && !read.foreign) await keepRowReplacedByKeyValue(read, row);
  if (legacy.found) return read.foreign || localStore.rowProtected ? "fallback" : migrateKeyValueCopy();
  return "empty";
}
