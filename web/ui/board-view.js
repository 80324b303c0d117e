// The main board: a horizontally scrolling canvas of columns. Workflow stages the user chose to
// show on the main board come first, then the board's own lists, then the add-list tile. Column
// counts are counts of visible cards; scroll positions survive the rebuild of every render.
import { featureAction } from "../app/features.js";
import { cardsByContainer } from "../model/derived-cache.js";
import { countText } from "../model/format.js";
import { createCardElement } from "./card-tile.js";
import { byId, element } from "./dom.js";
import { announceFilterResult, filterResult } from "./filters.js";
import { hiddenCardsNotice } from "./hidden-cards-notice.js";
import { listMenuControl } from "./list-menus.js";
import { quickAddControl } from "./quick-add.js";
import { mountCardCollection, refreshVirtualWindow } from "./virtual-list.js";

export function captureBoardScrollState() {
  const canvas = byId("mainContent").querySelector(".board-canvas");
  if (!canvas) return null;
  const columns = {};
  for (const column of canvas.querySelectorAll(".list-column[data-scroll-key]")) {
    const list = column.querySelector(".card-list");
    if (list) columns[column.dataset.scrollKey] = { top: list.scrollTop, left: list.scrollLeft };
  }
  const focused = document.activeElement;
  const focusedCardId = canvas.contains(focused) ? focused.dataset.cardId || null : null;
  return { left: canvas.scrollLeft, columns, focusedCardId };
}

export function restoreBoardScrollState(captured) {
  if (!captured) return;
  requestAnimationFrame(() => {
    const canvas = byId("boardCanvas");
    if (!canvas) return;
    canvas.scrollLeft = captured.left;
    for (const column of canvas.querySelectorAll(".list-column[data-scroll-key]")) {
      const offsets = captured.columns[column.dataset.scrollKey];
      const list = column.querySelector(".card-list");
      if (!offsets || !list) continue;
      list.scrollTop = offsets.top;
      list.scrollLeft = offsets.left;
      refreshVirtualWindow(list);
    }
    if (captured.focusedCardId) {
      const tile = [...canvas.querySelectorAll(".task-card")].find(
        (candidate) => candidate.dataset.cardId === captured.focusedCardId,
      );
      tile?.focus({ preventScroll: true });
    }
  });
}

function columnHeader(children) {
  return element("header", { className: "list-header" }, children);
}

function countBadge(count) {
  return element("span", {
    className: "list-count",
    text: String(count),
    attrs: { "aria-label": countText(count, "card") },
  });
}

function cardList(name) {
  return element("div", { className: "card-list", attrs: { role: "group", "aria-label": `${name} cards` } });
}

function promotedColumn(board, stage, source, cards) {
  const column = element(
    "section",
    {
      className: "list-column promoted-column",
      dataset: { scrollKey: `promoted-${source}-${stage.id}`, containerId: stage.id },
      attrs: { "aria-label": stage.name },
    },
    [
      columnHeader([
        element("span", {
          className: "stage-marker",
          attrs: { "aria-hidden": "true", style: `--stage-accent:var(--label-${stage.accent || "blue"})` },
        }),
        element("h2", { className: "list-title", userText: stage.name }),
        countBadge(cards.length),
      ]),
      element("p", { className: "list-note", text: `Shown from ${source}` }),
    ],
  );
  const list = cardList(stage.name);
  column.append(list);
  const setupCardDrop = featureAction("dragAndDrop", "setupCardDrop");
  mountCardCollection(list, cards, (card) =>
    createCardElement(card, { draggable: Boolean(setupCardDrop), promoted: true, board }),
  );
  // The workflow stage shown here takes dropped cards as its own view would.
  setupCardDrop?.(column, stage);
  return column;
}

function listColumn(board, list, cards) {
  const column = element(
    "section",
    { className: "list-column", dataset: { scrollKey: list.id, listId: list.id }, attrs: { "aria-label": list.name } },
    [
      columnHeader([
        element("h2", { className: "list-title", userText: list.name }),
        countBadge(cards.length),
        listMenuControl(list),
      ]),
    ],
  );
  const container = cardList(list.name);
  column.append(container);
  const setupCardDrop = featureAction("dragAndDrop", "setupCardDrop");
  mountCardCollection(container, cards, (card) =>
    createCardElement(card, { draggable: Boolean(setupCardDrop), board }),
  );
  const addCard = quickAddControl(list);
  if (addCard) column.append(addCard);
  setupCardDrop?.(column, list);
  const setupListDrag = featureAction("dragAndDrop", "setupListDrag");
  if (setupListDrag) {
    column.draggable = true;
    setupListDrag(column, list);
  }
  return column;
}

// Null while no feature creates lists.
function addListTile(board) {
  const createList = featureAction("listActions", "createList");
  if (!createList) return null;
  return element("div", { className: "add-list-tile" }, [
    element("button", {
      className: "add-list-button",
      text: board.lists.length ? "+ Add a list" : "+ Create your first list",
      attrs: { type: "button" },
      on: { click: () => createList() },
    }),
  ]);
}

export function renderBoard(main, board) {
  const captured = captureBoardScrollState();
  const result = filterResult(board, "board");
  const visible = result.entries;
  // The filtered entries come in container order, so grouping them keeps each column's order.
  const grouped = cardsByContainer(visible);
  const visibleCards = (container) => grouped.get(container) || [];

  const canvas = element("section", {
    className: "board-canvas",
    attrs: { id: "boardCanvas", "aria-label": `${board.name} board` },
  });
  main.replaceChildren(element("div", { className: "board-view" }, [hiddenCardsNotice(board, result), canvas]));
  for (const [field, source] of [
    ["triage", "Bug Triage"],
    ["suggestions", "Suggestions"],
  ]) {
    for (const stage of board[field]) {
      if (stage.showOnMainBoard) canvas.append(promotedColumn(board, stage, source, visibleCards(stage)));
    }
  }
  for (const list of board.lists) canvas.append(listColumn(board, list, visibleCards(list)));
  const addList = addListTile(board);
  if (addList) canvas.append(addList);
  restoreBoardScrollState(captured);
  announceFilterResult(board, visible.length);
}

export const boardViewFeature = {
  id: "board-view",
  views: [{ id: "board", render: renderBoard }],
};
