// Where the keyboard focus goes as dialogs and floating panels open and close. Every modal
// dialog opens through openModal (dom.js) and every floating panel through the popover helpers,
// and both come here: the dialog or panel takes the focus when it opens; when it closes, the
// focus goes back to the control that opened it, or to that control's successor when a redraw
// replaced it, or to a fallback the opener names when it is gone. While a modal dialog is open,
// Tab and Shift+Tab go round its controls instead of leaving it for the browser's own.

const TAB_STOPS = 'a[href], button, input, select, textarea, summary, [tabindex]:not([tabindex="-1"])';

export function isShown(node) {
  return node instanceof HTMLElement && node.isConnected && node.getClientRects().length > 0;
}

export function tabStops(container) {
  return [...container.querySelectorAll(TAB_STOPS)].filter(
    (node) => !node.disabled && node.tabIndex >= 0 && isShown(node) && !node.closest("[hidden]"),
  );
}

// The control that took the place of `node` in a redraw: the same id, the same card's tile, or
// the control of the same kind in the same list column.
function successorOf(node) {
  if (!(node instanceof HTMLElement)) return null;
  if (node.isConnected) return node;
  if (node.id) return document.getElementById(node.id);
  const { cardId } = node.dataset;
  if (cardId) {
    return [...document.querySelectorAll(".task-card")].find((tile) => tile.dataset.cardId === cardId) || null;
  }
  const column = node.closest("[data-list-id], [data-container-id]");
  if (column && node.classList.length) {
    const attribute = column.hasAttribute("data-list-id") ? "data-list-id" : "data-container-id";
    const match = document.querySelector(`[${attribute}="${CSS.escape(column.getAttribute(attribute))}"]`);
    return match?.querySelector([...node.classList].map((name) => `.${CSS.escape(name)}`).join("")) || null;
  }
  return null;
}

// Focuses the first of the candidates that is on screen; true when one took the focus.
export function focusFirstShown(...candidates) {
  for (const candidate of candidates) {
    const node = typeof candidate === "function" ? candidate() : candidate;
    const target = successorOf(node);
    if (isShown(target)) {
      target.focus();
      return true;
    }
  }
  return false;
}

// Gives the focus to a dialog or panel that just opened: to `preferred` when given, else its
// first control, else the container itself.
export function focusInside(container, preferred) {
  const target = preferred?.() || tabStops(container)[0];
  if (target) {
    target.focus();
    return;
  }
  if (!container.hasAttribute("tabindex")) container.setAttribute("tabindex", "-1");
  container.focus({ preventScroll: true });
}

/* ---------- modal dialogs ---------- */

const modalReturns = new WeakMap();
const wiredModals = new WeakSet();

function focusBackAfterClose(dialog) {
  const targets = modalReturns.get(dialog);
  modalReturns.delete(dialog);
  if (!targets) return;
  const active = document.activeElement;
  // The browser itself puts the focus back on the opener as the dialog closes; anything else
  // outside the dialog holding it took it on purpose (a dialog that a choice opened next).
  const movedOn = active && active !== document.body && active !== targets.opener && active.isConnected;
  if (movedOn && !dialog.contains(active)) return;
  focusFirstShown(targets.returnTo, targets.opener, targets.fallback);
}

// options: { returnTo: () => element that takes the focus back before the opener (a card's
// tile), fallback: () => element when the opener is gone }.
export function rememberModalOpener(dialog, options = {}) {
  if (!wiredModals.has(dialog)) {
    wiredModals.add(dialog);
    dialog.addEventListener("close", () => focusBackAfterClose(dialog));
  }
  modalReturns.set(dialog, { opener: document.activeElement, returnTo: options.returnTo, fallback: options.fallback });
}

// With two dialogs open, the one holding the focus is the top one.
export function wireModalFocusTrap() {
  document.addEventListener("keydown", (event) => {
    if (event.key !== "Tab" || event.defaultPrevented) return;
    const open = [...document.querySelectorAll("dialog[open]")].filter((dialog) => dialog.matches(":modal"));
    const dialog = open.find((candidate) => candidate.contains(document.activeElement)) || open.at(-1);
    if (!dialog) return;
    const stops = tabStops(dialog);
    const active = document.activeElement;
    const inside = stops.includes(active);
    if (!stops.length) {
      event.preventDefault();
    } else if (event.shiftKey && (!inside || active === stops[0])) {
      event.preventDefault();
      stops.at(-1).focus();
    } else if (!event.shiftKey && (!inside || active === stops.at(-1))) {
      event.preventDefault();
      stops[0].focus();
    }
  });
}

export function isModalOpen() {
  return [...document.querySelectorAll("dialog[open]")].some((dialog) => dialog.matches(":modal"));
}
