// Undo of the last risky action, offered by the toast's Undo button: the captured board comes
// back through the one commit path, with a forced revision that names what was undone.
import { commit } from "../app/commit.js";
import { session } from "../model/state.js";
import { restoreUndoPoint, undoState } from "../storage/undo.js";

// True when something was undone.
export function undoLastAction() {
  const label = undoState.entry?.label ?? "";
  const undone = commit({
    change: () => {
      const restored = restoreUndoPoint();
      if (!restored) return false;
      if (restored.boardChanged) session.releaseViewId = null;
      return true;
    },
    save: { forceRevision: true, revisionChanges: [`Undid ${label}`] },
    message: `Undid ${label}`,
  });
  return undone !== false;
}
