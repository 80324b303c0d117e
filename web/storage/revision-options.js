// Revision options that saves hand to revision history. Until start-up releases recording and
// a board's history is loaded, a save cannot record a revision, so its options are merged
// into the board's pending options and recorded once the board is ready. Revision history
// registers itself with `setRevisionRecorder`; until then every save only queues.

// Per board id, in the order the boards were first queued: { forceRevision, revisionChanges }.
export const pendingRevisionOptions = new Map();

let recorder = null;
// Start-up releases recording last, once the workspace and the cloud copy are settled.
let recordingReleased = false;

// recorder: { isHistoryLoaded(board), persistBoardRevision(board, options),
// ensureBoardRevisionReady(board), recordQueuedBoards() }
export function setRevisionRecorder(nextRecorder) {
  recorder = nextRecorder;
}

export function isRecordingReleased() {
  return recordingReleased;
}

// Resolves once the boards whose options were queued during start-up have their entries.
export function releaseRevisionRecording() {
  recordingReleased = true;
  return recorder?.recordQueuedBoards() ?? Promise.resolve();
}

// forceRevision becomes true once any save asked for it; the change texts are the union of all
// texts in the order first seen.
export function mergeRevisionOptions(pending, options) {
  const changes = [...(pending?.revisionChanges || [])];
  for (const text of Array.isArray(options?.revisionChanges) ? options.revisionChanges : []) {
    if (!changes.includes(text)) changes.push(text);
  }
  return { forceRevision: Boolean(pending?.forceRevision || options?.forceRevision), revisionChanges: changes };
}

export function queueRevisionOptions(boardId, options) {
  pendingRevisionOptions.set(boardId, mergeRevisionOptions(pendingRevisionOptions.get(boardId), options));
}

// Takes the board's pending options out, or null when none are waiting.
export function takePendingRevisionOptions(boardId) {
  const options = pendingRevisionOptions.get(boardId) || null;
  pendingRevisionOptions.delete(boardId);
  return options;
}

// What a save does for revision history: record now, or queue until the board is ready.
export function requestBoardRevision(board, options) {
  if (recordingReleased && recorder?.isHistoryLoaded(board)) {
    recorder.persistBoardRevision(board, mergeRevisionOptions(null, options));
    return;
  }
  queueRevisionOptions(board.id, options);
  recorder?.ensureBoardRevisionReady(board);
}

// A bulk change (many cards at once) is a revision of its own that History can go back before,
// even within the hour that groups ordinary edits, and on a board whose history is still empty:
// the state it starts from is recorded first (grouped like any save, so normally nothing new),
// and the change is saved as a forced entry. Call before the change; returns its save options.
export function bulkChangeRevision(board, revisionChanges = []) {
  if (board) requestBoardRevision(board, {});
  return { forceRevision: true, revisionChanges };
}
