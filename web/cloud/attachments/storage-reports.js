// How a storage failure reaches the user: one text from the table, a diagnostic every time,
// the settings storage message, and a toast unless the caller asked for quiet or the same text
// was shown less than 30 seconds ago.
import { recordDiagnostic } from "../../storage/diagnostics.js";
import { attachmentClock, attachmentPresenter, attachments } from "./attachment-state.js";
import { attachmentStorageError } from "./storage-errors.js";

export const REPEATED_ERROR_SILENCE_MS = 30000;

export function reportAttachmentStorageError(error, action, { quiet = false } = {}) {
  const text = attachmentStorageError(error, action);
  recordDiagnostic("Image storage", "error", text);
  attachmentPresenter.showStorageMessage(text);
  const now = attachmentClock.now();
  const repeated = text === attachments.lastError && now - attachments.lastErrorAt < REPEATED_ERROR_SILENCE_MS;
  attachments.lastError = text;
  attachments.lastErrorAt = now;
  if (!quiet && !repeated) attachmentPresenter.toast(text, { error: true });
  return text;
}

export function clearStorageMessage() {
  attachmentPresenter.showStorageMessage("");
}
