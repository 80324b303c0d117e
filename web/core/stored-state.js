// The stored form of the workspace and the key-value store helpers. The stored form is what
// the device keeps, what the cloud receives and what "Export all boards" writes: boards
// without their revision histories and with every card compacted, so the copy stays small
// enough for the key-value fallback. The short fingerprint lets two workspaces be compared
// without hashing them.
import { CURRENT_SCHEMA_VERSION } from "./constants.js";
import { compactBoardCardDefaults } from "./cards.js";
import { cloneJson, isRecord, setOwnField } from "./json.js";

// Revision histories live in their own store; copying them only to drop them again would
// double the work of every save on a board with a long history.
export function withoutRevisions(board) {
  if (!isRecord(board) || !Object.hasOwn(board, "revisions")) return board;
  const copy = {};
  for (const field of Object.keys(board)) if (field !== "revisions") setOwnField(copy, field, board[field]);
  return copy;
}

// The workspace fields this version knows; any other top-level field a stored copy carries
// (written by a newer version) is kept as it came.
export const WORKSPACE_FIELDS = new Set(["schemaVersion", "boards", "activeBoardId"]);

export function compactStoredState(workspace, schemaVersion = CURRENT_SCHEMA_VERSION) {
  const boards = isRecord(workspace) && Array.isArray(workspace.boards) ? workspace.boards : [];
  const stored = {};
  if (isRecord(workspace))
    for (const key of Object.keys(workspace))
      if (!WORKSPACE_FIELDS.has(key)) setOwnField(stored, key, cloneJson(workspace[key]));
  stored.schemaVersion = schemaVersion;
  stored.boards = boards.map((board) =>
    isRecord(board) ? compactBoardCardDefaults(withoutRevisions(board), false) : cloneJson(board),
  );
  stored.activeBoardId = isRecord(workspace) && workspace.activeBoardId !== undefined ? workspace.activeBoardId : null;
  return stored;
}

// Browsers name a full store in several ways: the standard name, Firefox's old name, the legacy
// numeric codes, and wordings of embedded engines that set none of those.
const QUOTA_NAMES = ["quotaexceedederror", "ns_error_dom_quota_reached"];
const QUOTA_WORDS = ["quota", "storage limit", "insufficient storage"];

export function isStorageQuotaError(error) {
  if (!error || (typeof error !== "object" && typeof error !== "function")) return false;
  if (error.code === 22 || error.code === 1014) return true;
  if (QUOTA_NAMES.includes(String(error.name ?? "").toLowerCase())) return true;
  const message = String(error.message ?? "").toLowerCase();
  return QUOTA_WORDS.some((word) => message.includes(word));
}

export function safeStorageSet(store, key, value) {
  try {
    store.setItem(key, value);
    return { ok: true, quota: false, error: null };
  } catch (error) {
    return { ok: false, quota: isStorageQuotaError(error), error };
  }
}

// 32-bit FNV-1a over the UTF-16 code units of the JSON text, in base 36.
export function revisionFingerprint(value) {
  const text = typeof value === "string" ? value : JSON.stringify(value);
  let hash = 2166136261;
  for (let index = 0; index < text.length; index += 1) {
    hash ^= text.charCodeAt(index);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash.toString(36);
}
