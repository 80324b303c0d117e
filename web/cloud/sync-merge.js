// Bringing another device's cloud copy together with this device's workspace. The base is the
// version this device last held in step with the cloud (kept per account on the device); both
// sides' changes since then are merged record by record, and only the same field changed on
// both sides is left for the user to choose. Whatever a choice or a reload replaces is kept
// aside on this device first, where Diagnostics lists it for restoring or exporting.
import { CURRENT_SCHEMA_VERSION } from "../core/constants.js";
import { compactStoredState, revisionFingerprint } from "../core/stored-state.js";
import { HEAD_ANCHOR, MERGE_LOCAL as LOCAL, MERGE_REMOTE as REMOTE, mergeWorkspaces } from "../core/workspace-merge.js";
import { CONTAINER_COLLECTIONS } from "../core/containers.js";
import { boardById, findBoardContainer, findCard } from "../model/lookups.js";
import { state } from "../model/state.js";
import { adoptStoredWorkspace, writeLocalState } from "../storage/local-store.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { canonicalStoredForm, prepareWorkspace } from "../storage/stored-copy.js";
import { readSyncBaseCopy, writeSyncBaseCopy } from "../storage/sync-base-store.js";
import { judgeCloudCopy } from "./cloud-copy.js";
import { cloud } from "./cloud-state.js";

export { LOCAL, REMOTE };

const TEXT_SHOWN = 140;

export function storedWorkspace() {
  return compactStoredState(state, CURRENT_SCHEMA_VERSION);
}

function sameInstant(a, b) {
  const left = Date.parse(a);
  return !Number.isNaN(left) && left === Date.parse(b);
}

// Remembers the version now in step with the cloud: the row's `updated_at` and its JSON text.
export function rememberSyncBase(updatedAt, text) {
  if (!cloud.user || !updatedAt) return;
  const copy = { updatedAt, fingerprint: revisionFingerprint(text), text };
  cloud.syncBaseCopy = { userId: cloud.user.id, ...copy };
  writeSyncBaseCopy(cloud.user.id, copy);
}

// The base for a merge against a row that changed after `heldUpdatedAt`, parsed, or null when
// this device no longer has that version (a first sync after an upgrade, a cleared store).
async function syncBaseFor(heldUpdatedAt) {
  let copy = cloud.syncBaseCopy?.userId === cloud.user.id ? cloud.syncBaseCopy : null;
  if (!copy || !sameInstant(copy.updatedAt, heldUpdatedAt)) copy = await readSyncBaseCopy(cloud.user.id);
  if (!copy || !sameInstant(copy.updatedAt, heldUpdatedAt)) return null;
  try {
    return canonicalStoredForm(JSON.parse(copy.text));
  } catch {
    return null;
  }
}

// Takes a merged (stored) workspace up as the page's own: the board shown and the revision
// lists stay, and the device's store is written.
export function adoptMerged(workspace) {
  adoptStoredWorkspace(prepareWorkspace(workspace).workspace);
  writeLocalState(state, { notify: true });
}

// Merges the changed cloud row into the workspace. Resolves to
//   { merged: true, kept } — the page now holds the merged workspace, to be written over `remote`;
//   { conflicts } — the same fields changed on both sides, listed for the dialog;
//   { whole: true } — no base, or a row that cannot be merged: the user chooses a whole version.
export async function mergeWithCloud(remote, heldUpdatedAt) {
  if (judgeCloudCopy(remote.data).verdict !== "workspace") return { whole: true };
  const base = await syncBaseFor(heldUpdatedAt);
  if (!base) {
    recordDiagnostic(
      "Cloud sync",
      "info",
      "Another device changed the cloud copy, and this device has no record of the version both started from, so the two cannot be merged.",
    );
    return { whole: true };
  }
  let result;
  try {
    result = mergeWorkspaces(base, storedWorkspace(), canonicalStoredForm(remote.data));
  } catch (error) {
    recordDiagnostic(
      "Cloud sync",
      "error",
      `The cloud copy could not be merged: ${error?.message || "unknown error"}.`,
    );
    return { whole: true };
  }
  if (result.conflicts.length) return { conflicts: describeConflicts(result.conflicts), base };
  adoptMerged(result.workspace);
  return { merged: true, kept: result.kept };
}

// The workspace a choice leaves: the merge again with the chosen side's values, from the
// workspace as it is now.
export function settleConflict(conflict, prefer) {
  return mergeWorkspaces(conflict.base, storedWorkspace(), canonicalStoredForm(conflict.remote), { prefer }).workspace;
}

export function mergedMessage(kept) {
  if (!kept?.length) return "Merged changes from another device";
  const count = kept.length;
  return `Merged changes from another device. ${count} item${count === 1 ? "" : "s"} deleted on one device but changed on the other ${count === 1 ? "was" : "were"} kept.`;
}

function textOfValue(value) {
  if (value === undefined || value === null || value === "") return "(empty)";
  let text;
  if (typeof value === "string") text = value;
  else if (Array.isArray(value) && value.every((item) => typeof item === "string")) text = value.join(", ");
  else if (typeof value !== "object") text = String(value);
  else text = JSON.stringify(value);
  return text.length > TEXT_SHOWN ? `${text.slice(0, TEXT_SHOWN - 1)}…` : text;
}

// The name of a list of the page's workspace, which the local side of a merge was made from.
function listOf(boardId, listId) {
  const board = boardById(boardId);
  return board ? (findBoardContainer(board, listId)?.container ?? null) : null;
}

function listName(list) {
  return list?.title || list?.name || "Untitled list";
}

function placeText(value) {
  if (value === HEAD_ANCHOR) return "At the top of its list";
  if (typeof value !== "string") return textOfValue(value);
  try {
    const [boardId, , listId] = JSON.parse(value);
    return `${listName(listOf(boardId, listId))} · ${boardById(boardId)?.name || "Untitled board"}`;
  } catch {
    return `After “${findCard(value)?.card?.title || "another card"}”`;
  }
}

// The dialog's rows: { name, where, field, local, remote } in plain text.
function describeConflicts(conflicts) {
  return conflicts.map((conflict) => {
    if (conflict.cardId) {
      const place = conflict.path[0] === "place";
      return {
        name: findCard(conflict.cardId)?.card?.title || "Untitled card",
        where: `${listName(listOf(conflict.boardId, conflict.listId))} · ${boardById(conflict.boardId)?.name || "Untitled board"}`,
        field: place ? "place" : String(conflict.path[1]),
        local: place ? placeText(conflict.local) : textOfValue(conflict.local),
        remote: place ? placeText(conflict.remote) : textOfValue(conflict.remote),
      };
    }
    const [, boardId, collection, listId] = conflict.path;
    const named = boardById(boardId);
    const list = CONTAINER_COLLECTIONS.some(({ field }) => field === collection) ? listOf(boardId, listId) : null;
    return {
      name: list ? listName(list) : named?.name || "Workspace",
      where: list ? named?.name || "Untitled board" : "",
      field: String(conflict.path[conflict.path.length - 1]),
      local: textOfValue(conflict.local),
      remote: textOfValue(conflict.remote),
    };
  });
}
