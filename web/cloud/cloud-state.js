// The `cloud` record: the cloud client, the signed-in user and everything the sync keeps between
// calls. Created once with these values and never replaced; a fresh record means signed out
// with nothing waiting.
export const cloud = {
  client: null,
  user: null,
  profile: null,
  ready: false,
  saveTimer: null,
  revision: 0,
  loadingUserId: null,
  revisionDirtyIds: new Set(),
  revisionDeletes: new Set(),
  revisionBoardDeletes: new Set(),
  revisionSyncSeeded: false,
  realtimeChannel: null,
  realtimeRefreshTimer: null,
  lastCloudWriteAt: 0,
  lastCloudFingerprint: "",
  lastCloudUpdatedAt: "",
  pendingEdits: 0,
  conflictSnapshot: null,
  conflictResolving: false,
  backupCheckInFlight: false,
  backupCheckedAt: 0,
  // Whether this profile names a cloud project at all; without one the page is local only.
  configured: false,
  syncStatus: { kind: "local", text: "Local" },
};

export function isSignedIn() {
  return Boolean(cloud.user);
}

export function hasCloudUser() {
  return Boolean(cloud.client && cloud.user);
}
