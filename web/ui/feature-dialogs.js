// The modal dialogs features build: their header, and their focus. A dialog takes the focus on
// the control it names when it opens, and gives it back to the control that opened it when it
// closes. A menu entry
// that opened a dialog is hidden by then, so the dialog names a visible fallback (the menu's
// button). The focus is given back only when nothing else took it meanwhile (a dialog that a
// choice opened next keeps it).
import { element, nextFrame, openModal } from "./dom.js";

const returnTargets = new WeakMap();

function isFocusable(node) {
  return node instanceof HTMLElement && node.isConnected && node.getClientRects().length > 0;
}

// options: { focus: () => element to focus, fallback: () => element when the opener is gone,
// returnTo: () => element that takes the focus back before the opener (a card's tile) }.
export function showDialog(dialog, options = {}) {
  returnTargets.set(dialog, { opener: document.activeElement, fallback: options.fallback, returnTo: options.returnTo });
  openModal(dialog);
  if (options.focus) nextFrame(() => options.focus()?.focus());
}

export function wireDialogFocusReturn(dialog) {
  dialog.addEventListener("close", () => {
    const targets = returnTargets.get(dialog);
    returnTargets.delete(dialog);
    if (!targets) return;
    const active = document.activeElement;
    // The browser itself puts the focus back on the opener as the dialog closes; anything else
    // holding it took it on purpose.
    const movedOn = active && active !== document.body && active !== targets.opener && active.isConnected;
    if (movedOn && !dialog.contains(active)) return;
    const preferred = targets.returnTo?.();
    const target = isFocusable(preferred)
      ? preferred
      : isFocusable(targets.opener)
        ? targets.opener
        : targets.fallback?.();
    if (isFocusable(target)) target.focus();
  });
}

// A click on the backdrop lands on the dialog element itself.
export function closeOnBackdropClick(dialog, close) {
  dialog.addEventListener("click", (event) => {
    if (event.target === dialog) close();
  });
}

// The title (with an optional line under it) and the "×" close button.
export function dialogHeader({ titleId, title, introId, intro, closeId, onClose }) {
  const heading = element("h2", { text: title, attrs: { id: titleId } });
  return element("header", { className: "modal-header" }, [
    intro
      ? element("div", {}, [heading, element("p", { className: "hint muted", text: intro, attrs: { id: introId } })])
      : heading,
    element("button", {
      className: "icon-button",
      text: "×",
      attrs: { id: closeId, type: "button", "aria-label": "Close" },
      on: { click: onClose },
    }),
  ]);
}

const TAB_STOPS = 'a[href], button, input, select, textarea, summary, [tabindex]:not([tabindex="-1"])';

function tabStops(dialog) {
  return [...dialog.querySelectorAll(TAB_STOPS)].filter(
    (node) => !node.disabled && node.tabIndex >= 0 && node.getClientRects().length > 0 && !node.closest("[hidden]"),
  );
}

// Tab and Shift+Tab go round the controls of the open modal dialog instead of leaving it for
// the browser's own controls. With two dialogs open, the one holding the focus is the top one.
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
