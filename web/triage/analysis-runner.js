// Runs the rule-based triage analysis off the page: one background worker per run, started with
// the build tag so a cached worker of another build is never used. The run id is the only guard
// against stale answers: every start and every cancel moves it on, and only answers carrying the
// current id reach the handlers. When workers are unavailable, or the worker cannot load or
// dies, the same analysis runs on the page on the next turn of the event loop, with the
// background vocabulary fetched as the worker fetches it.
import { APP_BUILD } from "../core/constants.js";
import { triageVocabularyFromTable } from "../core/triage-vocabulary.js";
import { TRIAGE_ANALYSIS_FAILED, answerTriageAnalysisRequest } from "../core/triage-worker-protocol.js";

export const ANALYSIS_WORKER_URL = `worker.js?v=${encodeURIComponent(APP_BUILD)}`;
export const TRIAGE_VOCABULARY_URL = `triage-vocabulary.json?v=${encodeURIComponent(APP_BUILD)}`;

const browserEnvironment = {
  createWorker: () => (typeof Worker === "function" ? new Worker(ANALYSIS_WORKER_URL) : null),
  defer: (callback) => setTimeout(callback, 0),
  loadVocabulary: () =>
    fetch(TRIAGE_VOCABULARY_URL)
      .then((response) => (response.ok ? response.json() : null))
      .catch(() => null)
      .then(triageVocabularyFromTable),
};

const run = { id: 0, worker: null, running: false };

export function isTriageAnalysisRunning() {
  return run.running;
}

function stopWorker() {
  run.worker?.terminate();
  run.worker = null;
}

// Stops the current run; its late answers are dropped.
export function cancelTriageAnalysisRun() {
  run.id += 1;
  run.running = false;
  stopWorker();
}

// handlers: { onProgress({ processed, total, candidateComparisons }), onResult(report),
// onError(message) }. Returns the run id.
export function startTriageAnalysisRun(analysisBoard, handlers, environment = browserEnvironment) {
  cancelTriageAnalysisRun();
  const runId = run.id;
  run.running = true;
  const current = () => run.running && run.id === runId;
  const receive = (message) => {
    if (!current() || message?.runId !== runId) return;
    if (message.type === "progress") {
      handlers.onProgress({
        processed: message.processed,
        total: message.total,
        candidateComparisons: message.candidateComparisons,
      });
    } else if (message.type === "result") {
      run.running = false;
      stopWorker();
      handlers.onResult(message.report);
    } else if (message.type === "error") {
      cancelTriageAnalysisRun();
      handlers.onError(
        typeof message.message === "string" && message.message ? message.message : TRIAGE_ANALYSIS_FAILED,
      );
    }
  };
  const request = { type: "analyze", runId, board: analysisBoard };
  const analyseOnPage = (vocabulary) =>
    environment.defer(() => {
      if (current()) answerTriageAnalysisRequest(request, receive, vocabulary);
    });
  const runOnPage = () => {
    if (environment.loadVocabulary) environment.loadVocabulary().then(analyseOnPage);
    else analyseOnPage();
  };

  let worker = null;
  try {
    worker = environment.createWorker();
  } catch {
    worker = null;
  }
  if (!worker) {
    runOnPage();
    return runId;
  }
  run.worker = worker;
  worker.addEventListener("message", (event) => receive(event.data));
  const fail = () => {
    if (!current() || run.worker !== worker) return;
    stopWorker();
    runOnPage();
  };
  worker.addEventListener("error", fail);
  worker.addEventListener("messageerror", fail);
  worker.postMessage(request);
  return runId;
}
