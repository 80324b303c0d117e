// Keeps every enabled share's snapshot current: after each cloud save and load, and when a
// session is applied. A share whose board or reporter card is gone is turned off rather than left
// readable with its last snapshot. Failures go to the diagnostics under "Board sharing".
import { cloud, isSignedIn } from "../cloud/cloud-state.js";
import { boardById } from "../model/lookups.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { disableShareRow, readEnabledShareIds, refreshShareRow } from "./share-rows.js";
import { reporterStatusSnapshot, sharedBoardSnapshot } from "./share-snapshot.js";
import { forgetShareToken, sharedBoardIds } from "./share-state.js";
import { parseReporterShareId } from "./share-tokens.js";

const AREA = "Board sharing";
// A cloud project without the sharing tables is not a fault worth recording.
const MISSING_TABLE = /does not exist|schema cache/i;

export async function loadSharedBoardIds() {
  sharedBoardIds.clear();
  if (!isSignedIn()) return;
  const answer = await readEnabledShareIds();
  if (answer.error) {
    if (!MISSING_TABLE.test(answer.error)) recordDiagnostic(AREA, "error", `Reading shared boards: ${answer.error}`);
    return;
  }
  for (const id of answer.ids) sharedBoardIds.add(id);
}

// → { name, snapshot } of the share as the workspace is now, or null when what it shows is gone.
function currentShare(shareId) {
  const reporter = parseReporterShareId(shareId);
  if (reporter) {
    const snapshot = reporterStatusSnapshot(boardById(reporter.boardId), reporter.cardId);
    return snapshot && { name: snapshot.name, snapshot };
  }
  const board = boardById(shareId);
  if (!board) return null;
  const snapshot = sharedBoardSnapshot(board, board.shareFilter);
  return { name: board.name, snapshot };
}

async function disableGoneShare(shareId) {
  const answer = await disableShareRow(shareId);
  if (answer.error) {
    recordDiagnostic(AREA, "error", `Ending the share of a deleted item: ${answer.error}`);
    return;
  }
  forgetShareToken(shareId);
  sharedBoardIds.delete(shareId);
}

// One refresh at a time; a refresh asked for while one runs follows it once, with the newest state.
let running = null;
let again = false;

export function refreshSharedBoardSnapshots() {
  if (running) {
    again = true;
    return running;
  }
  running = (async () => {
    do {
      again = false;
      await refreshAll();
    } while (again);
  })().finally(() => {
    running = null;
  });
  return running;
}

async function refreshAll() {
  if (!isSignedIn() || !sharedBoardIds.size) return;
  for (const shareId of [...sharedBoardIds]) {
    const share = currentShare(shareId);
    if (!share) {
      // Only a workspace the cloud sync holds proves a board or card gone; before the first load
      // this device may simply not have it yet.
      if (cloud.ready) await disableGoneShare(shareId);
      continue;
    }
    const answer = await refreshShareRow(shareId, share.name, share.snapshot);
    if (answer.error) recordDiagnostic(AREA, "error", `Refreshing a shared snapshot: ${answer.error}`);
  }
}
