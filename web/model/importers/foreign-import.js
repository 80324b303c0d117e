// A file from another tool as a board file for the board import: `kind` is "trello",
// "github" or "csv"; the bytes are read as UTF-8. Returns { board, report } where the report
// says what came over and what was left out, or fails with a message naming the line or field.
import { csvBoardFile } from "./csv-board.js";
import { githubIssuesBoardFile } from "./github-issues.js";
import { refuse } from "./import-refusal.js";
import { trelloBoardFile } from "./trello.js";
import { utf8Text } from "./utf8-text.js";

export const FOREIGN_KINDS = {
  trello: { label: "Trello board (JSON)", accept: ".json,application/json", change: "Imported board from Trello" },
  github: { label: "GitHub issues (JSON)", accept: ".json,application/json", change: "Imported GitHub issues" },
  csv: { label: "CSV of bug reports", accept: ".csv,.tsv,.txt,text/csv", change: "Imported bug reports from CSV" },
};

function parsedJson(text) {
  try {
    return JSON.parse(text);
  } catch (error) {
    throw refuse(`The file is not valid JSON (${error.message}).`);
  }
}

export function foreignBoardFile(kind, bytes, options = {}) {
  const text = utf8Text(bytes);
  if (kind === "trello") return trelloBoardFile(parsedJson(text));
  if (kind === "github") return githubIssuesBoardFile(text, options.name);
  if (kind === "csv") return csvBoardFile(text, options.mapping, options.name);
  throw refuse("Tambry does not know that kind of file.");
}
