// The three message primitives every part of the page uses: the toast (optionally offering
// Undo), the yes/no confirmation and the one-line text dialog.
import { recordDiagnostic } from "../storage/diagnostics.js";
import { hasUndoPoint } from "../storage/undo.js";
import { byId, closeModal, isComposing, nextFrame, openModal } from "./dom.js";
import { undoLastAction } from "./undo-action.js";

const ERROR_WORDS = ["failed", "could not", "error", "offline", "invalid", "missing", "not found", "sign in"];
const TOAST_UNDO_MS = 10000;
const TOAST_ERROR_MS = 5200;
const TOAST_INFO_MS = 2400;

let toastTimer = null;
// A warning that stays until what it warns about is over ({ text, action }); other toasts show
// over it for their time and then give way to it again.
let pinned = null;
// The action the shown message offers: { label, run } or null.
let shownAction = null;
let showingPinned = false;
let pendingConfirmationResolve = null;
let textDialogAction = null;

// The fallback for callers that do not say what kind of message they show: a failure is
// recognised by its words. Callers whose message carries user text always say, so a name such
// as "Missing docs" never turns an ordinary message into an error.
export function isErrorMessage(message) {
  const text = String(message ?? "").toLowerCase();
  return ERROR_WORDS.some((word) => text.includes(word));
}

// The toast lives in the top layer when the page offers one, so it shows above open modal dialogs.
function usesTopLayer(box) {
  return box.popover === "manual" && typeof box.showPopover === "function";
}

function hideToast() {
  if (pinned) {
    showMessage(pinned.text, { error: true, action: pinned.action });
    showingPinned = true;
    return;
  }
  showingPinned = false;
  const box = byId("toast");
  if (usesTopLayer(box) && box.matches(":popover-open")) box.hidePopover();
  box.hidden = true;
  box.classList.remove("visible");
  byId("toastActionButton").hidden = true;
  shownAction = null;
}

function showToastBox(box) {
  box.hidden = false;
  box.classList.add("visible");
  if (!usesTopLayer(box)) return;
  // Showing again puts it above a dialog opened since it first appeared.
  if (box.matches(":popover-open")) box.hidePopover();
  box.showPopover();
}

function showMessage(text, { error, action }) {
  const box = byId("toast");
  byId("toastMessage").textContent = text;
  box.classList.toggle("error", error);
  const button = byId("toastActionButton");
  shownAction = action || null;
  button.hidden = !action;
  if (action) button.textContent = action.label;
  showToastBox(box);
}

const UNDO_ACTION = Object.freeze({ label: "Undo", run: undoLastAction });

// options: { error: true | false (when absent, the wording decides), undo: offer Undo,
// pinned: an error that stays shown until unpinToast(), action: { label, run } offered by a
// pinned warning }.
export function toast(message, options = {}) {
  const text = String(message ?? "");
  const error =
    Boolean(options?.pinned) || (typeof options?.error === "boolean" ? options.error : isErrorMessage(text));
  const offerUndo = Boolean(options?.undo) && hasUndoPoint();
  const action = offerUndo ? UNDO_ACTION : options?.pinned ? options.action || null : null;
  showMessage(text, { error, action });
  if (error) recordDiagnostic("App", "error", text);
  clearTimeout(toastTimer);
  showingPinned = Boolean(options?.pinned);
  if (showingPinned) {
    pinned = { text, action };
    return;
  }
  toastTimer = setTimeout(hideToast, offerUndo ? TOAST_UNDO_MS : error ? TOAST_ERROR_MS : TOAST_INFO_MS);
}

// Takes the current message away, unless it is a pinned warning.
export function withdrawToast() {
  if (showingPinned) return;
  clearTimeout(toastTimer);
  hideToast();
}

// Ends a pinned warning; it goes at once unless another message is showing over it.
export function unpinToast() {
  pinned = null;
  if (showingPinned) hideToast();
}

export function settleConfirmation(answer) {
  const resolve = pendingConfirmationResolve;
  pendingConfirmationResolve = null;
  closeModal(byId("actionConfirmDialog"));
  if (resolve) resolve(Boolean(answer));
}

function setOptionalText(node, text) {
  node.textContent = text || "";
  node.hidden = !text;
}

