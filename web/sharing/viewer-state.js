// The shared viewer's state, for the life of the page (memory only). A non-empty token means
// the page is in viewer mode.
export const SHARE_REFRESH_MS = 20000;

export const viewerState = Object.seal({
  sharedViewerToken: "",
  // The cloud client of the viewer: anonymous, never signed in.
  client: null,
  // The last answer of get_shared_board as a clean viewer model (viewer-model.js), or null.
  sharedViewerData: null,
  sharedViewerFilter: "",
  // "board", "triage" or "suggestions".
  sharedViewerView: "board",
  sharedViewerRefreshTimer: null,
  sharedViewerRealtimeChannel: null,
  sharedViewerRevocationCheckPending: false,
  // "unavailable" until a board shown before is gone, then "revoked".
  sharedViewerUnavailableReason: "unavailable",
});
