// The card tile: one factory for every column of the board and the workflow canvases. A tile
// shows the cover, label, priority, title, the custom fields chosen for the card front and a
// meta row (due date, checklist, attachments, comments), and is wired for opening, the context
// menu, selection, dragging and the keyboard.
import { featureAction } from "../app/features.js";
import { labelColor } from "../core/constants.js";
import { cardTileCover, isCardOverdue, shownCustomFields } from "../model/card-front.js";
import { formatDate } from "../model/format.js";
import { boardById } from "../model/lookups.js";
import { session, state } from "../model/state.js";
import { openCardContextMenu } from "./context-menus.js";
import { byId, element } from "./dom.js";
import { openCard } from "./open-card.js";
import { focusTileBeside } from "./virtual-list.js";

// Cards picked in the workflow views' bulk selection mode.
export const bulkSelectedCardIds = new Set();

function coverButton(card, cover) {
  const openImageViewer = featureAction("tileActions", "openImageViewer");
  const image = element("img", {
    attrs: { src: cover.url, alt: cover.attachment.label || card.title, loading: "lazy", decoding: "async" },
  });
  const button = element(
    "button",
    {
      className: "card-cover",
      // Out of the tab order until there is an image viewer to open.
      attrs: { type: "button", "aria-label": "View cover image", tabindex: openImageViewer ? "0" : "-1" },
      on: {
        click: (event) => {
          event.stopPropagation();
          openImageViewer?.(cover.attachment);
        },
      },
    },
    [image],
  );
  // A broken image never stays on a tile; a private one first gets one new address.
  const refresh = featureAction("attachmentStorage", "refreshBrokenImage");
  const broken = () => button.remove();
  image.addEventListener("error", () =>
    refresh && cover.attachment.storagePath ? refresh(image, cover.attachment, broken) : broken(),
  );
  return button;
}

function metaRow(card) {
  const items = [];
  if (card.dueDate) {
    const overdue = isCardOverdue(card);
    items.push(
      element("span", {
        className: `meta-item meta-due${overdue ? " overdue" : ""}`,
        text: `◷ ${formatDate(card.dueDate)}`,
        attrs: { title: overdue ? "Overdue" : "Due date" },
      }),
    );
  }
  const checklist = Array.isArray(card.checklist) ? card.checklist : [];
  if (checklist.length) {
    const done = checklist.filter((item) => item?.done).length;
    items.push(
      element("span", {
        className: `meta-item meta-checklist${done === checklist.length ? " done" : ""}`,
        text: `☑ ${done}/${checklist.length}`,
        attrs: { title: "Checklist" },
      }),
    );
  }
  if (Array.isArray(card.attachments) && card.attachments.length) {
    items.push(
      element("span", {
        className: "meta-item",
        text: `↗ ${card.attachments.length}`,
        attrs: { title: "Attachments" },
      }),
    );
  }
  if (Array.isArray(card.comments) && card.comments.length) {
    items.push(
      element("span", { className: "meta-item", text: `◌ ${card.comments.length}`, attrs: { title: "Comments" } }),
    );
  }
  return items.length ? element("div", { className: "card-meta" }, items) : null;
}

function updateBulkSelection(tile, cardId, selected) {
  if (selected) bulkSelectedCardIds.add(cardId);
  else bulkSelectedCardIds.delete(cardId);
  tile.classList.toggle("selected", selected);
  const count = byId("bulkSelectionCount");
  if (count) count.textContent = String(bulkSelectedCardIds.size);
  for (const buttonId of ["applyBulkActionButton", "bulkMoveToBoardButton"]) {
    const button = byId(buttonId);
    if (button) button.disabled = bulkSelectedCardIds.size === 0;
  }
}

function selectionBox(card, tile) {
  const box = element("input", {
    className: "card-select",
    attrs: {
      type: "checkbox",
      "aria-label": `Select ${card.title}`,
      checked: bulkSelectedCardIds.has(card.id),
    },
    on: {
      click: (event) => event.stopPropagation(),
      change: (event) => updateBulkSelection(tile, card.id, event.target.checked),
    },
  });
  return box;
}

