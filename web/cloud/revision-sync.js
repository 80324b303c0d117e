// Revision history in the cloud: one row per revision, uploaded when its id is marked dirty,
// deleted when the history dropped it or its board went, and merged into a board's history
// when the board is shown.
import { REVISION_LIMIT } from "../core/constants.js";
import { compactRevisionCardDefaults } from "../core/cards.js";
import { isRecord } from "../core/json.js";
import { migrateLegacyRevisions } from "../model/normalize.js";
import { state } from "../model/state.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { NOTICE, notify, onNotice } from "../storage/notices.js";
import { cloud, hasCloudUser } from "./cloud-state.js";

// Every revision the page holds goes up once, the first time this page saves to the cloud.
export function seedRevisionSync() {
  if (cloud.revisionSyncSeeded) return;
  cloud.revisionSyncSeeded = true;
  for (const board of state.boards)
    for (const entry of Array.isArray(board?.revisions) ? board.revisions : [])
      if (entry?.id) cloud.revisionDirtyIds.add(entry.id);
}

export function markBoardRevisionsDeleted(boardId) {
  cloud.revisionBoardDeletes.add(boardId);
}

// Recording marks what it created or changed for upload and what it trimmed for deletion.
export function wireRevisionSyncMarks() {
  onNotice(NOTICE.revisionHistoryChanged, ({ changedIds = [], removedIds = [] }) => {
    for (const entryId of changedIds) {
      cloud.revisionDirtyIds.add(entryId);
      cloud.revisionDeletes.delete(entryId);
    }
    for (const entryId of removedIds) {
      cloud.revisionDirtyIds.delete(entryId);
      cloud.revisionDeletes.add(entryId);
    }
  });
}

function revisionRows(dirty) {
  const rows = [];
  for (const board of state.boards) {
    for (const entry of Array.isArray(board?.revisions) ? board.revisions : []) {
      if (!entry?.id || !dirty.has(entry.id)) continue;
      rows.push({
        id: entry.id,
        user_id: cloud.user.id,
        board_id: board.id,
        data: compactRevisionCardDefaults(entry),
        created_at: entry.createdAt,
        updated_at: entry.updatedAt || entry.createdAt,
      });
    }
  }
  return rows;
}

// Resolves { ok } or { ok: false, error }. Ids marked while this ran stay for the next run.
export async function saveRevisionHistory() {
  if (!hasCloudUser()) return { ok: true };
  const dirty = new Set(cloud.revisionDirtyIds);
  const deletes = [...cloud.revisionDeletes];
  const boardDeletes = [...cloud.revisionBoardDeletes];
  if (!dirty.size && !deletes.length && !boardDeletes.length) return { ok: true };
  const userId = cloud.user.id;
  const rows = revisionRows(dirty);
  if (rows.length) {
    const { error } = await cloud.client.from("board_revisions").upsert(rows, { onConflict: "id" });
    if (error) return { ok: false, error };
  }
  if (deletes.length) {
    const { error } = await cloud.client.from("board_revisions").delete().eq("user_id", userId).in("id", deletes);
    if (error) return { ok: false, error };
  }
  for (const boardId of boardDeletes) {
    const { error } = await cloud.client.from("board_revisions").delete().eq("user_id", userId).eq("board_id", boardId);
    if (error) return { ok: false, error };
  }
  for (const entryId of dirty) cloud.revisionDirtyIds.delete(entryId);
  for (const entryId of deletes) cloud.revisionDeletes.delete(entryId);
  for (const boardId of boardDeletes) cloud.revisionBoardDeletes.delete(boardId);
  return { ok: true };
}

function entryTime(entry) {
  return Date.parse(entry.updatedAt || entry.createdAt) || 0;
}

// Union by id (an incoming entry replaces the one held), newest first, the first 25.
export function mergeRevisionHistory(board, incoming) {
  const byId = new Map();
  for (const entry of Array.isArray(board.revisions) ? board.revisions : [])
    if (isRecord(entry)) byId.set(entry.id, entry);
  for (const entry of incoming)
    if (isRecord(entry) && typeof entry.id === "string" && entry.id) byId.set(entry.id, entry);
  board.revisions = [...byId.values()].sort((a, b) => entryTime(b) - entryTime(a)).slice(0, REVISION_LIMIT);
  migrateLegacyRevisions(board);
}

// Brings the board's cloud history into the history shown. A failed read leaves the device's
// own history in use and says so.
export async function mergeCloudRevisions(board) {
  if (!hasCloudUser() || !board) return { ok: true };
  const { data, error } = await cloud.client
    .from("board_revisions")
    .select("data")
    .eq("user_id", cloud.user.id)
    .eq("board_id", board.id)
    .order("updated_at", { ascending: false })
    .limit(REVISION_LIMIT);
  if (error) {
    recordDiagnostic(
      "Revision history",
      "error",
      "Cloud history could not be loaded; local revision history is in use.",
    );
    return { ok: false, error };
  }
  const target = state.boards.find((entry) => entry.id === board.id);
  if (!target) return { ok: true };
  mergeRevisionHistory(
    target,
    (data || []).map((row) => row.data),
  );
  notify(NOTICE.revisionHistoryChanged, { boardId: board.id, changedIds: [], removedIds: [] });
  return { ok: true };
}
