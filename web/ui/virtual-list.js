// The card list of every column. Short lists get every tile; from VIRTUAL_CARD_THRESHOLD cards
// up only the tiles within VIRTUAL_CARD_OVERSCAN_PX of the visible part are mounted, between
// two spacers sized from estimated tile heights, so a list of thousands of cards keeps a small
// DOM and stays quick to scroll. When the window shifts, the tiles that stay in it stay in the
// page; only the tiles that enter are made, so a scroll step costs a few tiles, not a window.
//
// Each list is one tab stop: its current tile (the one last focused, else the first) takes Tab,
// and the arrow keys walk the others.
import { estimatedCardHeight } from "../model/card-front.js";
import { workspaceChangeCount } from "../model/lookups.js";
import { session } from "../model/state.js";
import { element } from "./dom.js";

export const VIRTUAL_CARD_THRESHOLD = 100;
export const VIRTUAL_CARD_OVERSCAN_PX = 900;
const MINIMUM_WINDOW_PX = 600;

// Per mounted list: { cards } for every list, plus { renderWindow, offsets, range } when virtual.
const collections = new WeakMap();

function isCompact() {
  return document.documentElement.classList.contains("compact-mode");
}

// Estimates are kept per card object while the card reads the same on what the estimate looks
// at, so redrawing a long list after one edit estimates that card again, not every card. A card
// with attachments is estimated each time: its cover depends on what each attachment holds.
const heightCache = new WeakMap();

const entryCount = (list) => (Array.isArray(list) ? list.length : -1);

