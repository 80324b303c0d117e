// Stored copies kept aside. A copy of the workspace that start-up cannot use, or can use only
// after a repair, is never overwritten before it is kept: it goes into a recovery row of the
// live-state database, written with strict durability, and the user can export it from
// Diagnostics. A recovery row's key names where the copy came from, why it was kept and a
// fingerprint of its contents, so keeping the same copy again at a later start finds the
// first record instead of adding a second. A database of another build is kept where it is
// and listed here as well, and so is a live row this page left unread (too large to open, or
// unreadable when the page started): it stays where it is and can still be exported.
import { revisionFingerprint } from "../core/stored-state.js";
import { sameContent } from "../core/workspace-merge.js";
import { exportLargeRow } from "./large-copy.js";
import {
  inWriteTransaction,
  LIVE_DATABASE_NAME,
  liveDatabase,
  openForeignDatabase,
  openLiveDatabase,
  readLiveRow,
  STORE_NAME,
} from "./live-database.js";
import { exportText } from "./stored-copy.js";

const PREFIX = "recovery:";
// Keys that sort after every recovery key and before "current".
const RANGE_END = "recovery;";
export const FOREIGN_DATABASE = "database";
// Keys of the live row while this page leaves it unread: "too-large" or "unread".
const UNREAD_PREFIX = "current:";
const leftUnread = new Set();

export function noteLeftUnread(kind) {
  leftUnread.add(kind);
}

export function forgetLeftUnread(kind) {
  leftUnread.delete(kind);
}

function contentFingerprint(content) {
  try {
    return revisionFingerprint(content);
  } catch {
    return "unhashable";
  }
}

// Workspaces put aside because another version replaced them (a cloud copy, a conflict choice,
// another tab, a backup or a kept copy restored). Each is a whole workspace, so only the newest
// of them are kept; copies of unreadable stored data are never pruned.
export const REPLACED = Object.freeze({
  beforeCloud: "before-cloud",
  replacedByCloud: "replaced-by-cloud",
  cloudNotChosen: "cloud-not-chosen",
  deviceNotChosen: "device-not-chosen",
  cloudOverwritten: "cloud-overwritten",
  beforeOtherTab: "before-other-tab",
  beforeRestore: "before-restore",
  replacedByKeyValue: "replaced-by-key-value",
  unreadRow: "unread-row",
});
const REPLACED_KINDS = new Set(Object.values(REPLACED));
export const REPLACED_COPIES_KEPT = 12;

// What a recovery key says: { key, source ("row", "key-value" or "database"), kept, keptAt }.
// Keys of copies kept since copies carry a time end in it (milliseconds, base 36).
export function describeRecoveryKey(key) {
  const [, source = "", kept = "", , time = ""] = String(key).split(":");
  const keptAt = time ? parseInt(time, 36) : 0;
  return { key, source, kept, keptAt: Number.isFinite(keptAt) ? keptAt : 0 };
}

export function isReplacedWorkspace(copy) {
  return copy.source === "row" && REPLACED_KINDS.has(copy.kept);
}

// The replaced-workspace copies beyond the newest REPLACED_COPIES_KEPT, to delete.
function surplusReplaced(keys, justKept) {
  const replaced = keys.map(describeRecoveryKey).filter((copy) => isReplacedWorkspace(copy) && copy.key !== justKept);
  replaced.sort((a, b) => b.keptAt - a.keptAt);
  return replaced.slice(REPLACED_COPIES_KEPT - 1).map((copy) => copy.key);
}

// Keeps `content` aside. The same content kept for the same reason is found again instead of
// stored twice. Resolves with { ok, key, existed } or a failure { ok: false, error }.
export function keepAside({ source, kept, detail, content }) {
  const prefix = `${PREFIX}${source}:${kept}:${contentFingerprint(content)}`;
  const now = Date.now();
  const key = `${prefix}:${now.toString(36)}`;
  return inWriteTransaction(
    ({ store, finish, abort }) => {
      // Keys written before copies carried a time are the bare prefix.
      const known = store.getKey(IDBKeyRange.bound(prefix, `${prefix};`));
      known.onsuccess = () => {
        try {
          if (known.result !== undefined) {
            finish({ ok: true, key: known.result, existed: true });
            return;
          }
          store.put({ key, source, kept, detail, keptAt: new Date(now).toISOString(), content });
          finish({ ok: true, key, existed: false });
          if (!REPLACED_KINDS.has(kept) || source !== "row") return;
          const listed = store.getAllKeys(recoveryRange());
          listed.onsuccess = () => {
            try {
              for (const old of surplusReplaced(listed.result, key)) store.delete(old);
            } catch (error) {
              abort(error);
            }
          };
        } catch (error) {
          abort(error);
        }
      };
    },
    { strict: true },
  );
}

