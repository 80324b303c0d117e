// Card moves as the user meets them: dragging tiles onto columns, the one gate every move goes
// through (which asks for the changelog category before unclassified work is finished), the move
// with its undo point, activity, settled duplicates, automations and stage sync, and the reorder
// of main lists by dragging their columns.
import { commit, tell } from "../app/commit.js";
import { featureHooks } from "../app/features.js";
import { CHANGE_TYPE_CAPTIONS, VALID_CHANGE_TYPES } from "../core/constants.js";
import { activeBoard, findBoardContainer, findCard } from "../model/lookups.js";
import {
  applyMoveCategory,
  chosenChangeType,
  dropBeforeIndex,
  moveCardData,
  moveListData,
  needsChangelogCategory,
  NOISE_STAGE_ID,
  requestedIndex,
} from "../model/moves.js";
import { session } from "../model/state.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { closeOnBackdropClick, dialogHeader } from "./feature-dialogs.js";
import { byId, closeModal, element, openModal } from "./dom.js";
import { messageNotingFilterExit } from "./filters.js";
import { focusCardTile } from "./open-card.js";
import { cardAfterWindow, refreshAllVirtualWindows } from "./virtual-list.js";

const LIST_DRAG_TYPE = "application/x-list";

// The move waiting for the changelog-category answer: { cardId, containerId, index }.
let pendingCompletedMove = null;

/* ---------- stage sync ---------- */

// Tells the Discord bridge a card's new triage stage. Its failures are its own to report; they
// never undo the local move.
export function syncCardStage(card, boardId, stageId) {
  for (const sync of featureHooks("stageSync")) {
    try {
      sync(card, boardId, stageId);
    } catch (error) {
      recordDiagnostic("Discord", "error", `Stage sync could not start: ${error?.message || error}`);
    }
  }
}

/* ---------- the move ---------- */

function containerType(found) {
  if (found.triage) return "triage";
  if (found.suggestion) return "suggestion";
  return "list";
}

// source: a findCard() result; target: a container of the same board. `changeType`, when
// given, is the category chosen in the prompt and is set inside the same undo step.
export function moveCardToList(source, target, index, changeType = null) {
  const { board, card } = source;
  const fromTriage = containerType(source) === "triage";
  let moved = null;
  commit({
    undo: { board, label: `Move ${card.title}` },
    change: () => {
      if (changeType) applyMoveCategory(card, changeType, target.name);
      moved = moveCardData(board, card.id, target.id, index);
      return Boolean(moved);
    },
    automation: { card, trigger: "card_moved", value: target.id },
    message: messageNotingFilterExit(card, board, "Card moved"),
  });
  if (!moved) return false;
  if (fromTriage && moved.to.type === "triage" && moved.from.container !== moved.to.container) {
    syncCardStage(card, board.id, target.id);
  }
  for (const settled of moved.settled) syncCardStage(settled, board.id, NOISE_STAGE_ID);
  return true;
}

// The one gate of every move: unclassified work moving into finished work asks first.
export function requestCardMove(source, target, index) {
  if (needsChangelogCategory(source.board, source.card, source.list, target)) {
    pendingCompletedMove = { cardId: source.card.id, containerId: target.id, index: Math.max(0, index) };
    openCompletedCategoryDialog(source.card.id, target);
    return "asked";
  }
  return moveCardToList(source, target, index) ? "moved" : "unchanged";
}

/* ---------- the changelog-category prompt ---------- */

let promptWired = false;

export function closeCompletedCategoryDialog() {
  pendingCompletedMove = null;
  closeModal(byId("completedCategoryDialog"));
}

function confirmCompletedMove() {
  const pending = pendingCompletedMove;
  pendingCompletedMove = null;
  const changeType = chosenChangeType(byId("completedCategorySelect").value);
  closeModal(byId("completedCategoryDialog"));
  if (!pending) return;
  const source = findCard(pending.cardId);
  const target = source ? findBoardContainer(source.board, pending.containerId) : null;
  if (!source || !target) {
    tell("That card or list is no longer available", { error: true });
    return;
  }
  moveCardToList(source, target.container, pending.index, changeType);
  focusCardTile(pending.cardId);
}

