// Cold storage for triage reports, as the user meets it: "Archive all" moves every card of
// Duplicate / Noise or Resolved into the signed-in owner's cloud archive, a deleted card leaves a
// row there too, and a deleted board takes its rows with it. The rows are listed (and restored or
// deleted for good) by the "Archived and recently deleted" dialog, to which the archive is one
// more source beside this device's store. Signed out, the archive's controls open sign-in.
import { commit, tell } from "../app/commit.js";
import { cloneJson } from "../core/json.js";
import { deleteArchiveRows, deleteBoardArchiveRows, readArchivePage, writeArchiveRows } from "../cloud/card-archive.js";
import { isSignedIn } from "../cloud/cloud-state.js";
import { activeBoard, boardById } from "../model/lookups.js";
import { workflowStage } from "../model/workflows.js";
import { showAuthDialog } from "../ui/auth-dialog.js";
import { requestConfirmation } from "../ui/messages.js";
import { openRecentlyDeleted } from "../ui/recently-deleted.js";
import { archiveRowEntry, chunked, deletedCardRow, stageArchiveRows } from "./card-archive-rules.js";

const suffix = (count) => (count === 1 ? "" : "s");

/* ---------- archiving a stage ---------- */

// Writes the rows a chunk after another; the first failing chunk stops it all. → { error? }
async function writeInChunks(rows) {
  for (const chunk of chunked(rows)) {
    const written = await writeArchiveRows(chunk);
    if (written.error) return written;
  }
  return {};
}

// The stages being archived now: a second "Archive all" of one does nothing until the first ends.
const archiving = new Set();

export async function archiveTriageStage(stageId) {
  const board = activeBoard();
  const stage = workflowStage(board, "triage", stageId);
  if (!stage?.cards.length) return;
  if (!isSignedIn()) {
    showAuthDialog();
    return;
  }
  const key = `${board.id}:${stageId}`;
  if (archiving.has(key)) return;
  archiving.add(key);
  try {
    await archiveStage(board, stage);
  } finally {
    archiving.delete(key);
  }
}

async function archiveStage(board, stage) {
  const stageId = stage.id;
  const count = stage.cards.length;
  const confirmed = await requestConfirmation({
    title: `Archive ${stage.name}?`,
    warning: `Move ${count} item${suffix(count)} out of the live board.`,
    note: "Archived reports can be restored later.",
    confirmLabel: "Archive all",
    danger: false,
  });
  const current = boardById(board.id);
  const latest = workflowStage(current, "triage", stageId);
  if (!confirmed || !latest?.cards.length) return;
  const rows = stageArchiveRows(current, latest, new Date().toISOString());
  const written = await writeInChunks(rows);
  if (written.error) {
    tell(`Archive failed: ${written.error}`, { error: true });
    return;
  }
  // Only the cards now in the archive leave: one added while the rows were written stays.
  const archivedIds = new Set(rows.map((row) => row.card_id));
  const moved = latest.cards.filter((card) => archivedIds.has(card.id)).length;
  commit({
    undo: { board: current, label: `Archive ${latest.name}` },
    change: () => {
      const kept = latest.cards.filter((card) => !archivedIds.has(card.id));
      latest.cards.splice(0, latest.cards.length, ...kept);
    },
    save: { forceRevision: true, revisionChanges: [`Archived ${moved} ${latest.name} card${suffix(moved)}`] },
    message: `${moved} report${suffix(moved)} moved to cold storage`,
  });
}

/* ---------- the rows of deleted cards and boards ---------- */

function containerType(found) {
  if (found.triage) return "triage";
  if (found.suggestion) return "suggestion";
  return "list";
}

// A card about to be deleted, kept as its container's row. → { error? }
function archiveCard(found) {
  const row = deletedCardRow(found.board, containerType(found), found.list, found.card, new Date().toISOString());
  return writeArchiveRows([row]);
}

function deleteBoardArchive(boardId) {
  return deleteBoardArchiveRows(boardId);
}

/* ---------- the archive as a source of the deleted items' dialog ---------- */

function forgetRows(entries) {
  const byBoard = new Map();
  for (const entry of entries) byBoard.set(entry.boardId, [...(byBoard.get(entry.boardId) || []), entry.itemId]);
  return Promise.all([...byBoard].map(([boardId, cardIds]) => deleteArchiveRows(boardId, cardIds))).then((answers) => {
    const failure = answers.find((answer) => answer.error);
    return failure ? { ok: false, error: failure.error } : { ok: true };
  });
}

const cloudArchiveSource = {
  id: "cloud-archive",
  // A row whose card is live here may be one another device archived a moment ago.
  sharedAcrossDevices: true,
  available: (boardId) => isSignedIn() && Boolean(boardById(boardId)),
  async list({ boardId, offset, limit }) {
    const board = boardById(boardId);
    const page = await readArchivePage(board.id, offset, limit);
    if (page.error) return { ok: false, entries: [], error: page.error };
    return { ok: true, entries: page.rows.map((row) => archiveRowEntry(board, row)), total: page.total };
  },
  payload(entry) {
    if (entry.unreadable) return { ok: false, error: "This archived report cannot be read, so it cannot be restored." };
    return { ok: true, payload: { key: entry.key, card: cloneJson(entry.card) } };
  },
  restoreTexts: (entry) => ({
    revision: `Restored archived report ${entry.card?.title ?? ""}`,
    message: "Archived card restored",
  }),
  forget: forgetRows,
  erase: (entry) => forgetRows([entry]),
  countText: (total) =>
    total
      ? `${total.toLocaleString()} archived report${suffix(total)} for this board.`
      : "No reports are archived for this board.",
};

/* ---------- the dialog's entry ---------- */

export function openCardArchive() {
  if (!isSignedIn()) {
    showAuthDialog();
    return;
  }
  openRecentlyDeleted(activeBoard()?.id);
}

export const cardArchiveFeature = {
  id: "card-archive",
  triageActions: { openCardArchive, archiveTriageStage },
  cardArchive: { archiveCard, deleteBoardArchive },
  deletedItemSources: [cloudArchiveSource],
};
