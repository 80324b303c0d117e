// The `cloud` record: the cloud client, the signed-in user and the counters that the local
// store and the cloud sync share. A fresh record means signed out with nothing waiting.
export const cloud = {
  client: null,
  user: null,
  profile: null,
  ready: false,
  loadingUserId: null,
  revision: 0,
  pendingEdits: 0,
  syncStatus: { kind: "local", text: "Local" },
};

export function isSignedIn() {
  return Boolean(cloud.user);
}
