// Undo and redo as the user meets them: the toast's Undo button takes back the action it
// confirms (within the undo window), and Ctrl/Cmd+Z, Ctrl/Cmd+Shift+Z and Ctrl+Y walk the stack
// of undo points while the focus is not in a text field (a field keeps its own undo of what
// is typed in it). Every step goes through the one commit path, with a forced revision that
// names what was undone or done again; its toast is also what screen readers hear, as the
// toast is a polite live region.
import { commit, tell } from "../app/commit.js";
import { session } from "../model/state.js";
import { restoreRedoPoint, restoreUndoPoint, UNDO_WINDOW_MS } from "../storage/undo.js";

// direction: "undo" | "redo". True when a step was taken.
function takeStep(direction, options = {}) {
  const verb = direction === "undo" ? "Undid" : "Redid";
  const save = { forceRevision: true, revisionChanges: [] };
  let label = "";
  const done = commit({
    undoable: false,
    change: () => {
      const restored = direction === "undo" ? restoreUndoPoint(options) : restoreRedoPoint();
      if (!restored) return false;
      label = restored.label;
      save.revisionChanges.push(`${verb} ${label}`);
      if (restored.boardChanged) session.releaseViewId = null;
      return true;
    },
    save,
    message: () => `${verb} ${label}`,
  });
  return done !== false;
}

// The toast's Undo: only the action it confirmed, and only within the window.
export function undoLastAction() {
  return takeStep("undo", { within: UNDO_WINDOW_MS });
}

export function undoStep() {
  if (!takeStep("undo")) tell("Nothing to undo");
}

export function redoStep() {
  if (!takeStep("redo")) tell("Nothing to redo");
}

const TEXT_INPUT_TYPES = new Set(["", "text", "search", "email", "url", "tel", "password", "number"]);

// Fields with an undo of their own: text inputs, text areas and editable content.
export function isTextField(target) {
  if (!(target instanceof Element)) return false;
  if (target.closest("[contenteditable]:not([contenteditable='false'])")) return true;
  if (target instanceof HTMLTextAreaElement) return true;
  return target instanceof HTMLInputElement && TEXT_INPUT_TYPES.has(target.type);
}

// The key's step, or "" for a key that is not one: Z undoes, Shift+Z and Ctrl+Y redo.
export function undoKeyStep(event) {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return "";
  const key = event.key.toLowerCase();
  if (key === "z") return event.shiftKey ? "redo" : "undo";
  if (key === "y" && event.ctrlKey && !event.shiftKey) return "redo";
  return "";
}

export function wireUndoKeys() {
  document.addEventListener("keydown", (event) => {
    const step = undoKeyStep(event);
    if (!step || event.defaultPrevented || event.isComposing) return;
    // An open dialog (an editor's draft, a confirmation) is a question of its own; the board
    // behind it does not change under it.
    if (isTextField(event.target) || document.querySelector("dialog:modal")) return;
    event.preventDefault();
    if (step === "undo") undoStep();
    else redoStep();
  });
}
