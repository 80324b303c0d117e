// Floating panels: the five popovers and the two context menus. Opening one closes the
// others; the global closing rules (outside click, Escape, blur, resize) are wired in shell.js.
// An opened panel takes the focus; closing it while it holds the focus gives the focus back to
// the control that opened it.
import { byId } from "./dom.js";
import { focusFirstShown, focusInside } from "./focus-return.js";

export const POPOVER_IDS = ["boardPopover", "filterPopover", "boardMenuPopover", "accountPopover", "settingsPopover"];
export const CONTEXT_MENU_IDS = ["cardContextMenu", "listContextMenu"];
export const POPOVER_BUTTON_IDS = [
  "boardSwitcherButton",
  "filterButton",
  "boardMenuButton",
  "syncStatusButton",
  "settingsButton",
];

// The control that opened the current popover or menu.
let opener = null;

export function rememberOpener(control) {
  opener = control instanceof HTMLElement ? control : null;
}

// Where the focus goes back to when a dialog opened from a popover entry closes: the popover
// is gone by then, so its button takes the focus.
export function focusReturnTarget() {
  const active = document.activeElement;
  const popover = active?.closest?.(".popover");
  const index = popover ? POPOVER_IDS.indexOf(popover.id) : -1;
  return index >= 0 ? byId(POPOVER_BUTTON_IDS[index]) : active;
}

// Gives the focus back to `target` when the dialog closes, unless something else took it.
export function returnFocusOnClose(dialog, target) {
  if (!(target instanceof HTMLElement) || target === document.body) return;
  dialog.addEventListener(
    "close",
    () => {
      if (
        !document.activeElement ||
        document.activeElement === document.body ||
        dialog.contains(document.activeElement)
      )
        target.focus();
    },
    { once: true },
  );
}

export function hidePopovers() {
  let heldFocus = false;
  for (const popoverId of [...POPOVER_IDS, ...CONTEXT_MENU_IDS]) {
    const node = byId(popoverId);
    if (!node) continue;
    heldFocus ||= !node.hidden && node.contains(document.activeElement);
    node.hidden = true;
  }
  for (const buttonId of POPOVER_BUTTON_IDS) byId(buttonId)?.setAttribute("aria-expanded", "false");
  // The tile whose context menu was open loses its highlight with the menu.
  for (const tile of document.querySelectorAll(".task-card.context-open")) tile.classList.remove("context-open");
  if (heldFocus) focusFirstShown(opener);
}

export function isPopoverOpen(popoverId) {
  return !byId(popoverId).hidden;
}

// Below the anchor, its left edge kept 12 pixels inside the window; alignRight lines the
// panel's right edge up with the anchor's instead. A panel that would run past the bottom of
// the window opens above the anchor when it fits there.
export function positionPopover(popover, anchor, { alignRight = false } = {}) {
  const rect = anchor.getBoundingClientRect();
  const below = rect.bottom + 8;
  const above = rect.top - 8 - popover.offsetHeight;
  const top = below + popover.offsetHeight > window.innerHeight - 8 && above >= 8 ? above : below;
  popover.style.top = `${Math.round(top)}px`;
  const maxLeft = window.innerWidth - 12 - popover.offsetWidth;
  const left = alignRight ? rect.right - popover.offsetWidth : rect.left;
  popover.style.left = `${Math.round(Math.max(8, Math.min(left, maxLeft)))}px`;
}

export function positionPopoverAtPoint(popover, x, y) {
  const maxLeft = window.innerWidth - 8 - popover.offsetWidth;
  const maxTop = window.innerHeight - 8 - popover.offsetHeight;
  popover.style.left = `${Math.round(Math.max(8, Math.min(x, maxLeft)))}px`;
  popover.style.top = `${Math.round(Math.max(8, Math.min(y, maxTop)))}px`;
}

// Opens a popover below its button, or closes it when it is already open.
export function togglePopover(popoverId, buttonId, prepare) {
  const popover = byId(popoverId);
  const wasOpen = !popover.hidden;
  hidePopovers();
  if (wasOpen) return false;
  if (prepare) prepare(popover);
  popover.hidden = false;
  const button = byId(buttonId);
  button.setAttribute("aria-expanded", "true");
  positionPopover(popover, button);
  rememberOpener(button);
  focusInside(popover);
  return true;
}

function menuItems(menu) {
  return [...menu.querySelectorAll('[role="menuitem"], [role="menuitemradio"], .menu-item')].filter(
    (item) => !item.disabled && !item.hidden && item.offsetParent !== null,
  );
}

export function focusFirstMenuItem(menu) {
  menuItems(menu)[0]?.focus();
}

// Arrow keys, Home and End move through the entries of whichever menu holds the focus.
function onMenuKeydown(event) {
  const menu = event.target.closest?.('[role="menu"], .popover.menu');
  if (!menu) return;
  const items = menuItems(menu);
  if (!items.length) return;
  const index = items.indexOf(document.activeElement);
  let next = null;
  if (event.key === "ArrowDown") next = items[(index + 1) % items.length];
  else if (event.key === "ArrowUp") next = items[(index - 1 + items.length) % items.length];
  else if (event.key === "Home") next = items[0];
  else if (event.key === "End") next = items[items.length - 1];
  if (!next) return;
  event.preventDefault();
  next.focus();
}

export function wirePopoverKeyboard() {
  document.addEventListener("keydown", onMenuKeydown);
}
