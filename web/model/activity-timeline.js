// The workspace activity timeline as plain rules: every activity entry of every card of every
// board as one row, newest first, and the board choice and search that narrow them.
import { forEachBoardCard } from "../core/containers.js";
import { textOf } from "../core/json.js";

export const TIMELINE_ROW_LIMIT = 500;

export function workspaceActivityRows(boards) {
  const rows = [];
  for (const board of boards) {
    forEachBoardCard(board, (card, container) => {
      for (const entry of Array.isArray(card.activity) ? card.activity : []) {
        if (!entry) continue;
        rows.push({
          id: entry.id,
          text: String(entry.text ?? ""),
          createdAt: String(entry.createdAt ?? ""),
          boardId: board.id,
          boardName: textOf(board.name),
          cardId: card.id,
          cardTitle: textOf(card.title),
          containerName: String(container.name ?? ""),
        });
      }
    });
  }
  return rows.sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0));
}

// boardId: "" for every board; query: matched against the activity text, the card title, the
// board name and the container name together.
export function filterActivityRows(rows, { boardId = "", query = "" } = {}, limit = TIMELINE_ROW_LIMIT) {
  const needle = String(query).trim().toLowerCase();
  const kept = [];
  for (const row of rows) {
    if (boardId && row.boardId !== boardId) continue;
    const haystack = `${row.text} ${row.cardTitle} ${row.boardName} ${row.containerName}`.toLowerCase();
    if (needle && !haystack.includes(needle)) continue;
    kept.push(row);
    if (kept.length === limit) break;
  }
  return kept;
}
