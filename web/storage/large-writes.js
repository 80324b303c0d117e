// Saving a large workspace without holding the page for its copies. On a board of tens of
// thousands of cards one edit's save read the whole stored row back for its version check
// (about 0.8 s of structured-clone reading on a 28-million-character row, and as much again of
// collection), hashed the board's revision text in the page (0.3–0.8 s of encoding) and, while
// the newest revision was a checkpoint, put its whole snapshot in the revision store (2.1 s:
// the clone, and a second copy the database makes to read the row's index key). All three run
// here in a storage worker kept for the rest of the page's life; the page pays the copy of the
// live row it posts and only a string copy for the rest. Small workspaces keep the page's own
// path: it takes a moment there and a worker would only add a hop.
//
// A worker that stops is not started again: the page's own path serves from then on. A write
// that was in flight when it stopped is reported as failed (it may have landed; the next write
// then meets a row newer than its base and is judged as any newer row is).
import { strongRevisionFingerprint } from "../core/revision-history.js";
import { breather } from "../core/steps.js";
import { openLiveDatabase, putLiveRow } from "./live-database.js";
import { queueRevisionWrite, rowOf, writeRevisionRows, writeRevisionRowsNow } from "./revision-store.js";
import { startStorageWorker, stopped, writeAnswer } from "./storage-worker-client.js";

// From this many cards a workspace's live row is written by the worker. Measured on this
// project's 2-core machines: 50,000 realistic cards store about 28 million characters and the
// page's read-back took 0.8 s; 5,000 plain cards (0.6 million) still took 30–60 ms of a card
// move's 130–190 ms; below 2,000 the read-back is a few milliseconds.
export const LARGE_WORKSPACE_CARDS = 2000;
// From this length a revision text is hashed, and a row holding its snapshot written, by the
// worker: encoding the text for the hash took the page about 30 ms per 600,000 characters.
export const LARGE_TEXT_CHARACTERS = 250_000;

const channel = { worker: undefined, waiting: new Map(), nextId: 1 };

function lose() {
  channel.worker?.terminate();
  channel.worker = null;
  const waiting = [...channel.waiting.values()];
  channel.waiting.clear();
  for (const { reject } of waiting) reject(stopped());
}

function worker() {
  if (channel.worker !== undefined) return channel.worker;
  channel.worker = startStorageWorker();
  channel.worker?.addEventListener("message", ({ data }) => {
    const waiting = channel.waiting.get(data?.requestId);
    if (!waiting) return;
    channel.waiting.delete(data.requestId);
    waiting.resolve(data);
  });
  channel.worker?.addEventListener("error", (event) => {
    event.preventDefault?.();
    lose();
  });
  channel.worker?.addEventListener("messageerror", lose);
  return channel.worker;
}

function ask(message) {
  const target = worker();
  if (!target) return Promise.reject(stopped());
  const requestId = channel.nextId;
  channel.nextId += 1;
  return new Promise((resolve, reject) => {
    channel.waiting.set(requestId, { resolve, reject });
    try {
      target.postMessage({ ...message, requestId });
    } catch (error) {
      channel.waiting.delete(requestId);
      reject(error);
    }
  });
}

// Whether a workspace (or `{ boards: [board] }`) holds at least LARGE_WORKSPACE_CARDS cards;
// counts container lengths only.
export function isLargeWorkspace(workspace) {
  let cards = 0;
  for (const board of Array.isArray(workspace?.boards) ? workspace.boards : [])
    for (const field of ["lists", "triage", "suggestions"])
      for (const container of Array.isArray(board?.[field]) ? board[field] : []) {
        cards += Array.isArray(container?.cards) ? container.cards.length : 0;
        if (cards >= LARGE_WORKSPACE_CARDS) return true;
      }
  return false;
}

// The live row's put (live-database.js) run by the worker. The page's own handle decides whether
// the database is usable (a database of another build, or one that would not open, is never
// written). The stored workspace this page built on stays here: only when the worker finds a
// newer row is it needed, and then the page judges that row itself.
export async function putLargeRow(data, options = {}) {
  if (!(await openLiveDatabase()) || !worker()) return putLiveRow(data, options);
  const { base, ...sent } = options;
  let answer;
  try {
    // Posting the row copies it (half a second at 50,000 cards): a task of its own, apart from
    // the edit that asked for the save.
    await breather();
    answer = await ask({ type: "put", data, options: sent });
  } catch (error) {
    return { ok: false, quota: false, error };
  }
  const result = writeAnswer(answer);
  if (result.stale && base !== undefined) return putLiveRow(data, { ...options, fault: null });
  return result;
}

// SHA-256 of a revision text as strongRevisionFingerprint gives it; long texts are hashed by the
// worker, and by the page when the worker cannot (it stopped, or has no SHA-256 where the page
// has one).
export async function revisionTextFingerprint(text) {
  if (text.length < LARGE_TEXT_CHARACTERS || !worker()) return strongRevisionFingerprint(text);
  const answer = await ask({ type: "fingerprint", text }).catch(() => null);
  return answer?.type === "fingerprint" ? answer.fingerprint : strongRevisionFingerprint(text);
}

// The revision rows writer for a recording whose snapshot has the JSON text `text` (made for its
// fingerprint): a row holding that snapshot is made by the worker from the text, which JSON
// parsing turns back into the snapshot exactly as it serialises. Other rows, short texts, and a
// page without the worker take the page's own write.
export function revisionRowsWriter(snapshot, text) {
  if (text.length < LARGE_TEXT_CHARACTERS || !worker()) return writeRevisionRows;
  return (boardId, entries, retainedIds) =>
    queueRevisionWrite(async () => {
      if (!entries.some((entry) => entry?.snapshot === snapshot) || !worker())
        return writeRevisionRowsNow(boardId, entries, retainedIds);
      let rows;
      try {
        rows = entries.map((entry) =>
          entry.snapshot === snapshot
            ? { row: rowOf(boardId, { ...entry, snapshot: null }), snapshotText: text }
            : { row: rowOf(boardId, entry) },
        );
      } catch {
        return false;
      }
      try {
        const answer = await ask({ type: "revision-rows", boardId, rows, retainedIds });
        return answer.ok === true;
      } catch {
        // A worker that stopped ended its transaction unwritten; the page writes the rows itself.
        return writeRevisionRowsNow(boardId, entries, retainedIds);
      }
    });
}
