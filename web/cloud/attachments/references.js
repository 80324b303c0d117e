// Every storage path something could still show: the workspace, the draft open in the card
// editor, the board snapshots waiting to be recorded, the boards the undo steps would bring
// back, each board's local history, and the
// cloud's revision rows, archived cards, Discord conversation messages and workspace backups
// (a backup can be restored days later and must find its images). Cloud rows are read in
// ranges of 500; any read that fails fails the whole answer, so nothing is removed on a guess.
import { collectAttachmentStoragePaths } from "../../core/cards.js";
import { state } from "../../model/state.js";
import { pendingRevisionSnapshots } from "../../storage/revision-history.js";
import { readRevisionRows } from "../../storage/revision-store.js";
import { undoStepBoardTexts } from "../../storage/undo.js";
import { cloud } from "../cloud-state.js";
import { attachmentPresenter } from "./attachment-state.js";

export const REFERENCE_PAGE_ROWS = 500;

// The cloud tables that keep images alive: the column to read and a key to page in a stable order.
export const REFERENCE_SOURCES = [
  { table: "board_revisions", column: "data", order: "id" },
  { table: "board_card_archive", column: "data", order: "card_id" },
  { table: "discord_conversation_messages", column: "attachments", order: "id" },
  { table: "board_backups", column: "data", order: "id" },
];

// Reads every row of one source through `readRange(from, to)` → { data, error }, adding the
// paths found to `paths`; rejects on the first error.
export async function collectPagedReferences(readRange, column, paths) {
  for (let from = 0; ; from += REFERENCE_PAGE_ROWS) {
    const { data, error } = await readRange(from, from + REFERENCE_PAGE_ROWS - 1);
    if (error) throw error;
    const rows = Array.isArray(data) ? data : [];
    for (const row of rows) collectAttachmentStoragePaths(row?.[column], paths);
    if (rows.length < REFERENCE_PAGE_ROWS) return paths;
  }
}

function cloudRange(source, userId) {
  return (from, to) =>
    cloud.client
      .from(source.table)
      .select(source.column)
      .eq("user_id", userId)
      .order(source.order, { ascending: true })
      .range(from, to);
}

async function localHistoryReferences(paths) {
  for (const board of state.boards) {
    const { ok, rows } = await readRevisionRows(board.id);
    if (!ok) throw new Error("This device’s revision history could not be read.");
    collectAttachmentStoragePaths(rows, paths);
  }
}

export async function protectedPrivateAttachmentPaths() {
  const paths = collectAttachmentStoragePaths(state.boards);
  collectAttachmentStoragePaths(attachmentPresenter.openDraft(), paths);
  for (const snapshots of pendingRevisionSnapshots.values()) collectAttachmentStoragePaths([...snapshots], paths);
  for (const text of undoStepBoardTexts()) collectAttachmentStoragePaths(JSON.parse(text), paths);
  await localHistoryReferences(paths);
  const userId = cloud.user.id;
  await Promise.all(
    REFERENCE_SOURCES.map((source) => collectPagedReferences(cloudRange(source, userId), source.column, paths)),
  );
  return paths;
}
