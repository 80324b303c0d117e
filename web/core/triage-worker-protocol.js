// The messages of one analysis run, as the background worker answers them. The page runs the
// same function when it has no worker, so both paths report progress, results and failures
// alike. Every answer carries the run id of the request, which is how the page tells a current
// run's answers from the late answers of a run it has cancelled.
import { analyzeRawTriage } from "./triage-analysis.js";

export const TRIAGE_ANALYSIS_FAILED = "Triage analysis failed.";

// Answers an "analyze" request through `post`; any other message is ignored. `vocabulary` is the
// background vocabulary to blend with the board's counts (see triage-vocabulary.js), if loaded.
export function answerTriageAnalysisRequest(request, post, vocabulary) {
  if (request?.type !== "analyze") return;
  const runId = request.runId;
  try {
    const report = analyzeRawTriage(request.board, {
      vocabulary,
      onProgress: (progress) => post({ type: "progress", runId, ...progress }),
    });
    post({ type: "result", runId, report });
  } catch (error) {
    const message = typeof error?.message === "string" && error.message ? error.message : TRIAGE_ANALYSIS_FAILED;
    post({ type: "error", runId, message });
  }
}
