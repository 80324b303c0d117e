// What the cloud layer asks of the interface: redraw, toast, and open or close its dialogs and
// popovers. The interface hands these in at start-up, so nothing under web/cloud imports it.
export const cloudPresenter = {
  render: () => {},
  toast: () => {},
  hidePopovers: () => {},
  showAuthDialog: () => {},
  closeAuthDialog: () => {},
  showUsernameDialog: () => {},
  openSyncConflictDialog: () => {},
  closeSyncConflictDialog: () => {},
  currentView: () => "",
};

export function setCloudPresenter(next) {
  Object.assign(cloudPresenter, next);
}
