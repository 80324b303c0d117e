// The table: one row per card the board filters leave, in board order, that opens the editor.
import { labelColor } from "../core/constants.js";
import { formatDate } from "../model/format.js";
import { tableRows } from "../model/table-rows.js";
import { element } from "./dom.js";
import { announceFilterResult, filteredCards } from "./filters.js";
import { openCard } from "./open-card.js";
import { restoreViewScroll } from "./view-scroll.js";

const COLUMNS = ["Card", "List", "Release", "Priority", "Label", "Due date", "Checklist"];

const muted = (text) => element("span", { className: "muted", text });

function cells(row) {
  return [
    element("strong", { text: row.title }),
    row.list,
    row.release || muted("Unscheduled"),
    row.priority
      ? element("span", { className: `priority-badge priority-${row.priority}`, text: row.priority.toUpperCase() })
      : "—",
    row.label
      ? element("span", {
          className: "table-label",
          text: row.label,
          attrs: { style: `color:${labelColor(row.label)}` },
        })
      : muted("—"),
    row.dueDate ? formatDate(row.dueDate) : "—",
    row.checklist || "—",
  ];
}

function tableRow(row) {
  const open = () => openCard(row.cardId);
  return element(
    "tr",
    {
      attrs: { tabindex: "0" },
      dataset: { cardId: row.cardId },
      on: {
        click: open,
        keydown: (event) => {
          if (event.target === event.currentTarget && (event.key === "Enter" || event.key === " ")) {
            event.preventDefault();
            open();
          }
        },
      },
    },
    cells(row).map((content) => element("td", {}, [content])),
  );
}

export function renderTable(main, board) {
  const entries = filteredCards(board);
  const rows = tableRows(entries, board.releases);
  const body = rows.length
    ? element("table", { className: "card-table", attrs: { id: "cardTable" } }, [
        element("thead", {}, [
          element(
            "tr",
            {},
            COLUMNS.map((name) => element("th", { text: name, attrs: { scope: "col" } })),
          ),
        ]),
        element("tbody", {}, rows.map(tableRow)),
      ])
    : element("p", { className: "empty-state table-empty", text: "No cards match the current filters." });
  main.replaceChildren(element("div", { className: "table-view" }, [body]));
  restoreViewScroll(main, "table");
  announceFilterResult(board, rows.length);
}

export const tableFeature = { id: "table-view", views: [{ id: "table", render: renderTable }] };
