// The background worker of the rule-based triage analysis. It loads the core rules (with the
// same build query as this script, so a cached older core is never mixed in) and, once an
// analysis is asked for, the background vocabulary the rules blend with the board's counts. A
// vocabulary that cannot be fetched leaves the board's own counts to stand alone.
importScripts(`core.js${self.location.search}`);

const { answerTriageAnalysisRequest, triageVocabularyFromTable } = self.TambryCore;
let vocabulary = null;

function loadVocabulary() {
  vocabulary ??= fetch(`triage-vocabulary.json${self.location.search}`)
    .then((response) => (response.ok ? response.json() : null))
    .catch(() => null)
    .then(triageVocabularyFromTable);
  return vocabulary;
}

self.addEventListener("message", (event) => {
  if (event.data?.type !== "analyze") return;
  loadVocabulary().then((loaded) =>
    answerTriageAnalysisRequest(event.data, (message) => self.postMessage(message), loaded),
  );
});
