// The "Share board" dialog: the owner chooses read-only or read-and-comment access, creates the
// link (or updates what it shows, or, on a device without the token, creates a fresh one, which
// ends the old link), copies it and revokes it. The cloud row holds only the token's hash.
import { commit, tell } from "../app/commit.js";
import { isSignedIn } from "../cloud/cloud-state.js";
import { activeBoard, boardById } from "../model/lookups.js";
import { session } from "../model/state.js";
import { showAuthDialog } from "../ui/auth-dialog.js";
import { byId, closeModal, element, openModal } from "../ui/dom.js";
import { closeOnBackdropClick, dialogHeader } from "../ui/feature-dialogs.js";
import { requestConfirmation } from "../ui/messages.js";
import { hidePopovers } from "../ui/popovers.js";
import { disableShareRow, readShareRow, upsertShareRow } from "./share-rows.js";
import { captureShareFilter, sharedBoardSnapshot } from "./share-snapshot.js";
import { forgetShareToken, shareLink, sharedBoardIds, storeShareToken, storedShareToken } from "./share-state.js";
import { randomShareToken, sha256Hex } from "./share-tokens.js";
import { broadcastSharedViewerEvent } from "./viewer-broadcast.js";

const STATUS_ACTIVE = "This link is active. Update it to capture the filters currently applied to the host board.";
const STATUS_NO_TOKEN = "This board is shared. Create a fresh link on this device to copy it.";
const STATUS_NEW = "The link will include Board, Bug Triage, and Suggestions using the filters currently applied.";

// The board the open dialog is about.
let dialogBoardId = "";

let built = false;

// The page holds the dialog's frame; its contents are built on first use.
function dialog() {
  const node = byId("shareBoardDialog");
  if (!built) {
    built = true;
    buildDialog(node);
  }
  return node;
}

function closeShareDialog() {
  closeModal(dialog());
}

function buildDialog(node) {
  node.setAttribute("aria-labelledby", "shareBoardTitle");
  node.setAttribute("aria-describedby", "shareStatus");
  closeOnBackdropClick(node, closeShareDialog);
  node.replaceChildren(
    element("div", { className: "modal-form" }, [
      dialogHeader({
        titleId: "shareBoardTitle",
        title: "Share board",
        closeId: "shareClose",
        onClose: closeShareDialog,
      }),
      element("label", { className: "field" }, [
        element("span", { text: "Viewer access" }),
        element("select", { attrs: { id: "shareModeInput" } }, [
          element("option", { text: "Read only", attrs: { value: "read" } }),
          element("option", { text: "Read and comment", attrs: { value: "comment" } }),
        ]),
      ]),
      element("p", { className: "hint", attrs: { id: "shareStatus", role: "status" } }),
      element("div", { className: "field-row share-link-box", attrs: { id: "shareLinkBox", hidden: true } }, [
        element("label", { className: "field grow" }, [
          element("span", { text: "Share link" }),
          element("input", { attrs: { id: "shareLinkInput", type: "text", readonly: true } }),
        ]),
        element("button", {
          className: "button",
          text: "Copy link",
          attrs: { id: "shareCopyButton", type: "button" },
          on: { click: copyShareLink },
        }),
      ]),
      element("div", { className: "modal-actions" }, [
        element("button", {
          className: "button danger",
          text: "Revoke link",
          attrs: { id: "shareRevokeButton", type: "button", hidden: true },
          on: { click: revokeBoardShare },
        }),
        element("button", {
          className: "button primary",
          text: "Create link",
          attrs: { id: "shareCreateButton", type: "button" },
          on: { click: createBoardShare },
        }),
      ]),
    ]),
  );
}

