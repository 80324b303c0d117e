// The shared viewer's main script, run instead of the owner's app.js when the page starts with a
// "#share=" link (page-chooser.js). It loads none of the owner's workspace code: no store, no
// sync, no editor; the local workspace is never read, and no sign-in is offered.
import { dismissStartupSplash } from "../ui/splash.js";
import { wireModalFocusTrap } from "../ui/focus-return.js";
import { shareTokenFromFragment } from "./share-tokens.js";
import { loadSharedViewer, renderSharedViewer, startSharedViewerRealtime } from "./viewer.js";
import { createViewerClient } from "./viewer-cloud.js";
import { viewerState } from "./viewer-state.js";

async function startSharedViewer() {
  viewerState.sharedViewerToken = shareTokenFromFragment(location.hash);
  document.body.classList.add("shared-view-active");
  document.documentElement.dataset.theme = "";
  dismissStartupSplash();
  wireModalFocusTrap();
  viewerState.client = createViewerClient();
  // Without a cloud project (or with a fragment changed since the page chose this script) no
  // share can be read: the link is unavailable.
  if (!viewerState.client || !viewerState.sharedViewerToken) {
    renderSharedViewer();
    return;
  }
  startSharedViewerRealtime();
  await loadSharedViewer();
}

startSharedViewer();
