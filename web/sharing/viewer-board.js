// The shared board as the viewer draws it: header with search and access badge, the board header
// with its tabs and scope, and read-only columns of tiles mounted through the board's own
// virtualised collection, so a large shared board draws only the visible window.
import { labelColor } from "../core/constants.js";
import { countText, formatDate, formatDateTime } from "../model/format.js";
import { element } from "../ui/dom.js";
import { focusTileBeside, mountCardCollection, refreshVirtualWindow } from "../ui/virtual-list.js";
import { sharedCardMatches, sharedColumns } from "./viewer-model.js";

export const SHARED_TABS = [
  { view: "board", caption: "Board" },
  { view: "triage", caption: "Bug Triage" },
  { view: "suggestions", caption: "Suggestions" },
];

export function accessText(mode) {
  return mode === "comment" ? "Read and comment" : "Read only";
}

function metaLine(card) {
  const items = [];
  if (card.dueDate) {
    items.push(
      element("span", { className: "meta-item", text: `◷ ${formatDate(card.dueDate)}`, attrs: { title: "Due date" } }),
    );
  }
  if (card.checklist.length) {
    const done = card.checklist.filter((item) => item.done).length;
    items.push(
      element("span", {
        className: `meta-item meta-checklist${done === card.checklist.length ? " done" : ""}`,
        text: `☑ ${done}/${card.checklist.length}`,
        attrs: { title: "Checklist" },
      }),
    );
  }
  if (card.attachments.length) {
    items.push(
      element("span", {
        className: "meta-item",
        text: `↗ ${card.attachments.length}`,
        attrs: { title: "Attachments" },
      }),
    );
  }
  return items.length ? element("div", { className: "card-meta" }, items) : null;
}

function coverImage(card) {
  const cover = card.attachments.find((attachment) => attachment.id === card.coverAttachmentId);
  if (!cover?.isImage) return null;
  const image = element("img", {
    attrs: { src: cover.url, alt: cover.label, loading: "lazy", decoding: "async", referrerpolicy: "no-referrer" },
  });
  const frame = element("div", { className: "card-cover" }, [image]);
  image.addEventListener("error", () => frame.remove());
  return frame;
}

// A read-only tile: never draggable, opened by a click (the viewer's one handler), Enter or Space.
export function createSharedCardElement(card, onOpen) {
  const tile = element("article", {
    className: `task-card shared-card${card.label ? " has-label" : ""}`,
    attrs: { role: "button", tabindex: "-1", draggable: "false", "aria-label": `Open ${card.title}` },
    dataset: { cardId: card.id },
  });
  if (card.label) tile.style.setProperty("--label-color", labelColor(card.label));
  const cover = coverImage(card);
  if (cover) tile.append(cover);
  const titleBlock = element("div", { className: "card-title-block" });
  if (card.label) titleBlock.append(element("span", { className: "card-label", attrs: { "aria-hidden": "true" } }));
  const titleLine = element("div", { className: "card-title-line" });
  if (card.priority) {
    titleLine.append(
      element("span", { className: `priority-badge priority-${card.priority}`, text: card.priority.toUpperCase() }),
    );
  }
  titleLine.append(element("h3", { className: "card-title", userText: card.title }));
  titleBlock.append(titleLine);
  tile.append(titleBlock);
  const meta = metaLine(card);
  if (meta) tile.append(meta);
  tile.addEventListener("keydown", (event) => {
    if (event.target !== tile) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onOpen(card.id);
    } else focusTileBeside(event, tile, card.id);
  });
  return tile;
}

