// The diagnostics log: every failure the page meets is recorded here as a short event.
const DIAGNOSTIC_LIMIT = 100;

export const diagnosticEvents = [];

export function recordDiagnostic(area, kind, message) {
  const event = {
    at: new Date().toISOString(),
    area: String(area),
    kind: kind === "info" ? "info" : "error",
    message: String(message ?? ""),
  };
  diagnosticEvents.push(event);
  if (diagnosticEvents.length > DIAGNOSTIC_LIMIT)
    diagnosticEvents.splice(0, diagnosticEvents.length - DIAGNOSTIC_LIMIT);
  return event;
}