function cachedCardHeight(card) {
  const kept = heightCache.get(card);
  if (
    kept &&
    kept.title === card.title &&
    kept.dueDate === card.dueDate &&
    entryCount(card.checklist) === kept.checklist &&
    entryCount(card.comments) === kept.comments &&
    entryCount(card.attachments) === kept.attachments
  ) {
    return kept.height;
  }
  const height = estimatedCardHeight(card, false);
  if (entryCount(card.attachments) <= 0) {
    heightCache.set(card, {
      title: card.title,
      dueDate: card.dueDate,
      checklist: entryCount(card.checklist),
      comments: entryCount(card.comments),
      attachments: entryCount(card.attachments),
      height,
    });
  } else heightCache.delete(card);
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

function spacer() {
  return element("div", { className: "virtual-spacer", attrs: { "aria-hidden": "true" } });
}

// Gives the list's tab stop to its current tile, or to its first mounted tile when the current
// one is not mounted; every other tile is left out of the tab order.
export function syncTabStop(container) {
  const tiles = container.querySelectorAll(".task-card");
  const wanted = container.dataset.currentCardId;
  let stop = tiles[0] || null;
  if (wanted) {
    for (const tile of tiles) {
      if (tile.dataset.cardId === wanted) {
        stop = tile;
        break;
      }
    }
  }
  for (const tile of tiles) {
    const index = tile === stop ? 0 : -1;
    if (tile.tabIndex !== index) tile.tabIndex = index;
  }
}

// The running tile offsets of a card array, kept per array and density until the workspace
// changes: the filtered card arrays are themselves kept between redraws (derived-cache.js),
// so redrawing an unchanged list of 50,000 cards does not sum 50,000 heights again.
const offsetCache = new WeakMap();

function tileOffsets(cards, compact) {
  const cached = offsetCache.get(cards);
  if (cached && cached.compact === compact && cached.change === workspaceChangeCount()) return cached.offsets;
  const offsets = new Float64Array(cards.length + 1);
  for (let index = 0; index < cards.length; index += 1) {
    const card = cards[index];
    offsets[index + 1] = offsets[index] + (compact ? estimatedCardHeight(card, true) : cachedCardHeight(card));
  }
  offsetCache.set(cards, { compact, change: workspaceChangeCount(), offsets });
  return offsets;
}

function mountVirtual(container, cards, makeTile) {
  container.classList.add("virtual-card-list");
  container.closest(".list-column")?.classList.add("has-virtual-cards");
  const offsets = tileOffsets(cards, isCompact());
  const total = offsets[cards.length];
  const topSpacer = spacer();
  const bottomSpacer = spacer();
  container.replaceChildren(topSpacer, bottomSpacer);
  // The mounted tiles, for the cards from range.start up to (not including) range.end.
  let tiles = [];
  const range = { start: 0, end: 0 };

  const renderWindow = () => {
    if (session.draggedCard) return;
    const scrollTop = container.scrollTop;
    const top = Math.max(0, scrollTop - VIRTUAL_CARD_OVERSCAN_PX);
    const bottom = scrollTop + Math.max(container.clientHeight, MINIMUM_WINDOW_PX) + VIRTUAL_CARD_OVERSCAN_PX;
    const start = firstVisibleIndex(offsets, top);
    let end = start;
    while (end < cards.length && offsets[end] < bottom) end += 1;
    if (tiles.length && start === range.start && end === range.end) return;
    const make = (from, to) => cards.slice(from, to).map(makeTile);
    if (!tiles.length || end <= range.start || start >= range.end) {
      for (const tile of tiles) tile.remove();
      tiles = make(start, end);
      topSpacer.after(...tiles);
    } else {
      const keepFrom = Math.max(start, range.start) - range.start;
      const keepTo = Math.min(end, range.end) - range.start;
      for (const tile of tiles.slice(0, keepFrom)) tile.remove();
      for (const tile of tiles.slice(keepTo)) tile.remove();
      const before = start < range.start ? make(start, range.start) : [];
      const after = end > range.end ? make(range.end, end) : [];
      tiles = [...before, ...tiles.slice(keepFrom, keepTo), ...after];
      topSpacer.after(...before);
      bottomSpacer.before(...after);
    }
    range.start = start;
    range.end = end;
    topSpacer.style.height = `${offsets[start]}px`;
    bottomSpacer.style.height = `${Math.max(0, total - offsets[end])}px`;
    container.dataset.virtualStart = String(start);
    container.dataset.virtualEnd = String(end);
    container.dataset.virtualTotal = String(total);
    syncTabStop(container);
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
  collections.set(container, { cards, renderWindow, offsets, range });
  renderWindow();
}

// Fills `container` with a tile for each of `cards`, made by `makeTile(card)`: the board's own
// tile factory, or the shared viewer's read-only one.
export function mountCardCollection(container, cards, makeTile) {
  container.addEventListener("focusin", (event) => {
    const cardId = event.target.classList?.contains("task-card") ? event.target.dataset.cardId : "";
    if (!cardId) return;
    container.dataset.currentCardId = cardId;
    syncTabStop(container);
  });
  if (cards.length < VIRTUAL_CARD_THRESHOLD) {
    container.replaceChildren(...cards.map(makeTile));
    collections.set(container, { cards });
    syncTabStop(container);
    return;
  }
  mountVirtual(container, cards, makeTile);
}

// The cards a mounted list shows, in order (those its filters let through), or null.
export function collectionCards(container) {
  return collections.get(container)?.cards || null;
}

// The card that follows the last mounted tile of a virtual list whose window stops before its
// end, else null: a drop below the mounted tiles of such a list lands before it, not at the end.
export function cardAfterWindow(container) {
  const list = collections.get(container);
  if (!list?.range) return null;
  return list.cards[list.range.end]?.id ?? null;
}

// Redraws the window of a virtual list at once, after its scroll offset was set by code.
export function refreshVirtualWindow(container) {
  collections.get(container)?.renderWindow?.();
}

// After a drag, every window catches up with the scrolling it sat out.
export function refreshAllVirtualWindows() {
  for (const container of document.querySelectorAll(".virtual-card-list")) refreshVirtualWindow(container);
}

// The tile of the card at `index` of the list, mounted first (the list scrolled to it) when it
// lies outside a virtual window; null outside the list.
export function revealCardAt(container, index) {
  const list = collections.get(container);
  if (!list || index < 0 || index >= list.cards.length) return null;
  const cardId = list.cards[index].id;
  const mounted = () =>
    [...container.querySelectorAll(".task-card")].find((tile) => tile.dataset.cardId === cardId) || null;
  const tile = mounted();
  if (tile || !list.renderWindow) return tile;
  container.scrollTop = Math.max(0, list.offsets[index] - 24);
  list.renderWindow();
  return mounted();
}

// The tile `step` places from the card's tile in the same list, mounted and scrolled to when
// it lies outside a virtual window; null at either end.
export function tileBeside(container, cardId, step) {
  const cards = collectionCards(container);
  const index = cards ? cards.findIndex((card) => card.id === cardId) : -1;
  if (index < 0) return null;
  return revealCardAt(container, index + step);
}

// ArrowDown or ArrowUp on a tile focuses the tile beside it in its list (mounted first in a long
// list); any other key, or the list's end, leaves the event alone.
export function focusTileBeside(event, tile, cardId) {
  if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
  const list = tile.closest(".card-list");
  const sibling = list ? tileBeside(list, cardId, event.key === "ArrowDown" ? 1 : -1) : null;
  if (!sibling) return;
  event.preventDefault();
  sibling.focus();
}

// Scrolls the virtual list holding `cardId` to it and mounts its tile; returns the tile or null.
export function revealVirtualCard(cardId) {
  for (const container of document.querySelectorAll(".virtual-card-list")) {
    const list = collections.get(container);
    const index = list ? list.cards.findIndex((card) => card.id === cardId) : -1;
    if (index < 0) continue;
    return revealCardAt(container, index);
  }
  return null;
}
