// Reading and preparing an imported board file for the page. A file of 200,000 cards is parsed,
// checked, given new ids, its first revision recorded and its stored form made in a background
// worker (storage-work.js); the page receives the board in slices and stays responsive.
// The commit write of the workspace with the new board and the write of its revision go
// through the page's own queues and are performed by the worker, which holds the board's
// stored form, so no long structured clone of the board runs on the page either. Where no
// worker can run (or its script fails to load) the same steps run on the page, paced.
import { compactBoardCardDefaults } from "../core/cards.js";
import { withoutRevisions } from "../core/stored-state.js";
import { nestingDepthExceedsPaced, prepareImportedBoardPaced, TOO_DEEP_MESSAGE } from "../model/board-files.js";
import { FOREIGN_KINDS, foreignBoardFile } from "../model/importers/foreign-import.js";
import { recordImportRevision } from "./storage-work.js";
import { queueRevisionWrite } from "./revision-store.js";
import { connect, rowWriter, startStorageWorker } from "./storage-worker-client.js";

function notJson() {
  return Object.assign(new Error("The file is not valid JSON."), { notJson: true });
}

async function prepareInWorker(worker, file, takenNames, foreign) {
  const { ask, receiver, close } = connect(worker);
  const answer = await ask({ type: "prepare", file, takenNames, ...(foreign ? { foreign } : {}) });
  if (answer.type === "failed") throw answer.notJson ? notJson() : new Error(answer.error?.message || "");
  const board = receiver.board("board");
  const snapshot = receiver.board("snapshot");
  board.revisions = [snapshot ? { ...answer.entry, snapshot } : answer.entry];
  // The revision row is written behind the page's earlier revision writes; the worker stays
  // until it has been.
  let revisionWrite = Promise.resolve();
  return {
    board,
    report: answer.report,
    recorded: answer.recorded,
    // Only when the database refused does the key-value copy need the whole stored form here.
    rowWriter: rowWriter(ask, [board.id], (partial) => ({
      ...partial,
      boards: [...partial.boards, compactBoardCardDefaults(withoutRevisions(board), false)],
    })),
    writeRevisionRows: (boardId, entries, retainedIds) => {
      revisionWrite = queueRevisionWrite(() =>
        ask({ type: "store-revision", retainedIds }).then((reply) => reply.ok === true),
      );
      return revisionWrite;
    },
    release: () => close(revisionWrite),
  };
}

async function prepareForeignOnPage(file, takenNames, foreign) {
  const bytes = typeof file === "string" ? new TextEncoder().encode(file) : await file.arrayBuffer();
  const converted = foreignBoardFile(foreign.kind, bytes, foreign.options);
  const { board, report } = await prepareImportedBoardPaced(converted.board, takenNames);
  const recorded = await recordImportRevision(board, FOREIGN_KINDS[foreign.kind].change);
  return {
    board,
    report: { ...report, foreign: converted.report },
    recorded,
    rowWriter: null,
    writeRevisionRows: undefined,
    release: async () => {},
  };
}

async function prepareOnPage(file, takenNames, foreign) {
  if (foreign) return prepareForeignOnPage(file, takenNames, foreign);
  let source;
  try {
    source = JSON.parse(typeof file === "string" ? file : await file.text());
  } catch {
    throw notJson();
  }
  if (await nestingDepthExceedsPaced(source)) throw new Error(TOO_DEEP_MESSAGE);
  const { board, report } = await prepareImportedBoardPaced(source, takenNames);
  const recorded = await recordImportRevision(board);
  return { board, report, recorded, rowWriter: null, writeRevisionRows: undefined, release: async () => {} };
}

// The prepared import of `file` (a File or its text), named apart from `takenNames`: { board
// (with its first revision), report, recorded, rowWriter, writeRevisionRows, release() }.
// Fails with the reason: an error marked `notJson`, or one whose message says what is wrong
// with the file. `foreign` ({ kind, options }) names a file of another tool (importers/).
export async function prepareBoardImport(file, createWorker = startStorageWorker, takenNames = [], foreign = null) {
  const worker = createWorker();
  if (worker) {
    try {
      return await prepareInWorker(worker, file, takenNames, foreign);
    } catch (error) {
      if (!error?.workerLost) {
        worker.terminate();
        throw error;
      }
      worker.terminate();
    }
  }
  return prepareOnPage(file, takenNames, foreign);
}
