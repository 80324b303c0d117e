// Reading and preparing an imported board file for the page. A file of 200,000 cards is parsed,
// checked, given new ids, its first revision recorded and its stored form made in a background
// worker (board-import-work.js); the page receives the board in slices and stays responsive.
// The commit write of the workspace with the new board and the write of its revision go
// through the page's own queues and are performed by the worker, which holds the board's
// stored form, so no long structured clone of the board runs on the page either. Where no
// worker can run (or its script fails to load) the same steps run on the page, paced.
import { compactBoardCardDefaults } from "../core/cards.js";
import { APP_BUILD } from "../core/constants.js";
import { withoutRevisions } from "../core/stored-state.js";
import { nestingDepthExceedsPaced, prepareImportedBoardPaced, TOO_DEEP_MESSAGE } from "../model/board-files.js";
import { recordImportRevision } from "./board-import-work.js";
import { boardReceiver } from "./board-transfer.js";
import { queueRevisionWrite } from "./revision-store.js";

export const IMPORT_WORKER_URL = `import-worker.js?v=${encodeURIComponent(APP_BUILD)}`;

function notJson() {
  return Object.assign(new Error("The file is not valid JSON."), { notJson: true });
}

function startWorker() {
  try {
    return typeof Worker === "function" ? new Worker(IMPORT_WORKER_URL) : null;
  } catch {
    return null;
  }
}

function errorOf(record) {
  return typeof DOMException === "function"
    ? new DOMException(record?.message || "", record?.name || "Error")
    : Object.assign(new Error(record?.message || ""), { name: record?.name || "Error" });
}

// One worker per import; its answers arrive in the order asked.
function connect(worker) {
  const waiting = [];
  const receiver = boardReceiver();
  const lost = () => {
    for (const { reject } of waiting.splice(0))
      reject(Object.assign(new Error("The import worker stopped."), { workerLost: true }));
  };
  worker.addEventListener("message", ({ data }) => {
    if (data?.type !== "piece") {
      waiting.shift()?.resolve(data);
      return;
    }
    receiver.receive(data.piece);
    // The next slice is asked for after the page's other tasks have had their turn.
    setTimeout(() => worker.postMessage({ jobId: 1, type: "more" }), 0);
  });
  worker.addEventListener("error", (event) => {
    event.preventDefault?.();
    lost();
  });
  worker.addEventListener("messageerror", lost);
  let last = Promise.resolve();
  const ask = (message) => {
    const answer = new Promise((resolve, reject) => waiting.push({ resolve, reject }));
    worker.postMessage({ jobId: 1, ...message });
    last = answer.catch(() => undefined);
    return answer;
  };
  return { ask, receiver, settled: () => last };
}

async function prepareInWorker(worker, file) {
  const { ask, receiver, settled } = connect(worker);
  const answer = await ask({ type: "prepare", file });
  if (answer.type === "failed") throw answer.notJson ? notJson() : new Error(answer.error?.message || "");
  const board = receiver.board("board");
  const snapshot = receiver.board("snapshot");
  board.revisions = [snapshot ? { ...answer.entry, snapshot } : answer.entry];
  const stored = (answer) => {
    if (answer.type === "failed") return { ok: false, quota: false, error: errorOf(answer.error) };
    return answer.result.error ? { ...answer.result, error: errorOf(answer.result.error) } : answer.result;
  };
  return {
    board,
    report: answer.report,
    recorded: answer.recorded,
    rowWriter: {
      boardId: board.id,
      put: (partial, options) => ask({ type: "write", snapshot: partial, options }).then(stored),
      // Only when the database refused: the key-value copy needs the whole stored form here.
      complete: (partial) => ({
        ...partial,
        boards: [...partial.boards, compactBoardCardDefaults(withoutRevisions(board), false)],
      }),
    },
    writeRevisionRows: (boardId, entries, retainedIds) =>
      queueRevisionWrite(() => ask({ type: "store-revision", retainedIds }).then((reply) => reply.ok === true)),
    release: () => settled().then(() => worker.terminate()),
  };
}

async function prepareOnPage(file) {
  let source;
  try {
    source = JSON.parse(typeof file === "string" ? file : await file.text());
  } catch {
    throw notJson();
  }
  if (await nestingDepthExceedsPaced(source)) throw new Error(TOO_DEEP_MESSAGE);
  const { board, report } = await prepareImportedBoardPaced(source);
  const recorded = await recordImportRevision(board);
  return { board, report, recorded, rowWriter: null, writeRevisionRows: undefined, release: async () => {} };
}

// The prepared import of `file` (a File or its text): { board (with its first revision),
// report, recorded, rowWriter, writeRevisionRows, release() }. Fails with the reason: an error
// marked `notJson`, or one whose message says what is wrong with the file.
export async function prepareBoardImport(file, createWorker = startWorker) {
  const worker = createWorker();
  if (worker) {
    try {
      return await prepareInWorker(worker, file);
    } catch (error) {
      if (!error?.workerLost) {
        worker.terminate();
        throw error;
      }
      worker.terminate();
    }
  }
  return prepareOnPage(file);
}
