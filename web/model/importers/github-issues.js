// GitHub issues as the REST interface lists them for a repository: one JSON array, or several
// pages of it written one after the other. Each issue becomes a bug report in Raw Intake, a
// closed one in Resolved with its close time; pull requests share the listing and are skipped.
import { isRecord } from "../../core/json.js";
import { safeExternalUrl } from "../../core/urls.js";
import { refuse } from "./import-refusal.js";
import { emptyBoardFile, fitCounter, fitNotes, foreignCard, isoTime, triageStage } from "./foreign-board.js";

// The arrays of `text`: pages as the interface returns them may simply follow one another.
export function concatenatedArrays(text) {
  const pages = [];
  let index = 0;
  let line = 1;
  const skipSpace = () => {
    while (index < text.length && /\s/.test(text[index])) {
      if (text[index] === "\n") line += 1;
      index += 1;
    }
  };
  skipSpace();
  while (index < text.length) {
    if (text[index] !== "[") throw refuse(`Line ${line}: GitHub issues come as a JSON array, and this is not one.`);
    const end = arrayEnd(text, index);
    if (end < 0) throw refuse(`Line ${line}: the array that starts here is never closed.`);
    try {
      pages.push(JSON.parse(text.slice(index, end)));
    } catch {
      throw refuse(`Line ${line}: the array that starts here is not valid JSON.`);
    }
    for (let at = index; at < end; at += 1) if (text[at] === "\n") line += 1;
    index = end;
    skipSpace();
  }
  if (!pages.length) throw refuse("The file is empty: it should hold a JSON array of GitHub issues.");
  return pages;
}

// Where the array opened at `start` closes (one past its "]"), or -1.
function arrayEnd(text, start) {
  let depth = 0;
  let inString = false;
  for (let index = start; index < text.length; index += 1) {
    const char = text[index];
    if (inString) {
      if (char === "\\") index += 1;
      else if (char === '"') inString = false;
    } else if (char === '"') inString = true;
    else if (char === "[" || char === "{") depth += 1;
    else if (char === "]" || char === "}") {
      depth -= 1;
      if (depth === 0) return index + 1;
    }
  }
  return -1;
}

const isIssue = (entry) =>
  isRecord(entry) && typeof entry.title === "string" && typeof entry.html_url === "string" && "state" in entry;

function labelNames(issue) {
  return (Array.isArray(issue.labels) ? issue.labels : [])
    .map((label) => (typeof label === "string" ? label : isRecord(label) ? String(label.name ?? "") : ""))
    .filter(Boolean);
}

// { board, report } for the text of the file; `name` names the new board.
export function githubIssuesBoardFile(text, name = "GitHub issues") {
  const pages = concatenatedArrays(text);
  const board = emptyBoardFile(name);
  const fits = fitCounter();
  const raw = triageStage(board, "raw");
  const resolved = triageStage(board, "resolved");
  let serial = 0;
  let pullRequests = 0;
  let closed = 0;
  pages.forEach((page, pageIndex) => {
    page.forEach((entry, index) => {
      if (isRecord(entry) && isRecord(entry.pull_request)) {
        pullRequests += 1;
        return;
      }
      if (!isIssue(entry)) {
        throw refuse(
          `Page ${pageIndex + 1}, entry ${index + 1}: this is not a GitHub issue (the fields “title”, “state” and “html_url” are expected).`,
        );
      }
      serial += 1;
      const card = foreignCard(serial, entry.title, entry.body, fits, {
        reporter: isRecord(entry.user) ? String(entry.user.login ?? "") : "",
        sourceUrl: safeExternalUrl(entry.html_url),
        createdAt: isoTime(entry.created_at),
      });
      const labels = labelNames(entry);
      if (labels.length)
        card.activity.push({ text: `GitHub labels: ${labels.join(", ")}`, createdAt: card.createdAt || "" });
      if (entry.state === "closed") {
        closed += 1;
        card.activity.push({ text: "Closed on GitHub", createdAt: isoTime(entry.closed_at) });
        resolved.cards.push(card);
      } else raw.cards.push(card);
    });
  });
  const cameOver = [
    `${serial - closed} open issues in Raw Intake`,
    `${closed} closed issues in Resolved`,
    ...fitNotes(fits),
  ];
  const leftOut = pullRequests ? [`${pullRequests} pull requests (they are not issues)`] : [];
  return { board, report: { source: "GitHub", cameOver, leftOut } };
}
