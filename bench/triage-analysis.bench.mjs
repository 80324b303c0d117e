// The rule-based triage analysis of 10,000 raw reports against 40,000 known ones, run in a
// worker thread as the page runs it in a background worker. The floor tokenises every report
// of the board once, which any analysis of the text has to do; the figure is the analysis time
// as a multiple of it (aim <= 5x), each the best of three rounds taken in turns. Also printed:
// the candidate comparisons per raw report (the cap is 180), the worker's peak heap, and the
// same at a quarter and half the size, so the printout shows whether the cost grows linearly
// with the number of raw reports. Last, the smallest size again with strained input mixed in
// (other scripts, emoji-only titles, pasted logs of 12,000 characters, 50 copies of one template;
// see lib/hostile-triage-reports.mjs), under the same aim.
import { Worker, isMainThread, parentPort, workerData } from "node:worker_threads";
import { getHeapStatistics, setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { performance } from "node:perf_hooks";
import { pathToFileURL } from "node:url";
import { analyzeRawTriage } from "../web/core/triage-analysis.js";
import { triageDetailText } from "../web/core/triage-index.js";
import { triageTokens } from "../web/core/triage-text.js";
import { hostileTriageBenchBoard } from "./lib/hostile-triage-reports.mjs";
import { triageBenchBoard } from "./lib/triage-reports.mjs";

const SIZES = [
  [2500, 10000],
  [5000, 20000],
  [10000, 40000],
  [2500, 10000, "strained"],
];

const ROUNDS = 3;

// A worker cannot be started with --expose-gc; the flag set at run time makes a fresh context
// expose the collector.
setFlagsFromString("--expose-gc");
const collect = runInNewContext("gc");

const heapMb = () => getHeapStatistics().used_heap_size / 2 ** 20;

function measure([rawCount, knownCount, kind]) {
  const board =
    kind === "strained" ? hostileTriageBenchBoard(rawCount, knownCount) : triageBenchBoard(rawCount, knownCount);
  const cards = board.triage.flatMap((stage) => stage.cards);
  collect();
  const boardHeap = heapMb();
  const floor = () => {
    let tokens = 0;
    for (const card of cards) tokens += triageTokens(`${card.title} ${triageDetailText(card)}`).size;
    return tokens;
  };
  floor();
  // The floor and the analysis take turns, and each keeps its best round, so that both are
  // measured alike on a machine whose load changes while the bench runs; each round starts
  // from a collected heap, so neither pays for the garbage of the other.
  let floorMs = Infinity;
  let analysisMs = Infinity;
  let firstAnalysisMs = 0;
  let peakHeap = heapMb();
  let outcome = null;
  for (let round = 0; round < ROUNDS; round += 1) {
    collect();
    let start = performance.now();
    floor();
    floorMs = Math.min(floorMs, performance.now() - start);
    collect();
    start = performance.now();
    const report = analyzeRawTriage(board, { onProgress: () => (peakHeap = Math.max(peakHeap, heapMb())) });
    const elapsed = performance.now() - start;
    outcome = {
      comparisons: report.stats.candidateComparisons,
      duplicates: report.summary.duplicates,
      templateCopiesFlagged: report.findings.filter(
        (finding) => finding.cardId.startsWith("template_") && finding.targetStageId === "noise",
      ).length,
    };
    if (round === 0) firstAnalysisMs = elapsed;
    analysisMs = Math.min(analysisMs, elapsed);
  }
  return {
    kind,
    rawCount,
    knownCount,
    floorMs,
    analysisMs,
    firstAnalysisMs,
    comparisons: outcome.comparisons / rawCount,
    duplicates: outcome.duplicates,
    templateCopiesFlagged: outcome.templateCopiesFlagged,
    boardHeap,
    peakHeap,
  };
}

if (!isMainThread && workerData?.triageBenchSize) parentPort.postMessage(measure(workerData.triageBenchSize));

function inWorker(size) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL(import.meta.url), { workerData: { triageBenchSize: size } });
    worker.once("message", resolve);
    worker.once("error", reject);
  });
}

export async function run() {
  const lines = [];
  let perReport = null;
  for (const size of SIZES) {
    const result = await inWorker(size);
    const label = `${result.rawCount.toLocaleString("en")} raw / ${result.knownCount.toLocaleString("en")} known${result.kind ? `, ${result.kind} input` : ""}`;
    const msPerRaw = result.analysisMs / result.rawCount;
    perReport ??= msPerRaw;
    lines.push(
      `${label}: analysis ${result.analysisMs.toFixed(0)} ms (best of ${ROUNDS}; the first ${result.firstAnalysisMs.toFixed(0)} ms); ` +
        `floor (tokenise every report once) ${result.floorMs.toFixed(0)} ms; ratio ${(result.analysisMs / result.floorMs).toFixed(2)}x (aim <= 5x)`,
      `  ${result.comparisons.toFixed(1)} candidate comparisons per raw report (cap 180); ${result.duplicates} duplicates found; ` +
        `${msPerRaw.toFixed(3)} ms per raw report (${(msPerRaw / perReport).toFixed(2)}x the smallest run's)`,
      ...(result.kind ? [`  template copies sent to noise: ${result.templateCopiesFlagged} of 50`] : []),
      `  worker heap: peak ${result.peakHeap.toFixed(0)} MB, of which the board itself ${result.boardHeap.toFixed(0)} MB`,
    );
  }
  return lines;
}

if (isMainThread && import.meta.url === pathToFileURL(process.argv[1]).href)
  for (const line of await run()) console.log(line);