function wireDrag(tile, card, draggable, selectable) {
  tile.addEventListener("dragstart", (event) => {
    if (!draggable || selectable) {
      event.preventDefault();
      return;
    }
    session.draggedCard = card.id;
    tile.classList.add("dragging");
    event.dataTransfer.effectAllowed = "move";
    event.dataTransfer.setData("text/plain", card.id);
    event.stopPropagation();
  });
  tile.addEventListener("dragend", () => {
    tile.classList.remove("dragging");
    const finish = featureAction("tileActions", "finishCardDrag");
    if (finish) finish();
    else session.draggedCard = null;
  });
}

// The tab stop of the nearest column to the left (step -1) or right (step 1) that has tiles.
function neighbourColumnTile(tile, step) {
  const columns = [...document.querySelectorAll("#boardCanvas .list-column")];
  let index = columns.indexOf(tile.closest(".list-column"));
  if (index < 0) return null;
  for (index += step; index >= 0 && index < columns.length; index += step) {
    const stop = columns[index].querySelector('.task-card[tabindex="0"]');
    if (stop) return stop;
  }
  return null;
}

// Keyboard use of a column: Enter opens, the context-menu key opens the menu at the tile, the
// arrow keys walk to the neighbouring tile of the same list (mounting it in a long list) or to
// the neighbouring column, and a feature may claim keys first (moving the card by keyboard).
function onTileKeydown(event, tile, card, selectable) {
  if (event.target !== tile) return;
  if (featureAction("tileActions", "handleTileKey")?.(event, tile, card.id)) return;
  if (event.key === "Enter" || event.key === " ") {
    event.preventDefault();
    if (selectable) tile.querySelector(".card-select")?.click();
    else openCard(card.id);
  } else if (event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey)) {
    event.preventDefault();
    const rect = tile.getBoundingClientRect();
    openCardContextMenu({ clientX: rect.left + 24, clientY: rect.top + rect.height / 2, tile }, card.id);
  } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
    focusTileBeside(event, tile, card.id);
  } else if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
    const stop = neighbourColumnTile(tile, event.key === "ArrowRight" ? 1 : -1);
    if (stop) {
      event.preventDefault();
      stop.focus();
    }
  }
}

export function createCardElement(card, options = {}) {
  const draggable = options.draggable !== false;
  const selectable = Boolean(options.selectable);
  const selected = selectable && bulkSelectedCardIds.has(card.id);
  const classes = ["task-card"];
  if (options.promoted) classes.push("promoted-card");
  if (selectable) classes.push("selection-card");
  if (selected) classes.push("selected");
  if (card.label) classes.push("has-label");
  const tile = element("article", {
    className: classes.join(" "),
    // Out of the tab order: the list gives its one tab stop to its current tile.
    attrs: { title: card.title, tabindex: "-1", draggable: draggable ? "true" : "false" },
    dataset: { cardId: card.id },
  });
  if (card.label) tile.style.setProperty("--label-color", labelColor(card.label));

  if (selectable) tile.append(selectionBox(card, tile));
  const cover = cardTileCover(card, featureAction("attachmentStorage", "displayAddress") || undefined);
  if (cover) tile.append(coverButton(card, cover));

  const titleBlock = element("div", { className: "card-title-block" });
  if (card.label) titleBlock.append(element("span", { className: "card-label", attrs: { "aria-hidden": "true" } }));
  const titleLine = element("div", { className: "card-title-line" });
  if (card.priority) {
    titleLine.append(
      element("span", {
        className: `priority-badge priority-${card.priority}`,
        text: card.priority.toUpperCase(),
      }),
    );
  }
  titleLine.append(element("h3", { className: "card-title", userText: card.title }));
  titleBlock.append(titleLine);
  tile.append(titleBlock);

  // Looked up without normalising: a window of a long list draws dozens of tiles per frame.
  const fields = shownCustomFields(card, options.board || boardById(state.activeBoardId));
  if (fields.length) {
    tile.append(
      element(
        "dl",
        { className: "card-fields" },
        fields.map((field) =>
          element("div", { className: "card-field" }, [
            element("dt", { userText: field.name }),
            element("dd", { userText: field.value }),
          ]),
        ),
      ),
    );
  }
  const meta = metaRow(card);
  if (meta) tile.append(meta);

  tile.addEventListener("click", () => {
    if (selectable) tile.querySelector(".card-select")?.click();
    else openCard(card.id);
  });
  tile.addEventListener("contextmenu", (event) => {
    event.preventDefault();
    openCardContextMenu(event, card.id);
  });
  tile.addEventListener("keydown", (event) => onTileKeydown(event, tile, card, selectable));
  wireDrag(tile, card, draggable, selectable);
  return tile;
}
