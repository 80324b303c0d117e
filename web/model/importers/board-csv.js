// A board's cards as CSV with the column names the CSV import recognises, so a file written
// here comes back with its mapping guessed. Formula-like cells are written as text (csv-write.js).
import { csvText } from "./csv-write.js";

const HEADER = ["Title", "Description", "Status", "Priority", "Created", "Reporter", "URL"];

export function boardCsvText(board) {
  const rows = [HEADER];
  for (const field of ["lists", "triage", "suggestions"]) {
    for (const container of Array.isArray(board[field]) ? board[field] : []) {
      for (const card of Array.isArray(container?.cards) ? container.cards : []) {
        if (!card) continue;
        rows.push([
          card.title,
          card.description,
          container.name,
          card.priority,
          card.createdAt,
          card.reporter,
          card.sourceUrl,
        ]);
      }
    }
  }
  return csvText(rows);
}
