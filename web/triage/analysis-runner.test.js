import { test } from "node:test";
import assert from "node:assert/strict";
import { analyzeRawTriage } from "../core/triage-analysis.js";
import { cancelTriageAnalysisRun, isTriageAnalysisRunning, startTriageAnalysisRun } from "./analysis-runner.js";

class FakeWorker {
  constructor() {
    this.listeners = {};
    this.posted = [];
    this.terminated = false;
  }
  addEventListener(type, listener) {
    (this.listeners[type] ||= []).push(listener);
  }
  postMessage(message) {
    this.posted.push(message);
  }
  terminate() {
    this.terminated = true;
  }
  emit(type, data) {
    for (const listener of this.listeners[type] || []) listener({ data });
  }
}

// A worker environment whose deferred callbacks run when the test says so.
function environment({ worker = true, throws = false } = {}) {
  const env = { workers: [], deferred: [] };
  env.createWorker = () => {
    if (throws) throw new Error("blocked by policy");
    if (!worker) return null;
    const created = new FakeWorker();
    env.workers.push(created);
    return created;
  };
  env.defer = (callback) => env.deferred.push(callback);
  env.flush = () => env.deferred.splice(0).forEach((callback) => callback());
  return env;
}

function recorder() {
  const calls = [];
  return {
    calls,
    onProgress: (progress) => calls.push(["progress", progress.processed]),
    onResult: (report) => calls.push(["result", report]),
    onError: (message) => calls.push(["error", message]),
  };
}

const BOARD = { triage: [{ id: "raw", cards: [{ id: "r1", title: "Copper drill jams" }] }] };

test("a run posts one analyze request and hands on only its own answers", () => {
  const env = environment();
  const handlers = recorder();
  const runId = startTriageAnalysisRun(BOARD, handlers, env);
  const [worker] = env.workers;
  assert.deepEqual(worker.posted, [{ type: "analyze", runId, board: BOARD }]);
  worker.emit("message", { type: "progress", runId: runId - 1, processed: 9 });
  worker.emit("message", { type: "progress", runId, processed: 1, total: 1, candidateComparisons: 0 });
  worker.emit("message", { type: "result", runId, report: "report" });
  worker.emit("message", { type: "result", runId, report: "again" });
  assert.deepEqual(handlers.calls, [
    ["progress", 1],
    ["result", "report"],
  ]);
  assert.equal(worker.terminated, true);
  assert.equal(isTriageAnalysisRunning(), false);
});

test("a cancelled or replaced run's late answers change nothing", () => {
  const env = environment();
  const first = recorder();
  const firstId = startTriageAnalysisRun(BOARD, first, env);
  cancelTriageAnalysisRun();
  env.workers[0].emit("message", { type: "result", runId: firstId, report: "late" });
  assert.equal(env.workers[0].terminated, true);

  const second = recorder();
  const secondId = startTriageAnalysisRun(BOARD, second, env);
  assert.ok(secondId > firstId);
  const third = recorder();
  startTriageAnalysisRun(BOARD, third, env);
  env.workers[1].emit("message", { type: "result", runId: secondId, report: "stale" });
  env.workers[1].emit("error");
  env.flush();
  assert.deepEqual([first.calls, second.calls, third.calls], [[], [], []]);
  assert.equal(isTriageAnalysisRunning(), true);
  cancelTriageAnalysisRun();
});

test("an error answer ends the run with its text, or the general failure text", () => {
  for (const [message, shown] of [
    ["Out of memory", "Out of memory"],
    ["", "Triage analysis failed."],
    [undefined, "Triage analysis failed."],
  ]) {
    const env = environment();
    const handlers = recorder();
    const runId = startTriageAnalysisRun(BOARD, handlers, env);
    env.workers[0].emit("message", { type: "error", runId, message });
    env.workers[0].emit("message", { type: "result", runId, report: "after the error" });
    assert.deepEqual(handlers.calls, [["error", shown]]);
    assert.equal(env.workers[0].terminated, true);
  }
});

test("without a working worker the analysis runs on the page on the next turn", () => {
  const expected = analyzeRawTriage(BOARD);
  for (const options of [{ worker: false }, { throws: true }, { worker: true }]) {
    const env = environment(options);
    const handlers = recorder();
    startTriageAnalysisRun(BOARD, handlers, env);
    if (options.worker) env.workers[0].emit("error");
    assert.deepEqual(handlers.calls, [], "nothing runs before the next turn");
    env.flush();
    assert.deepEqual(handlers.calls, [
      ["progress", 1],
      ["result", expected],
    ]);
  }
  const env = environment({ worker: false });
  const handlers = recorder();
  const broken = {
    get triage() {
      throw new Error("Board unreadable");
    },
  };
  startTriageAnalysisRun(broken, handlers, env);
  env.flush();
  assert.deepEqual(handlers.calls, [["error", "Board unreadable"]]);
});
