// Sharing as the shell meets it: "Share board" in the board menu, the reporter status link
// actions of the card editor, the card comment section, the snapshot refresh after every cloud save
// and load, and the live redraw of a viewer comment for the open card.
import { cloud } from "../cloud/cloud-state.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { commentSection, onSharedCommentInsert } from "./comment-section.js";
import { copyReporterStatusLink, hasReporterLink, revokeReporterStatusLink } from "./reporter-link.js";
import { openShareBoardDialog } from "./share-dialog.js";
import { loadSharedBoardIds, refreshSharedBoardSnapshots } from "./share-refresh.js";
import { sharedBoardIds } from "./share-state.js";

function refreshLogged() {
  return refreshSharedBoardSnapshots().catch((error) =>
    recordDiagnostic("Board sharing", "error", `Refreshing shared snapshots: ${error?.message || error}`),
  );
}

async function sessionApplied(applied) {
  if (!applied) {
    sharedBoardIds.clear();
    return;
  }
  await loadSharedBoardIds();
  // Another account may have been taken up meanwhile; its own call refreshes for it.
  if (cloud.user?.id === applied.user.id) await refreshLogged();
}

const workflowCard = ({ triage, suggestion }) => Boolean(triage || suggestion);

// The comment section works without a cloud project too (internal notes are part of the card).
export const commentsFeature = { id: "comments", cardEditorSections: [commentSection] };

export const sharingFeature = {
  id: "sharing",
  boardMenuEntries: [{ id: "share", label: "Share board", run: (boardId) => openShareBoardDialog(boardId) }],
  cardEditorActions: [
    {
      id: "copy-reporter-link",
      label: "Copy reporter status link",
      applies: (found) => found.signedIn && workflowCard(found),
      run: copyReporterStatusLink,
    },
    {
      id: "revoke-reporter-link",
      label: "Revoke reporter link",
      applies: (found) => found.signedIn && workflowCard(found) && hasReporterLink(found.board.id, found.card.id),
      run: revokeReporterStatusLink,
    },
  ],
  cloudSaved: refreshLogged,
  cloudLoaded: refreshLogged,
  cloudSessionChanged: sessionApplied,
  realtimeHandlers: [{ table: "board_share_comments", onInsert: onSharedCommentInsert }],
};
