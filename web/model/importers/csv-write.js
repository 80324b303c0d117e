// Cells written to CSV. A cell that a spreadsheet would run as a formula (it starts with =, +, -,
// @, a tab or a carriage return) is written behind an apostrophe, so it opens as the text it is.
const FORMULA_START = /^[=+\-@\t\r]/;

export function csvCell(value) {
  const text = String(value ?? "");
  const safe = FORMULA_START.test(text) ? `'${text}` : text;
  return /[",\r\n]/.test(safe) ? `"${safe.replaceAll('"', '""')}"` : safe;
}

export function csvText(rows) {
  return rows.map((cells) => cells.map(csvCell).join(",")).join("\r\n") + "\r\n";
}
