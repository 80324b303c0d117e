// The notifier through which the layers below the page's interface report what the user
// should hear about or what another layer must follow: a save that could not be kept, an edit
// saved, the diagnostics log or the sync state changing. Those layers never draw anything; the
// interface subscribes at start-up and decides how each notice is shown. A listener that throws
// never stops the others or the caller.
export const NOTICE = Object.freeze({
  // { quota }: neither local store kept a save; at most one every 30 seconds.
  localSaveFailed: "local-save-failed",
  // The database took a write again after writes it refused ("Saving works again").
  localSaveRecovered: "local-save-recovered",
  // A write reached only the key-value copy, which is not called saved: the warning stays until
  // the database takes a write again.
  temporaryCopyOnly: "temporary-copy-only",
  // Start-up could not read the database and opened the key-value copy, which may be older.
  olderCopyOpened: "older-copy-opened",
  // { merged, keptAside, boardChanged }: the database row start-up could not read was read again and brought
  // together with this page's changes.
  unreadRowMerged: "unread-row-merged",
  // An edit went through saveState (the cloud sync counts it and schedules its save).
  workspaceSaved: "workspace-saved",
  // Another tab saved the workspace and this tab, with nothing unsaved, took its copy up.
  updatedFromOtherTab: "updated-from-other-tab",
  // Another tab saved first while this tab had edits of its own: the user chooses which to keep.
  tabConflict: "tab-conflict",
  // Another tab erased this device: this tab must reload.
  resetElsewhere: "reset-elsewhere",
  // { otherVersion, unreadable, repaired }: start-up kept stored copies aside it could not use
  // as they were; said once, when they are first kept.
  keptAside: "kept-aside",
  // { characters, limit }: the stored row is larger than a page can hold; it was left unread and
  // unchanged, and this page saves to the key-value copy.
  storedCopyTooLarge: "stored-copy-too-large",
  diagnosticsChanged: "diagnostics-changed",
  // { kind, text }: the cloud sync indicator changed.
  syncStatusChanged: "sync-status-changed",
  // { message }: the account line of the sync popover changed.
  accountChanged: "account-changed",
  // { boardId, changedIds, removedIds }: a board's revision history started or finished loading,
  // or recording and trimming created, changed (changedIds) or dropped (removedIds) entries.
  // The cloud's revision sync uploads and deletes those entries.
  revisionHistoryChanged: "revision-history-changed",
});

const listeners = new Map();

// Returns a function that ends the subscription.
export function onNotice(kind, listener) {
  if (!listeners.has(kind)) listeners.set(kind, new Set());
  listeners.get(kind).add(listener);
  return () => listeners.get(kind)?.delete(listener);
}

export function notify(kind, detail = {}) {
  for (const listener of [...(listeners.get(kind) || [])]) {
    try {
      listener(detail);
    } catch {
      // A broken listener must not turn the report itself into a failure.
    }
  }
}
