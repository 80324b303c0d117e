// Judging a stored copy of the workspace before the page relies on it. A copy arrives as the
// object database row's `data` or as the key-value text, written by this version, an older
// one, or damaged on the way. The verdict says whether it can be used, what it holds once
// migrated and normalised, and whether the original must be kept aside because using it would
// lose something: text that does not parse, a value that is no workspace, boards that had to
// be left out, text the page cannot write back unchanged. Preparing a copy never touches the
// live workspace, so a copy that fails halfway (nesting too deep to copy, say) changes nothing.
import { CURRENT_SCHEMA_VERSION } from "../core/constants.js";
import { CONTAINER_COLLECTIONS } from "../core/containers.js";
import { cloneJson, isRecord, setOwnField } from "../core/json.js";
import { compactStoredState, WORKSPACE_FIELDS } from "../core/stored-state.js";
import { ensureBoardTriage, migrateState } from "../model/normalize.js";

// Why a copy was kept aside: it could not be used at all, or it was used after a repair.
// `newer`: saved by a newer version; this one may show it but must not write over it.
export const KEPT = Object.freeze({ unreadable: "unreadable", repaired: "repaired", newer: "newer" });

// A lone surrogate cannot be written as UTF-8: export, upload and the cloud copy would all
// replace it, so text holding one is kept aside in its original form.
const LONE_SURROGATES = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g;

function isWellFormedText(text) {
  return typeof text.isWellFormed === "function" ? text.isWellFormed() : text.search(LONE_SURROGATES) < 0;
}

// The workspace a record holds, migrated and normalised, as a new object: { workspace, dropped }
// with the number of boards left out because they were not records. Boards that are not a
// list count as none. Throws only when the value cannot be copied at all.
export function prepareWorkspace(value) {
  const copy = isRecord(value) ? cloneJson(value) : {};
  const listed = Array.isArray(copy.boards) ? copy.boards : [];
  const boards = listed.filter(isRecord);
  const dropped = listed.length - boards.length;
  const inner = boards.reduce((sum, board) => sum + droppedInside(board), 0);
  copy.boards = boards;
  migrateState(copy);
  copy.boards.forEach(ensureBoardTriage);
  const activeBoardId = copy.boards.some((board) => board.id === copy.activeBoardId)
    ? copy.activeBoardId
    : (copy.boards[0]?.id ?? null);
  // Fields this version does not know stay with the workspace and are written back as they came.
  const workspace = {};
  for (const [key, field] of Object.entries(copy)) if (!WORKSPACE_FIELDS.has(key)) setOwnField(workspace, key, field);
  Object.assign(workspace, { schemaVersion: copy.schemaVersion, boards: copy.boards, activeBoardId });
  return { workspace, dropped, inner };
}

// The stored form a copy takes once this version has migrated and normalised it, so that the
// versions of a merge differ only where someone changed something.
export function canonicalStoredForm(value) {
  return compactStoredState(prepareWorkspace(value).workspace, CURRENT_SCHEMA_VERSION);
}

// Whether a stored value in the place of a list would be lost by normalisation: anything but a
// list, except nothing at all.
function lostInstead(value) {
  return value !== undefined && value !== null && !Array.isArray(value);
}

// Lists, stages and cards of a board that normalisation would leave out: a collection stored as
// something other than a list, and entries of a collection that are not records.
function droppedInside(board) {
  let count = 0;
  for (const { field } of CONTAINER_COLLECTIONS) {
    const containers = board[field];
    if (lostInstead(containers)) count += 1;
    if (!Array.isArray(containers)) continue;
    for (const container of containers) {
      if (!isRecord(container)) {
        count += 1;
        continue;
      }
      if (lostInstead(container.cards)) count += 1;
      if (Array.isArray(container.cards)) for (const card of container.cards) if (!isRecord(card)) count += 1;
    }
  }
  return count;
}

function unusable(detail) {
  return { workspace: null, empty: true, kept: KEPT.unreadable, detail };
}

// `value`: the stored value (the row's `data`, or the key-value text). `storedAsText`: the
// store keeps text by design (the key-value copy), so text there is the ordinary form.
// Returns { workspace, empty, kept, detail }: `workspace` is null when nothing usable is
// there; `kept` is null when the copy may be replaced freely, else a KEPT value with `detail`
// saying why in a few words.
export function judgeStoredCopy(value, { storedAsText = false } = {}) {
  if (value === undefined || value === null) return unusable("it holds no workspace");
  let parsed = value;
  const repairs = [];
  if (typeof value === "string") {
    if (!isWellFormedText(value)) repairs.push("its text is not well-formed Unicode");
    try {
      parsed = JSON.parse(value);
    } catch {
      return unusable("its text is not complete JSON");
    }
    if (!storedAsText) repairs.push("it held the workspace as JSON text");
  }
  if (!isRecord(parsed)) return unusable("it holds no workspace");
  if (!Array.isArray(parsed.boards)) return unusable("its boards are not a list");
  const savedVersion = Number(parsed.schemaVersion);
  let prepared;
  try {
    prepared = prepareWorkspace(parsed);
  } catch {
    // Nesting deeper than the page can copy, or values no rule expects.
    return unusable("its contents cannot be read");
  }
  if (prepared.dropped) repairs.push(`${prepared.dropped} of its boards could not be read`);
  if (prepared.inner) repairs.push(`${prepared.inner} of its lists, stages or cards could not be read`);
  const newer = Number.isFinite(savedVersion) && savedVersion > CURRENT_SCHEMA_VERSION;
  if (newer) repairs.unshift(`it was saved by a newer version of Tambry (schema ${savedVersion})`);
  return {
    workspace: prepared.workspace,
    empty: prepared.workspace.boards.length === 0,
    kept: newer ? KEPT.newer : repairs.length ? KEPT.repaired : null,
    detail: repairs.join("; "),
  };
}

// The text a kept copy is exported as. Text stays as it was, except that a lone surrogate is
// written as its JSON escape, which means the same inside a JSON string and survives UTF-8;
// anything else is written as JSON.
export function exportText(content) {
  const text = typeof content === "string" ? content : (JSON.stringify(content, null, 2) ?? "null");
  if (isWellFormedText(text)) return text;
  return text.replace(LONE_SURROGATES, (unit) => `\\u${unit.charCodeAt(0).toString(16)}`);
}
