// The storage worker's side: the work on whole large workspaces that would hold the page for
// seconds runs here. For a board import it parses and checks the file, prepares the board with
// new ids, records its first revision and keeps the board's stored form, then sends the board
// and the revision's snapshot to the page in slices (board-transfer.js). At start-up it reads a
// large stored copy, refuses one beyond what a page can hold, and otherwise judges it and sends
// its boards in slices. At the page's word it writes the live row (the stored form of the
// page's other boards, the boards held here appended) and the import's revision row, so the
// large structured clones of those writes happen here too. For a large workspace it also writes
// every save's live row and hashes its revision texts (large-writes.js).
//
// STORED_TEXT_LIMIT, measured in Chromium on this project's 2-core machines with the workspace
// generator of bench/lib: 50,000 realistic cards are 28.6 million characters of stored JSON
// and took the page 11.8 s from reload to a usable board with 240 MB of script heap (110 MB
// once loaded through this worker); 16,000 cards of 3,200 characters each, 51 million, load
// as well. 200,000 realistic cards are 115 million characters, four times the 50,000, which a
// page cannot hold well; a 200,000-card import of titles alone stores about 15 million. The
// limit, 80 million, keeps every workspace the page works with (including a few full 20 MB
// imports) and refuses the rest before any of it is copied into the page.
import { compactBoardCardDefaults } from "../core/cards.js";
import { id } from "../core/ids.js";
import { recordRevisionEntry, revisionSnapshot, strongRevisionFingerprint } from "../core/revision-history.js";
import { revisionFingerprint, withoutRevisions } from "../core/stored-state.js";
import { nestingDepthExceeds, prepareImportedBoard, TOO_DEEP_MESSAGE } from "../model/board-files.js";
import { FOREIGN_KINDS, foreignBoardFile } from "../model/importers/foreign-import.js";
import { sendBoard } from "./board-transfer.js";
import { putLiveRow, readLiveRow } from "./live-database.js";
import { exportText, judgeStoredCopy } from "./stored-copy.js";
import { putRevisionRowsNow, writeRevisionRowsNow } from "./revision-store.js";

export const STORED_TEXT_LIMIT = 80_000_000;

export const IMPORT_CHANGE = "Imported board from JSON";

// The import's first revision, recorded on the new board as the page records every other one.
export async function recordImportRevision(board, change = IMPORT_CHANGE) {
  const snapshot = revisionSnapshot(board);
  const text = JSON.stringify(snapshot);
  const fingerprint = await strongRevisionFingerprint(text);
  board.revisions = [];
  return recordRevisionEntry(board.revisions, {
    snapshot,
    fingerprint,
    shortFingerprint: () => revisionFingerprint(text),
    now: Date.now(),
    forceRevision: true,
    revisionChanges: [change],
    makeId: () => id("revision"),
    measure: (value) => (value === snapshot ? text.length : JSON.stringify(value).length),
  });
}

// Per import: the prepared board and its stored form, until the page releases it.
const held = new Map();
// Answers waiting for the page to ask for them: posted all at once, the slices would queue up
// ahead of the page's own timers and input and be taken in one long run.
const outbox = [];

function sendNext(post) {
  const next = outbox.shift();
  if (next) post(next);
}

function errorRecord(error) {
  return { name: error?.name || "Error", message: error?.message || "" };
}

// A file of another tool (`foreign`: { kind, options }) becomes a board file first and then
// takes the same checks, preparation and revision as a Tambry board file.
async function prepareForeign({ jobId, file, takenNames = [], foreign }, post) {
  try {
    const bytes = typeof file === "string" ? new TextEncoder().encode(file) : await file.arrayBuffer();
    const converted = foreignBoardFile(foreign.kind, bytes, foreign.options);
    const { board, report } = prepareImportedBoard(converted.board, takenNames);
    await hold(jobId, board, { ...report, foreign: converted.report }, FOREIGN_KINDS[foreign.kind].change, post);
  } catch (error) {
    post({ jobId, type: "failed", error: errorRecord(error) });
  }
}

async function hold(jobId, board, report, change, post) {
  const recorded = await recordImportRevision(board, change);
  const [{ snapshot, ...entry }] = board.revisions;
  const plain = withoutRevisions(board);
  held.set(jobId, { board, entry: board.revisions[0], storedBoards: [compactBoardCardDefaults(plain, false)] });
  const piece = (part) => outbox.push({ jobId, type: "piece", piece: part });
  sendBoard(plain, "board", piece);
  if (snapshot) sendBoard(snapshot, "snapshot", piece);
  outbox.push({ jobId, type: "prepared", report, recorded, entry });
  sendNext(post);
}

async function prepare({ jobId, file, takenNames = [], foreign }, post) {
  if (foreign) return prepareForeign({ jobId, file, takenNames, foreign }, post);
  let source;
  try {
    source = JSON.parse(typeof file === "string" ? file : await file.text());
  } catch {
    post({ jobId, type: "failed", notJson: true });
    return;
  }
  try {
    if (nestingDepthExceeds(source)) throw new Error(TOO_DEEP_MESSAGE);
    const { board, report } = prepareImportedBoard(source, takenNames);
    source = null;
    await hold(jobId, board, report, IMPORT_CHANGE, post);
  } catch (error) {
    post({ jobId, type: "failed", error: errorRecord(error) });
  }
}

