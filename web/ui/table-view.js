// The table: one row per card the board filters leave, in board order, that opens the editor.
import { labelColor } from "../core/constants.js";
import { formatDate } from "../model/format.js";
import { tableRows } from "../model/table-rows.js";
import { element } from "./dom.js";
import { announceFilterResult, filterResult } from "./filters.js";
import { hiddenCardsNotice } from "./hidden-cards-notice.js";
import { openCard } from "./open-card.js";
import { restoreViewScroll } from "./view-scroll.js";

const COLUMNS = ["Card", "List", "Release", "Priority", "Label", "Due date", "Checklist"];

const muted = (text) => element("span", { className: "muted", text });

function cells(row) {
  return [
    element("strong", { userText: row.title }),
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

// From this many rows up only the rows near the visible part are mounted, between two spacer rows
// sized from the (single-line, so fixed) row height: a table of thousands of cards is laid out in
// a moment and keeps a small DOM. Below it every row is in the page, as a short table needs.
export const WINDOWED_TABLE_THRESHOLD = 150;
const OVERSCAN_ROWS = 30;
const ESTIMATED_ROW_PX = 37;

// The scroll handler of the table on screen, dropped when the next render replaces it.
const scrollHandlers = new WeakMap();

function tableRow(row, index, moveFocus) {
  const open = () => openCard(row.cardId);
  return element(
    "tr",
    {
      attrs: { tabindex: "0", title: row.title },
      dataset: { cardId: row.cardId, rowIndex: String(index) },
      on: {
        click: open,
        keydown: (event) => {
          if (event.target !== event.currentTarget) return;
          if (event.key === "Enter" || event.key === " ") {
            event.preventDefault();
            open();
          } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
            event.preventDefault();
            moveFocus(index + (event.key === "ArrowDown" ? 1 : -1));
          }
        },
      },
    },
    cells(row).map((content) => element("td", {}, [content])),
  );
}

function spacerRow() {
  return element("tr", { className: "table-spacer", attrs: { "aria-hidden": "true" } }, [
    element("td", { attrs: { colspan: String(COLUMNS.length) } }),
  ]);
}

// Mounts the rows of `rows` around the visible part of `main`; returns the tbody and a function
// that brings row `index` into view and focuses it.
function windowedBody(main, rows) {
  const tbody = element("tbody");
  const windowed = rows.length >= WINDOWED_TABLE_THRESHOLD;
  let rowHeight = ESTIMATED_ROW_PX;
  let range = [0, 0];
  const top = windowed ? spacerRow() : null;
  const bottom = windowed ? spacerRow() : null;

  const focusRow = (index) => {
    if (index < 0 || index >= rows.length) return;
    if (windowed && (index < range[0] || index >= range[1])) {
      const table = tbody.closest("table");
      const head = table?.tHead?.offsetHeight ?? 0;
      main.scrollTop = (table?.offsetTop ?? 0) + head + index * rowHeight - main.clientHeight / 2;
      update();
    }
    tbody.querySelector(`tr[data-row-index="${index}"]`)?.focus();
  };

  function update() {
    const table = tbody.closest("table");
    if (!table) return;
    const head = table.tHead?.offsetHeight ?? 0;
    const offset = main.scrollTop - table.offsetTop - head;
    const first = Math.max(0, Math.floor(offset / rowHeight) - OVERSCAN_ROWS);
    const last = Math.min(rows.length, Math.ceil((offset + main.clientHeight) / rowHeight) + OVERSCAN_ROWS);
    if (first === range[0] && last === range[1]) return;
    range = [first, last];
    // Rows that stay in the window stay in the page (so a focused row keeps the focus); only the
    // rows that enter are made.
    const kept = new Map();
    for (const tr of tbody.querySelectorAll("tr[data-row-index]")) {
      const index = Number(tr.dataset.rowIndex);
      if (index < first || index >= last) tr.remove();
      else kept.set(index, tr);
    }
    let cursor = top;
    for (let index = first; index < last; index += 1) {
      const tr = kept.get(index) ?? tableRow(rows[index], index, focusRow);
      if (cursor.nextSibling !== tr) cursor.after(tr);
      cursor = tr;
    }
    top.firstChild.style.height = `${first * rowHeight}px`;
    bottom.firstChild.style.height = `${(rows.length - last) * rowHeight}px`;
  }

  if (!windowed) {
    tbody.append(...rows.map((row, index) => tableRow(row, index, focusRow)));
    return { tbody, start: () => {} };
  }
  const start = () => {
    tbody.append(top, bottom);
    update();
    // The real height of a row, once one is laid out; the spacers follow it from then on.
    const sample = tbody.querySelector("tr[data-row-index]");
    const measured = sample?.getBoundingClientRect().height;
    if (measured && Math.abs(measured - rowHeight) > 0.5) {
      rowHeight = measured;
      range = [0, 0];
      update();
    }
    let pending = false;
    const onScroll = () => {
      if (pending) return;
      pending = true;
      requestAnimationFrame(() => {
        pending = false;
        update();
      });
    };
    main.addEventListener("scroll", onScroll, { passive: true });
    scrollHandlers.set(main, onScroll);
  };
  return { tbody, start };
}

export function renderTable(main, board) {
  const previous = scrollHandlers.get(main);
  if (previous) main.removeEventListener("scroll", previous);
  scrollHandlers.delete(main);
  const result = filterResult(board, "board");
  const rows = tableRows(result.entries, board.releases);
  const windowed = rows.length ? windowedBody(main, rows) : null;
  const body = windowed
    ? element("table", { className: "card-table", attrs: { id: "cardTable" } }, [
        element("thead", {}, [
          element(
            "tr",
            {},
            COLUMNS.map((name) => element("th", { text: name, attrs: { scope: "col" } })),
          ),
        ]),
        windowed.tbody,
      ])
    : element("p", {
        className: "empty-state table-empty",
        text: result.total ? "No cards match the current filters." : "This board has no cards yet.",
      });
  main.replaceChildren(element("div", { className: "table-view" }, [hiddenCardsNotice(board, result), body]));
  windowed?.start();
  restoreViewScroll(main, "table");
  announceFilterResult(board, rows.length);
}

export const tableFeature = { id: "table-view", views: [{ id: "table", render: renderTable }] };
