// The background worker of the rule-based triage analysis. It loads the core rules (with the
// same build query as this script, so a cached older core is never mixed in) and nothing else.
importScripts(`core.js${self.location.search}`);

self.addEventListener("message", (event) => {
  self.TambryCore.answerTriageAnalysisRequest(event.data, (message) => self.postMessage(message));
});