// active: the cloud row is enabled; token: the one this device keeps ("" for none).
function showShareState({ active, token, status }) {
  byId("shareStatus").textContent = status || (active ? (token ? STATUS_ACTIVE : STATUS_NO_TOKEN) : STATUS_NEW);
  const linkShown = active && Boolean(token);
  byId("shareLinkBox").hidden = !linkShown;
  byId("shareLinkInput").value = linkShown ? shareLink(token) : "";
  byId("shareRevokeButton").hidden = !active;
  byId("shareCreateButton").textContent = active ? (token ? "Update shared view" : "Create fresh link") : "Create link";
}

export async function openShareBoardDialog(boardId = activeBoard()?.id) {
  hidePopovers();
  if (!isSignedIn()) {
    showAuthDialog();
    return;
  }
  const board = boardById(boardId) || activeBoard();
  if (!board) return;
  const answer = await readShareRow(board.id);
  if (answer.error) {
    tell(`Sharing setup is unavailable: ${answer.error}`, { error: true });
    return;
  }
  dialogBoardId = board.id;
  const node = dialog();
  const active = answer.row?.enabled === true;
  byId("shareModeInput").value = answer.row?.mode === "comment" ? "comment" : "read";
  showShareState({ active, token: storedShareToken(board.id) });
  openModal(node, { focus: () => byId("shareModeInput") });
}

function sharedStatus(filter) {
  const extra = filter.text || filter.label || filter.priority ? " with additional filters" : "";
  return `${filter.releaseLabel}${extra} is shared across Board, Bug Triage, and Suggestions.`;
}

export async function createBoardShare() {
  const board = boardById(dialogBoardId);
  if (!board || !isSignedIn()) return;
  const button = byId("shareCreateButton");
  button.disabled = true;
  const hadToken = storedShareToken(board.id);
  const token = hadToken || randomShareToken();
  const mode = byId("shareModeInput").value === "comment" ? "comment" : "read";
  const filter = captureShareFilter(board, session.releaseViewId, session.filters);
  const written = await upsertShareRow({
    shareId: board.id,
    boardName: board.name,
    mode,
    tokenHash: await sha256Hex(token),
    snapshot: sharedBoardSnapshot(board, filter),
  });
  button.disabled = false;
  // Disabling the focused button sent the focus to the page; it comes back to the button.
  if (!dialog().contains(document.activeElement)) button.focus();
  if (written.error) {
    tell(`Could not create share link: ${written.error}`, { error: true });
    return;
  }
  storeShareToken(board.id, token);
  sharedBoardIds.add(board.id);
  showShareState({ active: true, token, status: sharedStatus(filter) });
  commit({
    change: () => {
      const current = boardById(board.id);
      if (!current) return false;
      current.shareFilter = filter;
    },
    save: { revisionChanges: ["Updated shared board scope"] },
    render: false,
    message: hadToken ? "Shared view updated" : "Share link created",
  });
}

export async function revokeBoardShare() {
  const boardId = dialogBoardId;
  const confirmed = await requestConfirmation({
    title: "Revoke this share link?",
    warning: "Anyone using the current link will immediately lose access.",
    note: "You can create another link later.",
    confirmLabel: "Revoke link",
  });
  if (!confirmed) return;
  const token = storedShareToken(boardId);
  const fallbackHash = token ? await sha256Hex(token) : "";
  const answer = await disableShareRow(boardId);
  if (answer.error) {
    tell(`Could not revoke link: ${answer.error}`, { error: true });
    return;
  }
  // A broadcast that fails is no loss: viewers find the share gone at their next poll.
  await broadcastSharedViewerEvent(answer.tokenHash || fallbackHash, "revoked");
  forgetShareToken(boardId);
  sharedBoardIds.delete(boardId);
  closeShareDialog();
  tell("Share link revoked");
}

export async function copyShareLink() {
  const link = byId("shareLinkInput").value;
  if (!link) return;
  try {
    await navigator.clipboard.writeText(link);
    tell("Share link copied");
  } catch (error) {
    tell(`Could not copy the link: ${error?.message || error}`, { error: true });
  }
}