// Keeps a workspace about to be replaced (a stored workspace record), unless it holds no board or
// the same boards as what replaces it. Resolves to false only when a copy was needed and could
// not be kept.
export async function keepReplacedWorkspace(kept, detail, workspace, replacement) {
  if (!workspace?.boards?.length) return true;
  if (replacement && sameContent(workspace.boards, replacement.boards)) return true;
  try {
    const result = await keepAside({ source: "row", kept, detail, content: JSON.stringify(workspace) });
    return Boolean(result?.ok);
  } catch {
    return false;
  }
}

// The workspace a replaced-workspace copy holds, or null when it is gone.
export async function keptWorkspace(key) {
  if (!isReplacedWorkspace(describeRecoveryKey(key))) return null;
  const database = await openLiveDatabase();
  const record = database ? await readRecord(database, key) : null;
  return record?.content ?? null;
}

function recoveryRange() {
  return IDBKeyRange.bound(PREFIX, RANGE_END, false, true);
}

// Every copy kept aside, oldest key first, described by its key alone so that listing never
// reads the kept bytes.
export async function keptAsideCopies() {
  const listed = liveDatabase.foreign
    ? [{ key: FOREIGN_DATABASE, source: FOREIGN_DATABASE, kept: "other-version" }]
    : [];
  for (const kind of leftUnread) listed.push({ key: `${UNREAD_PREFIX}${kind}`, source: "row", kept: kind, keptAt: 0 });
  const database = await openLiveDatabase();
  if (!database) return listed;
  const keys = await new Promise((resolve) => {
    try {
      const request = database.transaction(STORE_NAME, "readonly").objectStore(STORE_NAME).getAllKeys(recoveryRange());
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve([]);
    } catch {
      resolve([]);
    }
  });
  return [...listed, ...keys.map(describeRecoveryKey)];
}

function readRecord(database, key) {
  return new Promise((resolve) => {
    try {
      const request = database.transaction(STORE_NAME, "readonly").objectStore(STORE_NAME).get(key);
      request.onsuccess = () => resolve(request.result ?? null);
      request.onerror = () => resolve(null);
    } catch {
      resolve(null);
    }
  });
}

// Everything another build's database holds, store by store.
async function foreignDatabaseContents() {
  const database = await openForeignDatabase();
  if (!database) return null;
  try {
    const stores = {};
    for (const name of database.objectStoreNames) {
      stores[name] = await new Promise((resolve) => {
        const request = database.transaction(name, "readonly").objectStore(name).getAll();
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => resolve([]);
      });
    }
    return { database: LIVE_DATABASE_NAME, version: database.version, stores };
  } finally {
    database.close();
  }
}

function fileStamp(time) {
  return String(time || new Date().toISOString())
    .slice(0, 19)
    .replace(/[:T]/g, "-");
}

// The file a kept copy is exported as: { fileName, text }, or null when it is gone. A copy that
// was text is written as that text; a row is written as JSON.
export async function keptCopyFile(key) {
  if (key === FOREIGN_DATABASE) {
    const contents = await foreignDatabaseContents();
    return contents && { fileName: `tambry-kept-database-${fileStamp()}.json`, text: exportText(contents) };
  }
  if (key === `${UNREAD_PREFIX}too-large`) {
    const file = await exportLargeRow();
    return file && { fileName: `tambry-kept-row-${fileStamp()}.json`, blob: file.blob };
  }
  if (key === `${UNREAD_PREFIX}unread`) {
    const read = await readLiveRow();
    return read.ok && read.exists
      ? { fileName: `tambry-kept-row-${fileStamp()}.json`, text: exportText(read.data) }
      : null;
  }
  const database = await openLiveDatabase();
  const record = database ? await readRecord(database, key) : null;
  if (!record) return null;
  const content =
    record.source === "row" && typeof record.content?.data === "string" ? record.content.data : record.content;
  return { fileName: `tambry-kept-${record.source}-${fileStamp(record.keptAt)}.json`, text: exportText(content) };
}
