// Reporter status links: one triage or suggestion card shared with the person who reported it,
// always open to comments. Copying makes or refreshes the link; revoking ends it and forgets the
// token, so the next copy issues a new one.
import { tell } from "../app/commit.js";
import { isSignedIn } from "../cloud/cloud-state.js";
import { activeBoard } from "../model/lookups.js";
import { requestConfirmation } from "../ui/messages.js";
import { disableShareRow, upsertShareRow } from "./share-rows.js";
import { reporterStatusSnapshot } from "./share-snapshot.js";
import { forgetShareToken, shareLink, sharedBoardIds, storeShareToken, storedShareToken } from "./share-state.js";
import { randomShareToken, reporterShareId, sha256Hex } from "./share-tokens.js";
import { broadcastSharedViewerEvent } from "./viewer-broadcast.js";

export async function copyReporterStatusLink(cardId) {
  const board = activeBoard();
  const snapshot = board ? reporterStatusSnapshot(board, cardId) : null;
  if (!snapshot || !isSignedIn()) {
    tell("Sign in to create a reporter link", { error: true });
    return;
  }
  const shareId = reporterShareId(board.id, cardId);
  const hadToken = storedShareToken(shareId);
  const token = hadToken || randomShareToken();
  const written = await upsertShareRow({
    shareId,
    boardName: snapshot.name,
    mode: "comment",
    tokenHash: await sha256Hex(token),
    snapshot,
  });
  if (written.error) {
    tell(`Could not create reporter link: ${written.error}`, { error: true });
    return;
  }
  storeShareToken(shareId, token);
  sharedBoardIds.add(shareId);
  try {
    await navigator.clipboard.writeText(shareLink(token));
  } catch (error) {
    tell(`Could not copy the link: ${error?.message || error}`, { error: true });
    return;
  }
  tell(hadToken ? "Reporter status link refreshed and copied" : "Reporter status link copied");
}

// Offered while this owner has the card's link enabled.
export function hasReporterLink(boardId, cardId) {
  return sharedBoardIds.has(reporterShareId(boardId, cardId));
}

export async function revokeReporterStatusLink(cardId) {
  const board = activeBoard();
  if (!board || !isSignedIn()) return;
  const shareId = reporterShareId(board.id, cardId);
  const confirmed = await requestConfirmation({
    title: "Revoke this reporter link?",
    warning: "The reporter will immediately lose access to this card's status.",
    note: "Copying the reporter status link again creates a new link.",
    confirmLabel: "Revoke link",
  });
  if (!confirmed) return;
  const token = storedShareToken(shareId);
  const fallbackHash = token ? await sha256Hex(token) : "";
  const answer = await disableShareRow(shareId);
  if (answer.error) {
    tell(`Could not revoke link: ${answer.error}`, { error: true });
    return;
  }
  await broadcastSharedViewerEvent(answer.tokenHash || fallbackHash, "revoked");
  forgetShareToken(shareId);
  sharedBoardIds.delete(shareId);
  tell("Reporter link revoked");
}
