// The three message primitives every part of the page uses: the toast (optionally offering
// Undo), the yes/no confirmation and the one-line text dialog.
import { session } from "../model/state.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { hasUndoPoint, performUndo } from "../storage/undo.js";
import { byId, closeModal, isComposing, nextFrame, openModal } from "./dom.js";

const ERROR_WORDS = ["failed", "could not", "error", "offline", "invalid", "missing", "not found", "sign in"];
const TOAST_UNDO_MS = 10000;
const TOAST_ERROR_MS = 5200;
const TOAST_INFO_MS = 2400;

let toastTimer = null;

export function isErrorMessage(message) {
  const text = String(message ?? "").toLowerCase();
  return ERROR_WORDS.some((word) => text.includes(word));
}

// The toast lives in the top layer when the page offers one, so it shows above open modal dialogs.
function usesTopLayer(box) {
  return box.popover === "manual" && typeof box.showPopover === "function";
}

function hideToast() {
  const box = byId("toast");
  if (usesTopLayer(box) && box.matches(":popover-open")) box.hidePopover();
  box.hidden = true;
  box.classList.remove("visible");
  byId("toastActionButton").hidden = true;
}

function showToastBox(box) {
  box.hidden = false;
  box.classList.add("visible");
  if (!usesTopLayer(box)) return;
  // Showing again puts it above a dialog opened since it first appeared.
  if (box.matches(":popover-open")) box.hidePopover();
  box.showPopover();
}

export function toast(message, options = {}) {
  const text = String(message ?? "");
  const error = isErrorMessage(text);
  const offerUndo = Boolean(options?.undo) && hasUndoPoint();
  const box = byId("toast");
  byId("toastMessage").textContent = text;
  box.classList.toggle("error", error);
  byId("toastActionButton").hidden = !offerUndo;
  showToastBox(box);
  if (error) recordDiagnostic("App", "error", text);
  clearTimeout(toastTimer);
  toastTimer = setTimeout(hideToast, offerUndo ? TOAST_UNDO_MS : error ? TOAST_ERROR_MS : TOAST_INFO_MS);
}

export function settleConfirmation(answer) {
  const resolve = session.pendingConfirmationResolve;
  session.pendingConfirmationResolve = null;
  closeModal(byId("actionConfirmDialog"));
  if (resolve) resolve(Boolean(answer));
}

function setOptionalText(node, text) {
  node.textContent = text || "";
  node.hidden = !text;
}

export function requestConfirmation(title, intro, warning, summary, note, confirmLabel = "Confirm", danger = true) {
  if (session.pendingConfirmationResolve) settleConfirmation(false);
  byId("actionConfirmTitle").textContent = title || "Are you sure?";
  setOptionalText(byId("actionConfirmIntro"), intro);
  setOptionalText(byId("actionConfirmWarning"), warning);
  setOptionalText(byId("actionConfirmSummary"), summary);
  const warningBox = byId("actionConfirmWarningBox");
  warningBox.hidden = !warning && !summary;
  warningBox.classList.toggle("notice", !danger);
  setOptionalText(byId("actionConfirmNote"), note);
  const submit = byId("actionConfirmSubmit");
  submit.textContent = confirmLabel || "Confirm";
  submit.classList.toggle("danger", Boolean(danger));
  submit.classList.toggle("primary", !danger);
  const answer = new Promise((resolve) => {
    session.pendingConfirmationResolve = resolve;
  });
  openModal(byId("actionConfirmDialog"));
  nextFrame(() => byId("actionConfirmCancel").focus());
  return answer;
}

export function closeTextDialog() {
  session.textDialogAction = null;
  closeModal(byId("textDialog"));
}

export function promptText(title, label = "Name", value = "", submitLabel = "Save", action = null) {
  session.textDialogAction = action;
  byId("textDialogTitle").textContent = title || "";
  byId("textDialogLabel").textContent = label || "Name";
  const input = byId("textDialogInput");
  input.value = String(value ?? "").slice(0, 100);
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
  const action = session.textDialogAction;
  session.textDialogAction = null;
  closeModal(byId("textDialog"));
  if (typeof action === "function") action(text);
}

export function wireMessages() {
  const box = byId("toast");
  if (typeof box.showPopover === "function") box.popover = "manual";
  byId("toastActionButton").addEventListener("click", () => {
    hideToast();
    performUndo();
  });
  byId("actionConfirmCancel").addEventListener("click", () => settleConfirmation(false));
  byId("actionConfirmClose").addEventListener("click", () => settleConfirmation(false));
  byId("actionConfirmSubmit").addEventListener("click", () => settleConfirmation(true));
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
    session.textDialogAction = null;
  });
  // The page-wide name lets the desktop bridge announce updates.
  window.toast = toast;
}
