// The parts of the modal dialogs features build: the header and the close on a backdrop click.
// Their focus is the shared one of every modal dialog (openModal, focus-return.js).
import { element } from "./dom.js";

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