// Asks a yes/no question; resolves to true only for the confirming button.
// question: { title, intro, warning, summary, note, confirmLabel = "Confirm", cancelLabel = "Cancel",
// danger = true }.
export function requestConfirmation(question = {}) {
  const {
    title,
    intro,
    warning,
    summary,
    note,
    confirmLabel = "Confirm",
    cancelLabel = "Cancel",
    danger = true,
  } = question;
  if (pendingConfirmationResolve) settleConfirmation(false);
  byId("actionConfirmTitle").textContent = title || "Are you sure?";
  setOptionalText(byId("actionConfirmIntro"), intro);
  setOptionalText(byId("actionConfirmWarning"), warning);
  setOptionalText(byId("actionConfirmSummary"), summary);
  const warningBox = byId("actionConfirmWarningBox");
  warningBox.hidden = !warning && !summary;
  warningBox.classList.toggle("notice", !danger);
  setOptionalText(byId("actionConfirmNote"), note);
  byId("actionConfirmCancel").textContent = cancelLabel || "Cancel";
  const submit = byId("actionConfirmSubmit");
  submit.textContent = confirmLabel || "Confirm";
  submit.classList.toggle("danger", Boolean(danger));
  submit.classList.toggle("primary", !danger);
  const answer = new Promise((resolve) => {
    pendingConfirmationResolve = resolve;
  });
  openModal(byId("actionConfirmDialog"));
  nextFrame(() => byId("actionConfirmCancel").focus());
  return answer;
}

export function closeTextDialog() {
  textDialogAction = null;
  closeModal(byId("textDialog"));
}

// Names are at most 100 characters; a card title asks with its own, longer limit.
export const TEXT_DIALOG_LIMIT = 100;

export function promptText(
  title,
  label = "Name",
  value = "",
  submitLabel = "Save",
  action = null,
  maxLength = TEXT_DIALOG_LIMIT,
) {
  textDialogAction = action;
  byId("textDialogTitle").textContent = title || "";
  byId("textDialogLabel").textContent = label || "Name";
  const input = byId("textDialogInput");
  input.maxLength = maxLength;
  input.value = String(value ?? "").slice(0, maxLength);
  byId("textDialogSubmit").textContent = submitLabel || "Save";
  openModal(byId("textDialog"));
  nextFrame(() => {
    input.focus();
    input.select();
  });
}

function submitTextDialog() {
  const input = byId("textDialogInput");
  const text = input.value.trim();
  if (!text) {
    input.focus();
    return;
  }
  const action = textDialogAction;
  textDialogAction = null;
  closeModal(byId("textDialog"));
  if (typeof action === "function") action(text);
}

export function wireMessages() {
  const box = byId("toast");
  if (typeof box.showPopover === "function") box.popover = "manual";
  byId("toastActionButton").addEventListener("click", () => {
    const run = shownAction?.run;
    // A pinned warning stays: what it offers (an export) does not end what it warns about.
    if (!showingPinned) hideToast();
    run?.();
  });
  byId("actionConfirmCancel").addEventListener("click", () => settleConfirmation(false));
  byId("actionConfirmClose").addEventListener("click", () => settleConfirmation(false));
  byId("actionConfirmSubmit").addEventListener("click", () => settleConfirmation(true));
  // Escape answers no before the browser turns it into a close request: a question asked over
  // another dialog without a click in between would otherwise close both at once.
  byId("actionConfirmDialog").addEventListener("keydown", (event) => {
    if (event.key !== "Escape" || event.defaultPrevented) return;
    event.preventDefault();
    settleConfirmation(false);
  });
  byId("actionConfirmDialog").addEventListener("cancel", (event) => {
    event.preventDefault();
    settleConfirmation(false);
  });
  byId("textDialogForm").addEventListener("submit", (event) => {
    event.preventDefault();
    submitTextDialog();
  });
  byId("textDialogInput").addEventListener("keydown", (event) => {
    if (event.key === "Enter" && isComposing(event)) event.preventDefault();
  });
  byId("textDialogCancel").addEventListener("click", closeTextDialog);
  byId("textDialogClose").addEventListener("click", closeTextDialog);
  byId("textDialog").addEventListener("cancel", () => {
    textDialogAction = null;
  });
  // The page-wide name lets the desktop bridge announce updates.
  window.toast = toast;
}
