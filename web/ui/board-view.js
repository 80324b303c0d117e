// The main board: one column per list, promoted workflow stages first.
import { allCards } from "../model/lookups.js";
import { element } from "./dom.js";
import { registerView } from "./view-registry.js";

function column(container, entries) {
  return element("section", { className: "board-column", dataset: { listId: container.id } }, [
    element("header", { className: "column-header" }, [
      element("h2", { className: "column-title", text: container.name }),
      element("span", { className: "column-count", text: String(entries.length) }),
    ]),
    element(
      "ol",
      { className: "card-stack" },
      entries.map(({ card }) =>
        element("li", { className: "card-tile", attrs: { tabindex: "0" }, dataset: { cardId: card.id } }, [
          element("span", { className: "card-title", text: card.title }),
        ]),
      ),
    ),
  ]);
}

export function renderBoardView(main, board) {
  const entries = allCards(board);
  const containers = [
    ...[...board.triage, ...board.suggestions].filter((stage) => stage.showOnMainBoard),
    ...board.lists,
  ];
  const canvas = element(
    "div",
    { className: "board-canvas" },
    containers.map((container) =>
      column(
        container,
        entries.filter((entry) => entry.list === container),
      ),
    ),
  );
  if (!containers.length) {
    canvas.append(element("p", { className: "board-empty-note", text: "This board has no lists yet." }));
  }
  main.replaceChildren(canvas);
}

registerView("board", renderBoardView);
