// Moving a card without a pointer. On a focused tile, Ctrl+Enter or Ctrl+Space (Command on a
// Mac keyboard) picks the card up; the arrow keys then move a drop marker between positions
// and columns, Home and End jump to either end of the column, Enter or Space drops the card
// through the same gate as a pointer drop, and Escape puts it back. Each step is announced in a
// live region, so a screen-reader user hears where the card would go. Positions count the
// cards the column shows, as a pointer drop does.
import { findBoardContainer, findCard } from "../model/lookups.js";
import { requestedIndex } from "../model/moves.js";
import { requestCardMove } from "./card-moves.js";
import { closeOnBackdropClick, dialogHeader } from "./feature-dialogs.js";
import { byId, closeModal, element, openModal } from "./dom.js";
import { focusCardTile } from "./open-card.js";
import { collectionCards, revealCardAt } from "./virtual-list.js";

const MARK_CLASSES = ["drop-before", "drop-after", "drop-into", "keyboard-target", "lifted"];

// The card picked up: { cardId, title, fromContainerId, columnId, slot }; null when none.
let lift = null;

function isLiftKey(event) {
  return (event.ctrlKey || event.metaKey) && !event.altKey && (event.key === "Enter" || event.key === " ");
}

function announce(text) {
  let region = byId("moveAnnouncer");
  if (!region) {
    region = element("div", {
      className: "visually-hidden",
      attrs: { id: "moveAnnouncer", role: "status", "aria-live": "assertive", "aria-atomic": "true" },
    });
    document.body.append(region);
  }
  region.textContent = text;
}

/* ---------- the columns a card can go to ---------- */

function columnContainerId(column) {
  return column.dataset.listId || column.dataset.containerId || "";
}

function dropColumns() {
  return [...document.querySelectorAll("#boardCanvas .list-column")].filter(
    (column) => columnContainerId(column) && column.querySelector(".card-list"),
  );
}

function columnById(containerId) {
  return dropColumns().find((column) => columnContainerId(column) === containerId) || null;
}

// The cards a column shows, without the lifted one: the places a drop can go between.
function placesIn(column) {
  return (collectionCards(column.querySelector(".card-list")) || []).filter((card) => card.id !== lift.cardId);
}

function columnName(column) {
  return column.querySelector(".list-title")?.textContent || "";
}

function positionText() {
  const column = columnById(lift.columnId);
  const count = placesIn(column).length + 1;
  return `Position ${lift.slot + 1} of ${count} in ${columnName(column)}`;
}

/* ---------- the drop marker ---------- */

function clearMarks() {
  for (const name of MARK_CLASSES) {
    for (const node of document.querySelectorAll(`.${name}`)) node.classList.remove(name);
  }
}

function tileOf(cardId) {
  return document.querySelector(`#boardCanvas .task-card[data-card-id="${CSS.escape(cardId)}"]`);
}

// The marker sits above the card the lifted one would go before, below the last card for the
// end, or in the empty list; the list scrolls to it.
function showMarker() {
  clearMarks();
  const column = columnById(lift.columnId);
  if (!column) return;
  column.classList.add("keyboard-target");
  tileOf(lift.cardId)?.classList.add("lifted");
  const list = column.querySelector(".card-list");
  const shown = collectionCards(list) || [];
  const places = placesIn(column);
  const neighbour = places[Math.min(lift.slot, places.length - 1)];
  if (!neighbour) {
    list.classList.add("drop-into");
    return;
  }
  const tile = revealCardAt(list, shown.indexOf(neighbour));
  tile?.classList.add(lift.slot < places.length ? "drop-before" : "drop-after");
  tile?.scrollIntoView({ block: "nearest" });
}

/* ---------- lift, move, drop, cancel ---------- */

function startLift(cardId) {
  const found = findCard(cardId);
  const tile = tileOf(cardId);
  const column = tile?.closest(".list-column");
  if (!found || !column || !columnContainerId(column)) return false;
  const shown = collectionCards(column.querySelector(".card-list")) || [];
  lift = {
    cardId,
    title: found.card.title,
    fromContainerId: found.list.id,
    columnId: columnContainerId(column),
    slot: Math.max(
      0,
      shown.findIndex((card) => card.id === cardId),
    ),
  };
  document.addEventListener("keydown", onLiftedKeydown, true);
  document.addEventListener("pointerdown", cancelLift, true);
  showMarker();
  announce(
    `Picked up ${lift.title}. ${positionText()}. Use the arrow keys to move it, Enter to drop it, Escape to cancel.`,
  );
  return true;
}

function endLift() {
  document.removeEventListener("keydown", onLiftedKeydown, true);
  document.removeEventListener("pointerdown", cancelLift, true);
  clearMarks();
  const ended = lift;
  lift = null;
  return ended;
}

function cancelLift() {
  if (!lift) return;
  const text = `Move cancelled. ${lift.title} stays where it was.`;
  const { cardId } = endLift();
  announce(text);
  tileOf(cardId)?.focus();
}

