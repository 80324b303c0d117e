// Opening a card from anywhere (a tile, the card menu, the palette). The card editor provides
// the real opening; without it the tile takes the focus, after its list has been scrolled to it
// when it lies outside the mounted window of a long list. That waits a frame, for the scroll
// positions a redraw just before this puts back.
import { featureAction } from "../app/features.js";
import { revealVirtualCard } from "./virtual-list.js";

function tileFor(cardId) {
  return [...document.querySelectorAll(".task-card")].find((tile) => tile.dataset.cardId === cardId) || null;
}

// The card's tile, mounting it first when it lies outside the window of a long list.
export function cardTileElement(cardId) {
  return tileFor(cardId) || revealVirtualCard(cardId);
}

// Puts the keyboard focus on the card's tile once the current redraw has settled.
export function focusCardTile(cardId) {
  requestAnimationFrame(() => cardTileElement(cardId)?.focus());
}

export function openCard(cardId) {
  const open = featureAction("tileActions", "openCard");
  if (open) {
    open(cardId);
    return;
  }
  focusCardTile(cardId);
}
