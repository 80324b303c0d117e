// The diagnostics log: a short, redacted record of failures and notable events, newest first,
// kept in the session store so it lasts as long as the window and no longer. Recording never
// fails: a store that refuses the write leaves the log in memory only.
import { isRecord } from "../core/json.js";
import { diagnosticArea, redactDiagnosticMessage } from "../core/redact.js";
import { NOTICE, notify } from "./notices.js";

export const DIAGNOSTICS_KEY = "tambry-diagnostics-v1";
export const DIAGNOSTIC_EVENT_LIMIT = 100;
export const DUPLICATE_EVENT_WINDOW_MS = 2000;

export const diagnosticEvents = [];
let loaded = false;

function sessionStore() {
  try {
    return globalThis.sessionStorage || null;
  } catch {
    return null;
  }
}

// The log of an earlier page of this window: a list cut to its first 100 events; anything
// else, or unparsable text, gives an empty log.
export function parseStoredEvents(text) {
  try {
    const parsed = JSON.parse(text);
    return Array.isArray(parsed) ? parsed.slice(0, DIAGNOSTIC_EVENT_LIMIT).filter(isRecord) : [];
  } catch {
    return [];
  }
}

function ensureLoaded() {
  if (loaded) return;
  loaded = true;
  let stored = [];
  try {
    stored = parseStoredEvents(sessionStore()?.getItem(DIAGNOSTICS_KEY) ?? null);
  } catch {
    // An unreachable session store holds no earlier log.
  }
  diagnosticEvents.splice(0, diagnosticEvents.length, ...stored);
}

export function buildDiagnosticEvent(area, kind, message, at = new Date()) {
  return {
    at: at.toISOString(),
    area: diagnosticArea(area),
    kind: kind === "error" ? "error" : "info",
    message: redactDiagnosticMessage(message),
  };
}

// Puts the event first unless it repeats the newest one within the duplicate window; keeps
// at most 100. Returns whether the event was added.
export function appendDiagnosticEvent(events, event, nowMs = Date.now()) {
  const newest = events[0];
  if (
    newest &&
    newest.area === event.area &&
    newest.kind === event.kind &&
    newest.message === event.message &&
    nowMs - Date.parse(newest.at) < DUPLICATE_EVENT_WINDOW_MS
  ) {
    return false;
  }
  events.unshift(event);
  if (events.length > DIAGNOSTIC_EVENT_LIMIT) events.length = DIAGNOSTIC_EVENT_LIMIT;
  return true;
}

function persist() {
  try {
    sessionStore()?.setItem(DIAGNOSTICS_KEY, JSON.stringify(diagnosticEvents));
  } catch {
    // The log stays in memory for this page.
  }
}

export function recordDiagnostic(area, kind, message) {
  try {
    ensureLoaded();
    const now = new Date();
    if (!appendDiagnosticEvent(diagnosticEvents, buildDiagnosticEvent(area, kind, message, now), now.getTime())) return;
    persist();
    notify(NOTICE.diagnosticsChanged);
  } catch {
    // Never fails: a diagnostic that cannot be kept is dropped.
  }
}

export function currentDiagnosticEvents() {
  ensureLoaded();
  return diagnosticEvents;
}

export function clearDiagnosticEvents() {
  ensureLoaded();
  diagnosticEvents.length = 0;
  try {
    sessionStore()?.removeItem(DIAGNOSTICS_KEY);
  } catch {
    // Nothing more to remove.
  }
  notify(NOTICE.diagnosticsChanged);
}
