// The card list of every column. Short lists get every tile; from VIRTUAL_CARD_THRESHOLD cards
// up only the tiles within VIRTUAL_CARD_OVERSCAN_PX of the visible part are mounted, between
// two spacers sized from estimated tile heights, so a list of thousands of cards keeps a small
// DOM and stays quick to scroll.
import { estimatedCardHeight } from "../model/card-front.js";
import { workspaceChangeCount } from "../model/lookups.js";
import { session } from "../model/state.js";
import { element } from "./dom.js";

export const VIRTUAL_CARD_THRESHOLD = 100;
export const VIRTUAL_CARD_OVERSCAN_PX = 900;
const MINIMUM_WINDOW_PX = 600;

const windowRenderers = new WeakMap();

function isCompact() {
  return document.documentElement.classList.contains("compact-mode");
}

// Estimates are kept per card until the workspace changes, so redrawing a long list that did not
// change does not look at every card's attachments again.
let heightCache = new WeakMap();
let heightCacheChange = -1;

function cachedCardHeight(card) {
  if (heightCacheChange !== workspaceChangeCount()) {
    heightCache = new WeakMap();
    heightCacheChange = workspaceChangeCount();
  }
  let height = heightCache.get(card);
  if (height === undefined) {
    height = estimatedCardHeight(card, false);
    heightCache.set(card, height);
  }
  return height;
}

// First index whose end offset reaches `top` (offsets has one more entry than there are cards).
function firstVisibleIndex(offsets, top) {
  let low = 0;
  let high = offsets.length - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (offsets[middle + 1] >= top) high = middle;
    else low = middle + 1;
  }
  return low;
}

function spacer(height) {
  return element("div", { className: "virtual-spacer", attrs: { "aria-hidden": "true", style: `height:${height}px` } });
}

function mountVirtual(container, cards, makeTile) {
  container.classList.add("virtual-card-list");
  container.closest(".list-column")?.classList.add("has-virtual-cards");
  const compact = isCompact();
  const offsets = new Array(cards.length + 1);
  offsets[0] = 0;
  cards.forEach((card, index) => {
    offsets[index + 1] = offsets[index] + (compact ? estimatedCardHeight(card, true) : cachedCardHeight(card));
  });
  const total = offsets[cards.length];

  const renderWindow = () => {
    if (session.draggedCard) return;
    const scrollTop = container.scrollTop;
    const top = Math.max(0, scrollTop - VIRTUAL_CARD_OVERSCAN_PX);
    const bottom = scrollTop + Math.max(container.clientHeight, MINIMUM_WINDOW_PX) + VIRTUAL_CARD_OVERSCAN_PX;
    const start = firstVisibleIndex(offsets, top);
    let end = start;
    while (end < cards.length && offsets[end] < bottom) end += 1;
    if (container.dataset.virtualStart === String(start) && container.dataset.virtualEnd === String(end)) return;
    // A focused tile that is rebuilt keeps the keyboard focus.
    const focusedId = container.contains(document.activeElement) ? document.activeElement.dataset.cardId : null;
    const tiles = cards.slice(start, end).map(makeTile);
    container.replaceChildren(spacer(offsets[start]), ...tiles, spacer(Math.max(0, total - offsets[end])));
    container.dataset.virtualStart = String(start);
    container.dataset.virtualEnd = String(end);
    container.dataset.virtualTotal = String(total);
    if (focusedId) tiles.find((tile) => tile.dataset.cardId === focusedId)?.focus({ preventScroll: true });
  };

  let framePending = false;
  container.addEventListener(
    "scroll",
    () => {
      if (framePending) return;
      framePending = true;
      requestAnimationFrame(() => {
        framePending = false;
        renderWindow();
      });
    },
    { passive: true },
  );
  windowRenderers.set(container, { renderWindow, cards, offsets });
  renderWindow();
}

// Fills `container` with a tile for each of `cards`, made by `makeTile(card)`: the board's own
// tile factory, or the shared viewer's read-only one.
export function mountCardCollection(container, cards, makeTile) {
  if (cards.length < VIRTUAL_CARD_THRESHOLD) {
    container.replaceChildren(...cards.map(makeTile));
    return;
  }
  mountVirtual(container, cards, makeTile);
}

// Redraws the window of a virtual list at once, after its scroll offset was set by code.
export function refreshVirtualWindow(container) {
  windowRenderers.get(container)?.renderWindow();
}

// Scrolls the virtual list holding `cardId` to it and mounts its tile; returns the tile or null.
export function revealVirtualCard(cardId) {
  for (const container of document.querySelectorAll(".virtual-card-list")) {
    const list = windowRenderers.get(container);
    const index = list ? list.cards.findIndex((card) => card.id === cardId) : -1;
    if (index < 0) continue;
    container.scrollTop = Math.max(0, list.offsets[index] - 24);
    list.renderWindow();
    return [...container.querySelectorAll(".task-card")].find((tile) => tile.dataset.cardId === cardId) || null;
  }
  return null;
}
