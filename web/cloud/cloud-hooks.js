// Where features follow the cloud layer without reaching into it: after a cloud save, after a
// cloud load, when the session changes, and realtime inserts on tables of their own. The
// hooks are declared in the feature registry; the application hands its lookups in at
// start-up, so nothing under web/cloud imports the registry. A hook that throws or rejects is
// recorded and never stops the sync or the other hooks.
import { recordDiagnostic } from "../storage/diagnostics.js";

const source = { hooks: () => [], entries: () => [] };

// lookups: { hooks(kind) → [function], entries(kind) → [entry] } (the registry's featureHooks
// and featureEntries).
export function setCloudHookSource(lookups) {
  Object.assign(source, lookups);
}

function recordHookFailure(kind, error) {
  recordDiagnostic("Cloud sync", "error", `A ${kind} step failed: ${error?.message || String(error)}`);
}

export function runCloudHooks(kind, detail) {
  for (const hook of source.hooks(kind)) {
    try {
      const running = hook(detail);
      if (typeof running?.catch === "function") running.catch((error) => recordHookFailure(kind, error));
    } catch (error) {
      recordHookFailure(kind, error);
    }
  }
}

// [{ table, onInsert(row) }] of every feature, in definition order.
export function realtimeInsertHandlers() {
  return source
    .entries("realtimeHandlers")
    .filter((entry) => typeof entry?.table === "string" && entry.table && typeof entry.onInsert === "function");
}
