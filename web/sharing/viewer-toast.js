// The viewer's one message: the page's toast box, without the owner's Undo. It lives in the top
// layer when the browser offers one, so it shows above an open card dialog.
import { byId } from "../ui/dom.js";

const VIEWER_TOAST_MS = 5200;
let hideTimer = null;

function hideViewerToast() {
  const box = byId("toast");
  if (box.matches(":popover-open")) box.hidePopover();
  box.hidden = true;
  box.classList.remove("visible");
}

export function viewerToast(message, { error = false } = {}) {
  const box = byId("toast");
  if (typeof box.showPopover === "function") box.popover = "manual";
  byId("toastMessage").textContent = message;
  byId("toastActionButton").hidden = true;
  box.classList.toggle("error", error);
  box.hidden = false;
  box.classList.add("visible");
  if (box.popover === "manual") {
    if (box.matches(":popover-open")) box.hidePopover();
    box.showPopover();
  }
  clearTimeout(hideTimer);
  hideTimer = setTimeout(hideViewerToast, VIEWER_TOAST_MS);
}