function moveMarker(key) {
  const columns = dropColumns();
  let index = columns.findIndex((column) => columnContainerId(column) === lift.columnId);
  if (index < 0) return;
  if (key === "ArrowLeft" || key === "ArrowRight") {
    index += key === "ArrowRight" ? 1 : -1;
    if (index < 0 || index >= columns.length) return;
    lift.columnId = columnContainerId(columns[index]);
  }
  const last = placesIn(columns[index]).length;
  if (key === "ArrowUp") lift.slot -= 1;
  else if (key === "ArrowDown") lift.slot += 1;
  else if (key === "Home") lift.slot = 0;
  else if (key === "End") lift.slot = last;
  lift.slot = Math.max(0, Math.min(lift.slot, last));
  showMarker();
  announce(positionText());
}

function drop() {
  const where = positionText();
  const column = columnById(lift.columnId);
  const before = column ? placesIn(column)[lift.slot]?.id || null : null;
  const { cardId, title, columnId } = endLift();
  const source = findCard(cardId);
  const target = source ? findBoardContainer(source.board, columnId) : null;
  if (!source || !target) {
    announce("That card or list is no longer available.");
    return;
  }
  const outcome = requestCardMove(source, target.container, requestedIndex(target.container, before));
  if (outcome === "asked") {
    announce(`Choose a changelog category to finish moving ${title}.`);
    return;
  }
  announce(`Dropped ${title}. ${where}.`);
  focusCardTile(cardId);
}

const MOVE_KEYS = ["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End"];

// While a card is lifted every key goes here first, wherever the focus is.
function onLiftedKeydown(event) {
  if (!lift) return;
  if (MOVE_KEYS.includes(event.key)) {
    event.preventDefault();
    event.stopPropagation();
    moveMarker(event.key);
  } else if (event.key === "Enter" || event.key === " ") {
    event.preventDefault();
    event.stopPropagation();
    drop();
  } else if (event.key === "Escape") {
    event.preventDefault();
    event.stopPropagation();
    cancelLift();
  } else if (event.key === "Tab") {
    cancelLift();
  }
}

// Claims the lift keys on a tile; true when it took the key.
function handleTileKey(event, tile, cardId) {
  if (lift || !isLiftKey(event) || tile.classList.contains("selection-card")) return false;
  event.preventDefault();
  return startLift(cardId);
}

/* ---------- the keyboard help ---------- */

const SHORTCUTS = [
  ["Tab", "Reach the next column's cards; each column is one stop"],
  ["↑ ↓", "Previous or next card in the column"],
  ["← →", "The card in the neighbouring column"],
  ["Enter or Space", "Open the card"],
  ["Shift+F10 or the menu key", "Card actions"],
  ["Ctrl+Enter or Ctrl+Space", "Pick up the card to move it (Command on a Mac)"],
  ["↑ ↓ while moving", "Move it up or down the column"],
  ["← → while moving", "Move it to the neighbouring column"],
  ["Home or End while moving", "Move it to the top or the bottom"],
  ["Enter or Space while moving", "Drop it there"],
  ["Escape while moving", "Put it back"],
  ["Ctrl+Z outside a text field", "Undo the last move, delete or bulk change (Command on a Mac)"],
  ["Ctrl+Shift+Z or Ctrl+Y", "Redo what was undone"],
  ["Ctrl+K", "Command palette"],
];

let helpDialog = null;

function buildHelpDialog() {
  const close = () => closeModal(helpDialog);
  helpDialog = element("dialog", {
    className: "modal keyboard-help",
    attrs: { id: "keyboardHelpDialog", "aria-labelledby": "keyboardHelpTitle" },
  });
  helpDialog.append(
    element("div", { className: "modal-form" }, [
      dialogHeader({ titleId: "keyboardHelpTitle", title: "Keyboard shortcuts", onClose: close }),
      element(
        "dl",
        { className: "shortcut-list" },
        SHORTCUTS.flatMap(([keys, meaning]) => [element("dt", { text: keys }), element("dd", { text: meaning })]),
      ),
      element("div", { className: "modal-actions" }, [
        element("button", {
          className: "button primary",
          text: "Done",
          attrs: { id: "keyboardHelpDone", type: "button" },
          on: { click: close },
        }),
      ]),
    ]),
  );
  document.body.append(helpDialog);
  closeOnBackdropClick(helpDialog, close);
}

export function openKeyboardHelp() {
  if (!helpDialog) buildHelpDialog();
  openModal(helpDialog, { focus: () => byId("keyboardHelpDone"), fallback: () => byId("searchInput") });
}

export const keyboardMovesFeature = {
  id: "keyboard-moves",
  tileActions: { handleTileKey },
  paletteEntries: [
    {
      title: "Keyboard shortcuts",
      detail: "Move cards and walk the board without a pointer",
      icon: "⌨",
      run: openKeyboardHelp,
    },
  ],
};
