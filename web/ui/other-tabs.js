// What the user sees of the other tabs that share this device's workspace: a short message when
// another tab's save was taken up, the choice when both tabs changed it, and a reload when
// another tab erased the device.
import { commit, tell } from "../app/commit.js";
import { session } from "../model/state.js";
import { NOTICE, onNotice } from "../storage/notices.js";
import { keepThisTab, useOtherTab } from "../storage/tab-sync.js";
import { byId, closeModal, nextFrame, openModal } from "./dom.js";

const UPDATED = "Updated from another tab";
const OTHER_KEPT = "Other tab’s version kept";
const THIS_KEPT = "This tab’s version kept";

let focusBeforeChoice = null;
let choosing = false;

function dialog() {
  return byId("tabConflictDialog");
}

// Shows what the stored copy now holds: a redraw and a message, without an undo point, a
// revision or a save, since nothing changed here.
function showTakenUp(message, { boardChanged }) {
  commit({
    change: () => {
      if (boardChanged) session.releaseViewId = null;
    },
    save: false,
    message,
  });
}

function openChoice() {
  if (dialog().open) return;
  focusBeforeChoice = document.activeElement;
  openModal(dialog());
  nextFrame(() => byId("tabConflictKeepThis").focus());
}

async function choose(keepThis) {
  if (choosing) return;
  choosing = true;
  try {
    if (keepThis) {
      closeModal(dialog());
      // The write may meet yet another tab's save; the choice then comes back.
      if (await keepThisTab()) tell(THIS_KEPT);
      return;
    }
    const taken = await useOtherTab();
    if (!taken) {
      tell("Could not read the other tab’s version; nothing was changed", { error: true });
      return;
    }
    closeModal(dialog());
    showTakenUp(OTHER_KEPT, taken);
  } finally {
    choosing = false;
  }
}

export function wireOtherTabs() {
  onNotice(NOTICE.updatedFromOtherTab, (detail) => showTakenUp(UPDATED, detail));
  onNotice(NOTICE.tabConflict, openChoice);
  onNotice(NOTICE.resetElsewhere, () => globalThis.location.reload());
  byId("tabConflictKeepThis").addEventListener("click", () => choose(true));
  byId("tabConflictUseOther").addEventListener("click", () => choose(false));
  // Escape closes without a choice: the conflict stays and the next save asks again.
  dialog().addEventListener("close", () => {
    if (focusBeforeChoice?.isConnected) focusBeforeChoice.focus();
    focusBeforeChoice = null;
  });
}
