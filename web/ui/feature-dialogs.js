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

// options: { focus: () => element to focus, fallback: () => element when the opener is gone }.
export function showDialog(dialog, options = {}) {
  returnTargets.set(dialog, { opener: document.activeElement, fallback: options.fallback });
  openModal(dialog);
  if (options.focus) nextFrame(() => options.focus()?.focus());
}

export function wireDialogFocusReturn(dialog) {
  dialog.addEventListener("close", () => {
    const targets = returnTargets.get(dialog);
    returnTargets.delete(dialog);
    if (!targets) return;
    const active = document.activeElement;
    if (active && active !== document.body && active.isConnected && !dialog.contains(active)) return;
    const target = isFocusable(targets.opener) ? targets.opener : targets.fallback?.();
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
