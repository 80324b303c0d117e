// The page's side of the storage worker (storage-work.js): starting it, asking it and hearing
// its answers in order, taking boards sent in slices, and writing the live row through it.
import { APP_BUILD } from "../core/constants.js";
import { boardReceiver } from "./board-transfer.js";

export const STORAGE_WORKER_URL = `storage-worker.js?v=${encodeURIComponent(APP_BUILD)}`;

export function startStorageWorker() {
  try {
    return typeof Worker === "function" ? new Worker(STORAGE_WORKER_URL) : null;
  } catch {
    return null;
  }
}

function errorOf(record) {
  return typeof DOMException === "function"
    ? new DOMException(record?.message || "", record?.name || "Error")
    : Object.assign(new Error(record?.message || ""), { name: record?.name || "Error" });
}

export function stopped() {
  return Object.assign(new Error("The storage worker stopped."), { workerLost: true });
}

// One worker per task; its answers arrive in the order asked. `close(after)` ends the worker
// once every question asked and `after` have settled; a question asked later fails at once.
export function connect(worker) {
  const waiting = [];
  const receiver = boardReceiver();
  let closed = false;
  const lost = () => {
    for (const { reject } of waiting.splice(0)) reject(stopped());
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
    if (closed) return Promise.reject(stopped());
    const answer = new Promise((resolve, reject) => waiting.push({ resolve, reject }));
    worker.postMessage({ jobId: 1, ...message });
    last = answer.catch(() => undefined);
    return answer;
  };
  const close = async (after = Promise.resolve()) => {
    await after.catch(() => undefined);
    await last;
    closed = true;
    worker.terminate();
  };
  return { ask, receiver, close };
}

// A write answered by the worker, as the local store expects a write's result.
export function writeAnswer(answer) {
  if (answer.type === "failed") return { ok: false, quota: false, error: errorOf(answer.error) };
  return answer.result.error ? { ...answer.result, error: errorOf(answer.result.error) } : answer.result;
}

// The local store's row writer (local-store.js) for the boards the worker holds.
export function rowWriter(ask, boardIds, complete) {
  return {
    boardIds,
    put: (partial, options) => ask({ type: "write", snapshot: partial, options }).then(writeAnswer),
    complete,
  };
}
