// The import worker's side: everything of a board import that walks the whole board runs here,
// off the page. It parses and checks the file, prepares the board with new ids, records its
// first revision, and keeps the board's stored form, then sends the board and the revision's
// snapshot to the page in slices (board-transfer.js). At the page's word it writes the live
// row (the other boards' stored form from the page, this board's appended) and the revision
// row, so the large structured clones of those writes happen here too.
import { compactBoardCardDefaults } from "../core/cards.js";
import { id } from "../core/ids.js";
import { recordRevisionEntry, revisionSnapshot, strongRevisionFingerprint } from "../core/revision-history.js";
import { revisionFingerprint, withoutRevisions } from "../core/stored-state.js";
import { nestingDepthExceeds, prepareImportedBoard, TOO_DEEP_MESSAGE } from "../model/board-files.js";
import { sendBoard } from "./board-transfer.js";
import { putLiveRow } from "./live-database.js";
import { writeRevisionRows } from "./revision-store.js";

export const IMPORT_CHANGE = "Imported board from JSON";

// The import's first revision, recorded on the new board as the page records every other one.
export async function recordImportRevision(board) {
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
    revisionChanges: [IMPORT_CHANGE],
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

async function prepare({ jobId, file }, post) {
  let source;
  try {
    source = JSON.parse(typeof file === "string" ? file : await file.text());
  } catch {
    post({ jobId, type: "failed", notJson: true });
    return;
  }
  try {
    if (nestingDepthExceeds(source)) throw new Error(TOO_DEEP_MESSAGE);
    const { board, report } = prepareImportedBoard(source);
    source = null;
    const recorded = await recordImportRevision(board);
    const [{ snapshot, ...entry }] = board.revisions;
    const plain = withoutRevisions(board);
    held.set(jobId, { board, entry: board.revisions[0], storedBoard: compactBoardCardDefaults(plain, false) });
    const piece = (part) => outbox.push({ jobId, type: "piece", piece: part });
    sendBoard(plain, "board", piece);
    if (snapshot) sendBoard(snapshot, "snapshot", piece);
    outbox.push({ jobId, type: "prepared", report, recorded, entry });
    sendNext(post);
  } catch (error) {
    post({ jobId, type: "failed", error: errorRecord(error) });
  }
}

function unknownJob(jobId, post) {
  post({ jobId, type: "failed", error: { name: "InvalidStateError", message: "That import is no longer held." } });
}

async function writeRow({ jobId, snapshot, options }, post) {
  const job = held.get(jobId);
  if (!job) return unknownJob(jobId, post);
  const data = { ...snapshot, boards: [...snapshot.boards, job.storedBoard] };
  const result = await putLiveRow(data, options);
  post({ jobId, type: "written", result: result.error ? { ...result, error: errorRecord(result.error) } : result });
}

async function storeRevision({ jobId, retainedIds }, post) {
  const job = held.get(jobId);
  if (!job) return unknownJob(jobId, post);
  const ok = await writeRevisionRows(job.board.id, [job.entry], retainedIds);
  post({ jobId, type: "revision-stored", ok });
}

// Answers one message of the page; `post` sends the answers back.
export function answerImportRequest(message, post) {
  if (message?.type === "prepare") return prepare(message, post);
  if (message?.type === "write") return writeRow(message, post);
  if (message?.type === "store-revision") return storeRevision(message, post);
  if (message?.type === "more") sendNext(post);
  if (message?.type === "release") held.delete(message.jobId);
  return undefined;
}
