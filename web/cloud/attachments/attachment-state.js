// What the private image storage keeps while the page runs, all in memory: the signed
// addresses with their expiry times and the signings under way, the timers, the running marks
// of the clean-up and the migration, and the last error shown. Signing out or a change of
// account empties it (see forgetAttachmentSession).
export const attachments = {
  urlCache: new Map(),
  urlExpiresAt: new Map(),
  urlRefreshes: new Map(),
  refreshTimer: null,
  renderTimer: null,
  cleanupRunning: false,
  cleanupCompleted: false,
  cleanupTimer: null,
  migrationRunning: false,
  lastError: "",
  lastErrorAt: 0,
};

// The clock every expiry and age is judged by; a browser test may move it forward.
export const attachmentClock = { now: () => Date.now() };

// What the storage asks of the page: the one commit path of an edit, redraw (the board, and the
// open card editor's attachments), the draft open in the editor, the toast and the settings
// storage message.
export const attachmentPresenter = {
  commit: () => false,
  render: () => {},
  renderAttachments: () => {},
  openDraft: () => null,
  toast: () => {},
  showStorageMessage: () => {},
};

export function setAttachmentPresenter(next) {
  Object.assign(attachmentPresenter, next);
}

export function forgetSignedAddresses() {
  attachments.urlCache.clear();
  attachments.urlExpiresAt.clear();
  attachments.urlRefreshes.clear();
}

// Sign-out (or a new account): no timer keeps running for the account that left, and none of
// its addresses is shown to the next.
export function forgetAttachmentSession() {
  clearTimeout(attachments.refreshTimer);
  clearTimeout(attachments.renderTimer);
  clearTimeout(attachments.cleanupTimer);
  attachments.refreshTimer = null;
  attachments.renderTimer = null;
  attachments.cleanupTimer = null;
  attachments.cleanupCompleted = false;
  forgetSignedAddresses();
}
