// The screen shown while the workspace has no boards. The import button is there only while a
// feature can import a board file.
import { element } from "./dom.js";

export function renderNoBoards(main, { onCreate, onImport }) {
  const panel = element("section", { className: "empty-state", attrs: { "aria-labelledby": "noBoardsTitle" } }, [
    element("div", { className: "empty-icon", text: "▦", attrs: { "aria-hidden": "true" } }),
    element("h1", { text: "Create your first board", attrs: { id: "noBoardsTitle" } }),
    element("p", {
      text: "Boards start empty. You choose every list name, every card, and the workflow that actually fits the thing you're tracking.",
    }),
    element("div", { className: "empty-actions" }, [
      element("button", {
        className: "button primary",
        text: "Create blank board",
        attrs: { type: "button", id: "noBoardsCreateButton" },
        on: { click: onCreate },
      }),
      onImport
        ? element("button", {
            className: "button",
            text: "Import JSON board",
            attrs: { type: "button", id: "noBoardsImportButton" },
            on: { click: () => onImport() },
          })
        : null,
    ]),
  ]);
  main.replaceChildren(panel);
}