function wirePrompt(dialog) {
  promptWired = true;
  dialog.setAttribute("aria-labelledby", "completedCategoryTitle");
  dialog.setAttribute("aria-describedby", "completedCategoryText");
  dialog.replaceChildren(
    element("form", { className: "modal-form", attrs: { id: "completedCategoryForm", novalidate: true } }, [
      dialogHeader({
        titleId: "completedCategoryTitle",
        title: "",
        closeId: "completedCategoryClose",
        onClose: closeCompletedCategoryDialog,
      }),
      element("p", {
        className: "confirm-intro",
        text: "Choose whether this finished work should appear in the changelog.",
        attrs: { id: "completedCategoryText" },
      }),
      element("label", { className: "field" }, [
        element("span", { text: "Changelog category" }),
        element(
          "select",
          { attrs: { id: "completedCategorySelect" } },
          VALID_CHANGE_TYPES.map((type) =>
            element("option", { text: CHANGE_TYPE_CAPTIONS[type], attrs: { value: type } }),
          ),
        ),
      ]),
      element("div", { className: "modal-actions" }, [
        element("button", {
          className: "button",
          text: "Cancel move",
          attrs: { id: "completedCategoryCancel", type: "button" },
          on: { click: closeCompletedCategoryDialog },
        }),
        element("button", {
          className: "button primary",
          attrs: { id: "completedCategoryConfirm", type: "submit" },
        }),
      ]),
    ]),
  );
  byId("completedCategoryForm").addEventListener("submit", (event) => {
    event.preventDefault();
    confirmCompletedMove();
  });
  // Escape, or any other way the dialog closes without confirming, drops the pending move.
  dialog.addEventListener("close", () => {
    pendingCompletedMove = null;
  });
  closeOnBackdropClick(dialog, closeCompletedCategoryDialog);
}

function openCompletedCategoryDialog(cardId, target) {
  const dialog = byId("completedCategoryDialog");
  if (!promptWired) wirePrompt(dialog);
  byId("completedCategoryTitle").textContent = `Move to ${target.name}`;
  byId("completedCategoryConfirm").textContent = `Move to ${target.name}`;
  byId("completedCategorySelect").value = "ignore";
  openModal(dialog, {
    focus: () => byId("completedCategorySelect"),
    fallback: () => document.querySelector(`.task-card[data-card-id="${CSS.escape(cardId)}"]`),
  });
}

/* ---------- dragging cards ---------- */

export function finishCardDrag() {
  session.draggedCard = null;
  for (const tile of document.querySelectorAll(".task-card.dragging")) tile.classList.remove("dragging");
  for (const column of document.querySelectorAll(".drag-over")) column.classList.remove("drag-over");
  refreshAllVirtualWindows();
}

// The tile before which a card dropped at `pointerY` goes, among the tiles in the list except
// the dragged one; null for the end.
export function getDragAfterElement(cardList, pointerY) {
  const tiles = [...cardList.querySelectorAll(".task-card")].filter(
    (tile) => tile.dataset.cardId !== session.draggedCard,
  );
  const boxes = tiles.map((tile) => {
    const rect = tile.getBoundingClientRect();
    return { top: rect.top, height: rect.height };
  });
  const index = dropBeforeIndex(boxes, pointerY);
  return index < 0 ? null : tiles[index];
}

export function setupCardDrop(column, container) {
  const containerId = container.id;
  column.addEventListener("dragover", (event) => {
    if (!session.draggedCard) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "move";
    column.classList.add("drag-over");
  });
  column.addEventListener("dragleave", (event) => {
    if (!column.contains(event.relatedTarget)) column.classList.remove("drag-over");
  });
  column.addEventListener("drop", (event) => {
    // Without a card drag this is a list drop, for the list handler.
    if (!session.draggedCard) return;
    event.preventDefault();
    event.stopPropagation();
    const source = findCard(session.draggedCard);
    const cardList = column.querySelector(".card-list");
    const before = cardList
      ? (getDragAfterElement(cardList, event.clientY)?.dataset.cardId ?? cardAfterWindow(cardList))
      : null;
    finishCardDrag();
    if (!source) return;
    const target = findBoardContainer(source.board, containerId);
    if (!target) return;
    requestCardMove(source, target.container, requestedIndex(target.container, before));
  });
}

/* ---------- dragging lists ---------- */

export function setupListDrag(column, list) {
  column.addEventListener("dragstart", (event) => {
    if (session.draggedCard || event.target !== column) return;
    event.dataTransfer.effectAllowed = "move";
    event.dataTransfer.setData(LIST_DRAG_TYPE, list.id);
    column.classList.add("list-dragging");
  });
  column.addEventListener("dragend", () => column.classList.remove("list-dragging"));
  column.addEventListener("dragover", (event) => {
    if (!event.dataTransfer.types.includes(LIST_DRAG_TYPE)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "move";
  });
  column.addEventListener("drop", (event) => {
    const listId = event.dataTransfer.getData(LIST_DRAG_TYPE);
    if (!listId) return;
    event.preventDefault();
    const board = activeBoard();
    if (!board) return;
    commit({ change: () => moveListData(board, listId, list.id) });
  });
}

export const cardMovesFeature = {
  id: "card-moves",
  tileActions: { finishCardDrag },
  dragAndDrop: { setupCardDrop, setupListDrag },
};
