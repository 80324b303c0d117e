// The one path of an edit. A handler states what it changes and what the user is told; this
// module owns the order: undo point, the change, the save with its revision texts, the
// automation rules, the redraw and the toast (with Undo when an undo point was taken). View
// changes that store nothing (filters, the current view) take the same path without the save.
// A toast that confirms a saved edit waits for the save: an edit that the database did not
// commit is never reported as done (the store's own warning, or the choice between two tabs,
// says why).
//
// The interface hands in how to redraw and how to toast at start-up, so nothing here imports it.
import { saveState } from "../storage/local-store.js";
import { activeBoard } from "../model/lookups.js";
import { captureEditUndo, captureUndo } from "../storage/undo.js";
import { featureHooks } from "./features.js";

const presenter = { render: () => {}, toast: () => {}, withdrawToast: () => {} };

export function setCommitPresenter(next) {
  Object.assign(presenter, next);
}

// edit: {
//   undo        { board, label } — captured before the change; the toast then offers Undo.
//               Without it, a saved edit of a small board still takes a step for Ctrl+Z
//   undoable    false for a change that walks the undo steps itself (undo and redo)
//   change      () => result — changes the workspace or the session; false cancels the edit
//   save        true (default) | false | { forceRevision, revisionChanges }
//   automation  { card, trigger, value } — run the automation rules after the save
//   afterSave   (result) => void — follow-up work that must wait until the database holds the
//               changed workspace (removing the private images the change dropped); skipped when
//               the change cancelled, stores nothing, or the save did not reach the database
//   render      true (default) | false — false for a change whose control already shows it
//   message     text or (result) => text — the toast; empty for none
//   error       true when the message reports a failure
// }
// Returns the change's result (true when it gave none), or false when the change cancelled.
export function commit(edit) {
  if (edit.undo?.board) captureUndo(edit.undo.board, edit.undo.label);
  else if (edit.save !== false && edit.undoable !== false) captureEditUndo(activeBoard(), () => editLabel(edit));
  const result = edit.change ? edit.change() : undefined;
  if (result === false) return false;
  const saved = edit.save === false ? null : saveState(edit.save === true || edit.save === undefined ? {} : edit.save);
  if (edit.automation) {
    const { card, trigger, value } = edit.automation;
    for (const run of featureHooks("automations")) run(card, trigger, value);
  }
  if (edit.render !== false) presenter.render();
  const message = typeof edit.message === "function" ? edit.message(result) : edit.message;
  if (message) {
    const show = () => presenter.toast(message, { error: Boolean(edit.error), undo: Boolean(edit.undo?.board) });
    if (saved && !edit.error) {
      // The message shown until now speaks of an earlier action; this one's follows its save.
      presenter.withdrawToast();
      // Only the database's commit makes an edit saved; a temporary copy has its own warning.
      saved.then((stored) => stored === "database" && show());
    } else show();
  }
  // In a task of its own, after the edit's own message: what follow-up work says (a failure,
  // say) comes after it rather than in its place.
  if (saved && edit.afterSave)
    saved.then((stored) => stored === "database" && setTimeout(() => edit.afterSave(result), 0));
  return result === undefined ? true : result;
}

// What an ordinary edit is called when it is undone: its first revision text, else its message.
function editLabel(edit) {
  const named = edit.save?.revisionChanges?.[0];
  if (named) return named;
  const message = typeof edit.message === "function" ? "" : edit.message;
  return message || "the last edit";
}

// Tells the user something without changing anything (a failure found before any change).
export function tell(message, options = {}) {
  presenter.toast(message, { error: Boolean(options.error) });
}
