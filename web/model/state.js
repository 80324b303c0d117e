// The one in-memory workspace and the page-wide session variables beside it. `state` is
// never replaced as an object: loading another copy replaces its fields in place, so every
// module can hold on to it. Session values are properties of `session`, because imported
// bindings cannot be assigned.
import { CURRENT_SCHEMA_VERSION } from "../core/constants.js";

export function emptyWorkspace() {
  return { schemaVersion: CURRENT_SCHEMA_VERSION, boards: [], activeBoardId: null };
}

export const state = emptyWorkspace();

// The page-wide session variables: each one is read or written by more than one module and
// never stored. State that only one module uses lives in that module. The object is sealed, so
// writing a field that is not declared here fails at once instead of silently creating it.
export const session = Object.seal({
  // The view shown in the main area; owned by the shell (tabs, palette, saved views).
  activeView: "board",
  // The release filter chosen for the views; null means the board's active release. Owned by
  // the filters; cleared by the board lifecycle whenever the active board changes.
  releaseViewId: null,
  // Keyword, label and priority filter; owned by the filters, set by saved views and the palette.
  filters: { text: "", label: "", priority: "" },
  // The card being dragged; set by the tile, read by the virtual list to hold its window still.
  draggedCard: null,
});
