// The board lifecycle as the user meets it: the create and details dialogs, switching,
// duplicating and deleting boards, and the board menu's entries for them. Each change goes
// through the commit path; a change of the active board resets the release filter.
import { commit, tell } from "../app/commit.js";
import { featureAction } from "../app/features.js";
import { collectAttachmentStoragePaths } from "../core/cards.js";
import { BOARD_STARTERS } from "../core/constants.js";
import {
  activateBoard,
  createBoardFromStarterData,
  duplicateBoardData,
  removeBoardData,
  starterHint,
} from "../model/boards.js";
import { normalizeModUrl } from "../model/format.js";
import { activeBoard, boardById } from "../model/lookups.js";
import { session, state } from "../model/state.js";
import { deleteBoardRevisionRows } from "../storage/revision-store.js";
import { markBoardRevisionsDeleted } from "../cloud/revision-sync.js";
import { isSignedIn } from "../cloud/cloud-state.js";
import { byId, element, isComposing, nextFrame, openModal, closeModal } from "./dom.js";
import { requestConfirmation } from "./messages.js";
import { hidePopovers } from "./popovers.js";

const INVALID_ADDRESS = "Enter a valid http or https web address.";

function selectedStarter() {
  return byId("boardStarterChoices").querySelector("input:checked")?.value || "blank";
}

export function createBoard() {
  hidePopovers();
  byId("createBoardName").value = "";
  const blank = byId("boardStarterChoices").querySelector('input[value="blank"]');
  if (blank) blank.checked = true;
  byId("boardStarterHint").textContent = starterHint("blank");
  openModal(byId("createBoardDialog"));
  nextFrame(() => byId("createBoardName").focus());
}

// The views keep their release filter per board, so it starts over on every other board.
function boardShown(previousBoardId) {
  if (state.activeBoardId !== previousBoardId) session.releaseViewId = null;
}

export function createBoardFromStarter(name, starter) {
  commit({
    change: () => {
      createBoardFromStarterData(name, starter);
      session.releaseViewId = null;
      session.activeView = "board";
    },
    message: starter === "blank" ? "Blank board created" : "Board layout created",
  });
}

function submitCreateBoard(event) {
  event.preventDefault();
  const name = byId("createBoardName").value.trim();
  if (!name) {
    byId("createBoardName").focus();
    return;
  }
  const starter = selectedStarter();
  closeModal(byId("createBoardDialog"));
  createBoardFromStarter(name, starter);
}

function setAddressError(message) {
  const error = byId("boardDetailsUrlError");
  error.textContent = message;
  error.hidden = !message;
  byId("boardDetailsUrl").setAttribute("aria-invalid", message ? "true" : "false");
}

export function editBoardDetails() {
  const board = activeBoard();
  if (!board) return;
  hidePopovers();
  byId("boardDetailsName").value = board.name || "";
  byId("boardDetailsLinkText").value = board.modLinkText || "";
  byId("boardDetailsUrl").value = board.modUrl || "";
  setAddressError("");
  openModal(byId("boardDetailsDialog"));
  nextFrame(() => byId("boardDetailsName").focus());
}

function submitBoardDetails(event) {
  event.preventDefault();
  const board = activeBoard();
  if (!board) return;
  const name = byId("boardDetailsName").value.trim();
  if (!name) {
    byId("boardDetailsName").focus();
    return;
  }
  const entered = byId("boardDetailsUrl").value;
  const address = normalizeModUrl(entered);
  if (address === null) {
    setAddressError(INVALID_ADDRESS);
    byId("boardDetailsUrl").focus();
    return;
  }
  const linkText = byId("boardDetailsLinkText").value.trim();
  closeModal(byId("boardDetailsDialog"));
  commit({
    change: () => {
      board.name = name;
      board.modUrl = address || "";
      board.modLinkText = address ? linkText || name : "";
    },
    message: address ? "Board and mod details saved" : "Board details saved",
  });
}

export function switchBoard(boardId) {
  hidePopovers();
  const previous = state.activeBoardId;
  commit({
    change: () => {
      activateBoard(boardId);
      boardShown(previous);
    },
  });
}