export function appendSharedColumn(canvas, list, source, { search, onOpen }) {
  const cards = list.cards.filter((card) => sharedCardMatches(card, search));
  const header = element("header", { className: "list-header" }, [
    list.accent
      ? element("span", {
          className: "stage-marker",
          attrs: { "aria-hidden": "true", style: `--stage-accent:${labelColor(list.accent)}` },
        })
      : null,
    element("h2", { className: "list-title", userText: list.name }),
    element("span", {
      className: "list-count",
      text: String(cards.length),
      attrs: { "aria-label": countText(cards.length, "card") },
    }),
  ]);
  const column = element(
    "section",
    {
      className: `list-column shared-column${source ? " promoted-column" : ""}`,
      attrs: { "aria-label": list.name },
      dataset: { listId: list.id },
    },
    [header, source ? element("p", { className: "list-note", text: `Shown from ${source}` }) : null],
  );
  const container = element("div", {
    className: "card-list",
    attrs: { role: "group", "aria-label": `${list.name} cards` },
  });
  column.append(container);
  canvas.append(column);
  mountCardCollection(container, cards, (card) => createSharedCardElement(card, onOpen));
  return column;
}

function headerBar(data, search) {
  const input = element("input", {
    attrs: {
      id: "sharedSearchInput",
      type: "search",
      dir: "auto",
      placeholder: "Search shared cards",
      autocomplete: "off",
      spellcheck: "false",
    },
  });
  input.value = search;
  return element("header", { className: "app-header shared-header" }, [
    element("div", { className: "brand-button shared-brand" }, [
      element("img", {
        className: "brand-logo",
        attrs: { src: "assets/tambry-icon-trimmed.png", alt: "Tambry logo", width: 28, height: 28 },
      }),
      element("span", { className: "brand-name", text: "Tambry" }),
    ]),
    element("div", { className: "search-box" }, [
      element("label", {
        className: "visually-hidden",
        text: "Search shared cards",
        attrs: { for: "sharedSearchInput" },
      }),
      input,
    ]),
    element("span", { className: "shared-access-badge", text: accessText(data.mode) }),
  ]);
}

function boardHeader(board, view) {
  const scope = `${board.scope.releaseLabel || "Shared selection"}${board.scope.hasAdditionalFilters ? " · Filtered" : ""}`;
  const updated = formatDateTime(board.updatedAt);
  return element("div", { className: "board-header shared-board-header" }, [
    element("div", { className: "shared-board-title" }, [
      element("span", { className: "board-dot", attrs: { "aria-hidden": "true" }, dataset: { theme: board.theme } }),
      element("h1", { className: "board-name", userText: board.name }),
    ]),
    element(
      "nav",
      { className: "view-tabs", attrs: { "aria-label": "Shared board view" } },
      SHARED_TABS.map((tab) =>
        element("button", {
          className: `view-tab${tab.view === view ? " active" : ""}`,
          text: tab.caption,
          attrs: { type: "button", "aria-current": tab.view === view ? "page" : "false" },
          dataset: { sharedView: tab.view },
        }),
      ),
    ),
    element("div", { className: "shared-scope" }, [
      element("span", { className: "shared-scope-label", userText: scope }),
      updated ? element("span", { className: "shared-updated", text: `Updated ${updated}` }) : null,
    ]),
  ]);
}

// Column scroll positions survive a redraw (a poll every 20 s must not throw the reader back).
function scrollPositions(root) {
  const canvas = root.querySelector(".shared-canvas");
  const lists = new Map();
  for (const list of root.querySelectorAll(".shared-column .card-list")) {
    lists.set(list.closest(".shared-column").dataset.listId, list.scrollTop);
  }
  return { left: canvas?.scrollLeft || 0, lists };
}

function restoreScroll(canvas, kept) {
  canvas.scrollLeft = kept.left;
  for (const list of canvas.querySelectorAll(".shared-column .card-list")) {
    const top = kept.lists.get(list.closest(".shared-column").dataset.listId);
    if (!top) continue;
    list.scrollTop = top;
    refreshVirtualWindow(list);
  }
}

// Draws the available board into `root` (the viewer container).
export function drawSharedBoard(root, { data, view, search, onOpen }) {
  const kept = scrollPositions(root);
  const canvas = element("main", { className: "board-canvas shared-canvas", attrs: { "aria-label": "Shared cards" } });
  root.replaceChildren(headerBar(data, search), boardHeader(data.board, view), canvas);
  for (const { list, source } of sharedColumns(data.board, view))
    appendSharedColumn(canvas, list, source, { search, onOpen });
  restoreScroll(canvas, kept);
}