// A write's result as a message can carry it (an error is not cloned whole by every browser).
function plainResult(result) {
  return result.error ? { ...result, error: errorRecord(result.error) } : result;
}

function unknownJob(jobId, post) {
  post({ jobId, type: "failed", error: { name: "InvalidStateError", message: "That import is no longer held." } });
}

async function writeRow({ jobId, snapshot, options }, post) {
  const job = held.get(jobId);
  if (!job) return unknownJob(jobId, post);
  const data = { ...snapshot, boards: [...snapshot.boards, ...job.storedBoards] };
  post({ jobId, type: "written", result: plainResult(await putLiveRow(data, options)) });
}

async function storeRevision({ jobId, retainedIds }, post) {
  const job = held.get(jobId);
  if (!job) return unknownJob(jobId, post);
  // The page queued this write behind its own; here it runs at once.
  const ok = await writeRevisionRowsNow(job.board.id, [job.entry], retainedIds);
  post({ jobId, type: "revision-stored", ok });
}

// About the length of the value's JSON text, walked without recursion and without making it.
export function storedTextLength(value) {
  let length = 0;
  const pending = [value];
  while (pending.length) {
    const item = pending.pop();
    if (typeof item === "string") length += item.length + 2;
    else if (item === null || typeof item !== "object") length += 5;
    else if (Array.isArray(item)) {
      length += 1 + item.length;
      for (const child of item) pending.push(child);
    } else {
      for (const [key, child] of Object.entries(item)) {
        length += key.length + 4;
        pending.push(child);
      }
    }
  }
  return length;
}

// Reads the live row; a small one, a damaged one or one of another build is left to the page's
// own reading ("page"), a large usable one comes in slices ("loaded").
async function load({ jobId, largeFrom }, post) {
  const read = await readLiveRow();
  if (!read.ok || !read.exists || read.foreign) return post({ jobId, type: "page" });
  const characters = storedTextLength(read.data);
  if (characters > STORED_TEXT_LIMIT) return post({ jobId, type: "too-large", characters, version: read.version });
  if (characters < largeFrom) return post({ jobId, type: "page" });
  const verdict = judgeStoredCopy(read.data);
  if (!verdict.workspace || verdict.kept) return post({ jobId, type: "page" });
  const { workspace } = verdict;
  held.set(jobId, { storedBoards: workspace.boards.map((board) => compactBoardCardDefaults(board, false)) });
  const piece = (part) => outbox.push({ jobId, type: "piece", piece: part });
  workspace.boards.forEach((board, index) => sendBoard(board, index, piece));
  outbox.push({
    jobId,
    type: "loaded",
    boardCount: workspace.boards.length,
    schemaVersion: workspace.schemaVersion,
    activeBoardId: workspace.activeBoardId,
    version: read.version,
    updatedAt: read.updatedAt,
  });
  return sendNext(post);
}

// The live row of a large workspace, written for the page (large-writes.js); answered by request id,
// since a hash asked for later may be ready first.
async function putRow({ requestId, data, options }, post) {
  post({ requestId, type: "put", result: plainResult(await putLiveRow(data, options)) });
}

// Revision rows the page made, a large snapshot sent as its JSON text (large-writes.js).
async function putRevisionRows({ requestId, boardId, rows, retainedIds }, post) {
  let ok;
  try {
    const made = rows.map(({ row, snapshotText }) => {
      if (snapshotText !== undefined) row.data.snapshot = JSON.parse(snapshotText);
      return row;
    });
    ok = await putRevisionRowsNow(boardId, made, retainedIds);
  } catch {
    ok = false;
  }
  post({ requestId, type: "revision-rows", ok });
}

async function fingerprint({ requestId, text }, post) {
  try {
    post({ requestId, type: "fingerprint", fingerprint: await strongRevisionFingerprint(text) });
  } catch (error) {
    post({ requestId, type: "failed", error: errorRecord(error) });
  }
}

// The live row as the file Diagnostics exports, made here so the page never holds the text.
async function exportRow({ jobId }, post) {
  const read = await readLiveRow();
  if (!read.ok || !read.exists) return post({ jobId, type: "failed", error: { name: "NotFoundError", message: "" } });
  return post({ jobId, type: "exported", blob: new Blob([exportText(read.data)], { type: "application/json" }) });
}

// Answers one message of the page; `post` sends the answers back.
export function answerStorageRequest(message, post) {
  if (message?.type === "put") return putRow(message, post);
  if (message?.type === "fingerprint") return fingerprint(message, post);
  if (message?.type === "revision-rows") return putRevisionRows(message, post);
  if (message?.type === "prepare") return prepare(message, post);
  if (message?.type === "load") return load(message, post);
  if (message?.type === "export-row") return exportRow(message, post);
  if (message?.type === "write") return writeRow(message, post);
  if (message?.type === "store-revision") return storeRevision(message, post);
  if (message?.type === "more") sendNext(post);
  if (message?.type === "release") held.delete(message.jobId);
  return undefined;
}
