// TambryCore: the pure rules shared by the page and the background worker. Nothing here
// touches the DOM, storage or timers, so every rule is tested directly under Node.
export * from "./constants.js";
export * from "./ids.js";
export * from "./json.js";
export * from "./containers.js";
export * from "./urls.js";
export * from "./cards.js";
export * from "./revision-delta.js";
export * from "./revision-history.js";
export * from "./validate-state.js";
export * from "./stored-state.js";
export * from "./redact.js";
export * from "./triage-text.js";
export * from "./triage-index.js";
export * from "./triage-evidence.js";
export * from "./triage-priority.js";
export * from "./triage-analysis.js";
export * from "./triage-guard.js";
export * from "./triage-worker-protocol.js";
export * from "./triage-vocabulary.js";
export * from "./board-export.js";
export * from "./steps.js";
export * from "./workspace-merge.js";
