// The single undo point for the last risky action.
export const undoState = { entry: null };

export function hasUndoPoint() {
  return Boolean(undoState.entry);
}

export function performUndo() {
  return false;
}
