// A CSV file of bug reports as a board file: every row a bug report, placed in the triage stage
// its status names (Raw Intake when it names none), with the fields the column mapping gives.
import { guessCsvMapping } from "./csv-mapping.js";
import { parseCsv } from "./csv-parse.js";
import { refuse } from "./import-refusal.js";
import { emptyBoardFile, fitCounter, fitNotes, foreignCard, isoTime, triageStage } from "./foreign-board.js";
import { safeExternalUrl } from "../../core/urls.js";

const STAGE_FOR_STATUS = [
  [/^(resolved|closed|fixed|done|verified|wontfix|won't fix|complete|completed)$/, "resolved"],
  [/^(duplicate|invalid|spam|noise|rejected|duplicate \/ noise)$/, "noise"],
  [/^(needs info|needinfo|more info|waiting|feedback|requires more information)$/, "info"],
  [/^(confirmed|triaged|accepted|assigned|in progress|reopened|clean|clean bugs)$/, "clean"],
  [/^(review|needs review|pending)$/, "review"],
];

export function stageForStatus(status) {
  const text = String(status).toLowerCase().replace(/[_-]+/g, " ").trim();
  return STAGE_FOR_STATUS.find(([pattern]) => pattern.test(text))?.[1] || "raw";
}

const PRIORITY_FOR_TEXT = [
  [/^(p0|blocker|critical|urgent|highest|s1)$/, "p0"],
  [/^(p1|high|major|s2)$/, "p1"],
  [/^(p2|medium|normal|moderate|s3)$/, "p2"],
  [/^(p[3-9]|low|lowest|minor|trivial|enhancement|s4)$/, "p3"],
];

export function priorityFor(text) {
  const value = String(text).toLowerCase().trim();
  return PRIORITY_FOR_TEXT.find(([pattern]) => pattern.test(value))?.[1] || "";
}

// The header and first rows for the mapping step, with the guessed mapping.
export function csvPreview(text, rowCount = 5) {
  const { delimiter, header, rows } = parseCsv(text, { maxRows: rowCount });
  return { delimiter, header, rows: rows.map((row) => row.cells), mapping: guessCsvMapping(header) };
}

// { board, report } for the text and mapping ({ field: column index or -1 }; guessed when
// absent); `name` names the new board.
export function csvBoardFile(text, mapping, name = "Imported bug reports") {
  const { header, rows } = parseCsv(text);
  const chosen = mapping || guessCsvMapping(header);
  if (!(chosen.title >= 0 && chosen.title < header.length)) {
    throw refuse("No column was chosen for the card title: pick one in the column mapping.");
  }
  const cell = (row, field) => (chosen[field] >= 0 ? (row.cells[chosen[field]] ?? "") : "");
  const board = emptyBoardFile(name);
  const fits = fitCounter();
  const stageCounts = new Map();
  let untitled = 0;
  rows.forEach((row, index) => {
    const title = cell(row, "title");
    if (!title.trim()) untitled += 1;
    const card = foreignCard(index + 1, title, cell(row, "description"), fits, {
      priority: priorityFor(cell(row, "priority")),
      reporter: cell(row, "reporter").trim(),
      sourceUrl: safeExternalUrl(cell(row, "url")),
      createdAt: isoTime(cell(row, "created")),
    });
    const stageId = stageForStatus(cell(row, "status"));
    triageStage(board, stageId).cards.push(card);
    stageCounts.set(stageId, (stageCounts.get(stageId) || 0) + 1);
  });
  const used = new Set(Object.values(chosen));
  const unused = header.filter((_, index) => !used.has(index));
  const cameOver = [
    `${rows.length} bug reports`,
    ...board.triage
      .filter((stage) => stageCounts.get(stage.id))
      .map((stage) => `${stageCounts.get(stage.id)} in ${stage.name}`),
    ...fitNotes(fits),
  ];
  if (untitled) cameOver.push(`${untitled} rows without a title are named “Untitled card”`);
  const leftOut = unused.length ? [`Columns not mapped to a card field: ${unused.join(", ")}`] : [];
  return { board, report: { source: "CSV", cameOver, leftOut } };
}
