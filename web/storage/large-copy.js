// Start-up's first look at the stored row, taken by the storage worker (storage-work.js) so the
// page never copies a large row in one piece: a row beyond what a page can hold is refused
// unread, a large usable one arrives in slices, and anything else is left to the page's own
// reading (hydration.js). The worker stays until the page's first write, which it performs from
// the stored form it already holds, unless the workspace changed meanwhile.
import { compactBoardCardDefaults } from "../core/cards.js";
import { connect, rowWriter, startStorageWorker } from "./storage-worker-client.js";
import { STORED_TEXT_LIMIT } from "./storage-work.js";

export { STORED_TEXT_LIMIT };

// Below this the page reads the row itself, as it always has: that takes it a moment only.
export const LARGE_ROW_CHARACTERS = 4_000_000;

// { kind: "page" } | { kind: "too-large", characters, version } | { kind: "loaded", workspace,
// version, updatedAt, rowWriter, release() }. `largeFrom`: the size from which a usable row is
// loaded here (Infinity when the page must judge it against another copy).
export async function readLargeStoredCopy(
  { largeFrom = LARGE_ROW_CHARACTERS } = {},
  createWorker = startStorageWorker,
) {
  const worker = createWorker();
  if (!worker) return { kind: "page" };
  const { ask, receiver, close } = connect(worker);
  let answer;
  try {
    answer = await ask({ type: "load", largeFrom });
  } catch {
    answer = null;
  }
  if (answer?.type === "too-large") {
    worker.terminate();
    return { kind: "too-large", characters: answer.characters, version: answer.version };
  }
  if (answer?.type !== "loaded") {
    worker.terminate();
    return { kind: "page" };
  }
  const boards = Array.from({ length: answer.boardCount }, (_, index) => receiver.board(index));
  return {
    kind: "loaded",
    workspace: { schemaVersion: answer.schemaVersion, boards, activeBoardId: answer.activeBoardId },
    version: answer.version,
    updatedAt: answer.updatedAt,
    rowWriter: rowWriter(
      ask,
      boards.map((board) => board.id),
      (partial) => ({
        ...partial,
        boards: [...partial.boards, ...boards.map((b) => compactBoardCardDefaults(b, false))],
      }),
    ),
    release: () => close(),
  };
}

// The live row as an export file made by the worker, so a row too large for the page is never
// copied into it: { blob } or null when the row cannot be read.
export async function exportLargeRow(createWorker = startStorageWorker) {
  const worker = createWorker();
  if (!worker) return null;
  const { ask } = connect(worker);
  try {
    const answer = await ask({ type: "export-row" });
    return answer?.type === "exported" ? { blob: answer.blob } : null;
  } catch {
    return null;
  } finally {
    worker.terminate();
  }
}
