// Comma-separated text as RFC 4180 writes it: cells split by one delimiter, a cell in double
// quotes may hold the delimiter, line breaks and doubled quotes, records end with CRLF or LF.
// The delimiter is the one of comma, semicolon and tab that the header line uses most outside
// quotes. Every refusal names the line (counted in the text, so a quoted line break counts).
import { formatCount, refuse } from "./import-refusal.js";

export const CSV_COLUMN_LIMIT = 200;
export const CSV_CELL_LIMIT = 1_000_000;
const DELIMITERS = [",", ";", "\t"];

export function detectDelimiter(text) {
  const counts = new Map(DELIMITERS.map((delimiter) => [delimiter, 0]));
  let quoted = false;
  for (let index = 0; index < text.length; index += 1) {
    const char = text[index];
    if (char === '"') quoted = !quoted;
    else if (!quoted && (char === "\n" || char === "\r")) break;
    else if (!quoted && counts.has(char)) counts.set(char, counts.get(char) + 1);
  }
  let best = ",";
  for (const [delimiter, count] of counts) if (count > counts.get(best)) best = delimiter;
  return best;
}

// Yields { line, cells } for every record, `line` being where the record starts (from 1). A blank
// line between records is skipped.
export function* csvRecords(text, delimiter = detectDelimiter(text)) {
  let index = 0;
  let line = 1;
  const length = text.length;
  while (index < length) {
    const start = line;
    const cells = [];
    let ended = false;
    while (!ended) {
      let cell = "";
      if (text[index] === '"') {
        const opened = line;
        index += 1;
        for (;;) {
          const close = text.indexOf('"', index);
          if (close < 0) throw refuse(`Line ${opened}: a quoted cell opened here is never closed.`);
          const part = text.slice(index, close);
          for (let at = part.indexOf("\n"); at >= 0; at = part.indexOf("\n", at + 1)) line += 1;
          cell += part;
          if (text[close + 1] === '"') {
            cell += '"';
            index = close + 2;
          } else {
            index = close + 1;
            break;
          }
          if (cell.length > CSV_CELL_LIMIT) break;
        }
        const next = text[index];
        if (index < length && next !== delimiter && next !== "\n" && next !== "\r") {
          throw refuse(`Line ${line}: text follows the closing quote of a cell.`);
        }
      } else {
        let end = index;
        while (end < length) {
          const char = text[end];
          if (char === delimiter || char === "\n" || char === "\r") break;
          if (char === '"') throw refuse(`Line ${line}: a quote sits inside an unquoted cell.`);
          end += 1;
        }
        cell = text.slice(index, end);
        index = end;
      }
      if (cell.length > CSV_CELL_LIMIT) {
        throw refuse(
          `Line ${start}, column ${cells.length + 1}: a cell is longer than ${formatCount(CSV_CELL_LIMIT)} characters.`,
        );
      }
      cells.push(cell);
      if (cells.length > CSV_COLUMN_LIMIT) {
        throw refuse(
          `Line ${start} has more than ${formatCount(CSV_COLUMN_LIMIT)} columns; Tambry reads at most ${formatCount(CSV_COLUMN_LIMIT)}.`,
        );
      }
      if (index >= length) ended = true;
      else if (text[index] === delimiter) index += 1;
      else {
        if (text[index] === "\r" && text[index + 1] === "\n") index += 1;
        index += 1;
        line += 1;
        ended = true;
      }
    }
    if (cells.length === 1 && cells[0] === "") continue;
    yield { line: start, cells };
  }
}

// The header and the rows of the text: { delimiter, header, rows: [{ line, cells }] }. Rows
// shorter than the header are filled with empty cells; a longer one is refused.
export function parseCsv(text, { maxRows = Infinity } = {}) {
  const delimiter = detectDelimiter(text);
  const records = csvRecords(text, delimiter);
  const first = records.next();
  if (first.done) throw refuse("The file is empty: line 1 should hold the column names.");
  const header = first.value.cells.map((name) => name.trim());
  const rows = [];
  for (const record of records) {
    if (record.cells.length > header.length) {
      throw refuse(`Line ${record.line} has ${record.cells.length} cells; the header on line 1 has ${header.length}.`);
    }
    while (record.cells.length < header.length) record.cells.push("");
    rows.push(record);
    if (rows.length >= maxRows) break;
  }
  if (!rows.length && maxRows > 0) throw refuse("The file holds only a header on line 1 and no rows below it.");
  return { delimiter, header, rows };
}