export function duplicateBoard(boardId) {
  const source = boardById(boardId);
  if (!source) return;
  hidePopovers();
  const previous = state.activeBoardId;
  commit({
    change: () => {
      duplicateBoardData(source);
      boardShown(previous);
    },
    message: "Board duplicated",
  });
}

export async function deleteBoard(boardId) {
  const board = boardById(boardId);
  if (!board) return;
  hidePopovers();
  const confirmed = await requestConfirmation({
    title: "Delete this board?",
    warning: `“${board.name}” and everything in it will be permanently deleted.`,
    note: "Cards, workflow data, releases and revision history will be removed. This cannot be undone.",
    confirmLabel: "Delete board",
  });
  if (!confirmed) return;
  hidePopovers();
  // The board's archived cards go first: a board whose rows stayed could never list them again.
  const deleteBoardArchive = featureAction("cardArchive", "deleteBoardArchive");
  if (deleteBoardArchive && isSignedIn()) {
    const cleared = await deleteBoardArchive(board.id);
    if (cleared?.error) {
      tell(`Board delete failed: ${cleared.error}`, { error: true });
      return;
    }
  }
  const previous = state.activeBoardId;
  // The board's private images (its revisions' included) go once the cloud holds the
  // workspace without the board.
  const storagePaths = [...collectAttachmentStoragePaths(board)];
  const deleted = commit({
    change: () => {
      if (!removeBoardData(board.id)) return false;
      boardShown(previous);
      return true;
    },
    message: "Board deleted",
    afterSave: () => featureAction("attachmentStorage", "removeBoardImages")?.(storagePaths),
  });
  // The board's stored history goes with it; nothing could ever show it again.
  if (deleted) {
    deleteBoardRevisionRows(board.id);
    markBoardRevisionsDeleted(board.id);
  }
}

function renderStarterChoices() {
  const container = byId("boardStarterChoices");
  container.replaceChildren(
    ...BOARD_STARTERS.map((starter) =>
      element("label", { className: "choice" }, [
        element("input", {
          attrs: { type: "radio", name: "starter", value: starter.key, checked: starter.key === "blank" },
        }),
        element("span", { className: "choice-caption", text: starter.caption }),
        element("span", {
          className: "choice-detail",
          text: starter.lists.length ? starter.lists.join(" · ") : "Start from nothing",
        }),
      ]),
    ),
  );
}

export function wireBoardLifecycle() {
  renderStarterChoices();
  byId("createBoardForm").addEventListener("submit", submitCreateBoard);
  byId("boardStarterChoices").addEventListener("change", () => {
    byId("boardStarterHint").textContent = starterHint(selectedStarter());
  });
  byId("boardDetailsForm").addEventListener("submit", submitBoardDetails);
  byId("boardDetailsForm").addEventListener("keydown", (event) => {
    if (event.key === "Enter" && isComposing(event)) event.preventDefault();
  });
  byId("boardDetailsUrl").addEventListener("input", () => setAddressError(""));
  byId("editModLinkButton").addEventListener("click", editBoardDetails);
  byId("createBoardButton").addEventListener("click", createBoard);
  for (const dialogId of ["createBoardDialog", "boardDetailsDialog"]) {
    byId(dialogId)
      .querySelectorAll("[data-close-dialog]")
      .forEach((button) => button.addEventListener("click", () => closeModal(byId(dialogId))));
  }
}

// Editing works on the visible board, so the menu's board becomes the active one first.
function editDetailsOf(boardId) {
  if (boardId !== state.activeBoardId) switchBoard(boardId);
  editBoardDetails();
}

export const boardLifecycleFeature = {
  id: "board-lifecycle",
  boardMenuEntries: [
    { id: "edit", label: "Edit board details", run: editDetailsOf },
    { id: "duplicate", label: "Duplicate board", run: duplicateBoard },
    { id: "delete", label: "Delete board", danger: true, run: deleteBoard },
  ],
  paletteActions: [
    { id: "new-board", title: "New board", detail: "Start a blank board or a layout", icon: "⊞", run: createBoard },
  ],
};
