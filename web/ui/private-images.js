// Private images in the page: the storage the card editor uploads to, the signed addresses
// tiles, the editor and the image viewer show, the removal of images an edit dropped, what
// follows a cloud load and a sign-out, and the two maintenance entries. Registered only when
// the profile names a cloud project; the entries show only while signed in.
import { commit } from "../app/commit.js";
import { isSignedIn } from "../cloud/cloud-state.js";
import { saveCloudState } from "../cloud/sync.js";
import { forgetAttachmentSession, setAttachmentPresenter } from "../cloud/attachments/attachment-state.js";
import {
  cleanupOrphanedPrivateAttachments,
  removeUnreferencedPrivateAttachments,
  scheduleOrphanedAttachmentCleanup,
} from "../cloud/attachments/cleanup.js";
import { migrateEmbeddedImagesToPrivateStorage, plural } from "../cloud/attachments/embedded-images.js";
import { imageFileProblem } from "../cloud/attachments/image-file-checks.js";
import {
  privateAttachmentAddress,
  refreshBrokenAttachmentImage,
  refreshPrivateAttachmentUrls,
} from "../cloud/attachments/signed-addresses.js";
import { uploadPrivateImage } from "../cloud/attachments/upload.js";
import { NOTICE, onNotice } from "../storage/notices.js";
import { showAuthDialog } from "./auth-dialog.js";
import { editor, renderAttachments } from "./card-editor-sections.js";
import { byId, element } from "./dom.js";
import { requestConfirmation, toast } from "./messages.js";
import { hidePopovers } from "./popovers.js";
import { render } from "./render.js";

function showStorageMessage(text) {
  const line = byId("storageMessage");
  line.textContent = text;
  line.hidden = !text;
}

function maintenanceButton(id, label, run) {
  return element("button", {
    className: "tool-button",
    text: label,
    attrs: { id, type: "button" },
    on: { click: run },
  });
}

// Runs one maintenance action with its button disabled and showing what it does.
async function whileBusy(buttonId, busyLabel, run) {
  hidePopovers();
  const button = byId(buttonId);
  const label = button?.textContent;
  if (button) {
    button.disabled = true;
    button.textContent = busyLabel;
  }
  try {
    return await run();
  } finally {
    const current = byId(buttonId);
    if (current) {
      current.disabled = false;
      current.textContent = label;
    }
  }
}

async function cleanUnusedImages() {
  hidePopovers();
  const confirmed = await requestConfirmation({
    title: "Clean unused images?",
    warning:
      "Tambry will permanently remove private image files that no live card, archived report, duplicate, or retained revision uses.",
    note: "Cards and revision history will not be changed.",
    confirmLabel: "Clean storage",
    danger: false,
  });
  if (!confirmed) return;
  const result = await whileBusy("cleanupAttachmentsButton", "Checking storage...", () =>
    cleanupOrphanedPrivateAttachments({ force: true, quiet: false }),
  );
  if (result.error) return;
  toast(
    result.removed
      ? `Removed ${result.removed} unused image${plural(result.removed)}`
      : "Private image storage is already clean",
  );
}

async function auditImageSafety() {
  const result = await whileBusy("auditAttachmentsButton", "Auditing images...", () =>
    cleanupOrphanedPrivateAttachments({ force: true, quiet: false, dryRun: true }),
  );
  if (result.error) return;
  const text = `${result.scanned} stored, ${result.orphaned} unused, no files changed.`;
  showStorageMessage(text);
  toast(`Image audit complete: ${text}`);
}

// Signed in only: without an account there is no private storage to look after.
function renderMaintenanceEntries(container) {
  container.className = "settings-buttons";
  container.hidden = !isSignedIn();
  container.replaceChildren(
    ...(isSignedIn()
      ? [
          maintenanceButton("auditAttachmentsButton", "Audit image safety", auditImageSafety),
          maintenanceButton("cleanupAttachmentsButton", "Clean unused images", cleanUnusedImages),
        ]
      : []),
  );
}

function redrawMaintenanceEntries() {
  const container = document.querySelector('#featureMaintenanceEntries [data-maintenance="image-storage"]');
  if (container) renderMaintenanceEntries(container);
}

// Signed out, "Load from file" asks the user to sign in instead of opening the picker.
function signInBeforeUpload() {
  if (isSignedIn()) return false;
  showAuthDialog();
  return true;
}

// A deleted board's images go once the cloud holds the workspace without it. The sweep after
// it keeps the grace period: a young file no record names may belong to another device's
// draft that has not synced yet.
async function removeBoardImages(storagePaths) {
  if (!isSignedIn() || !(await saveCloudState({ silent: true }))) return;
  await removeUnreferencedPrivateAttachments(storagePaths, { quiet: true });
  await cleanupOrphanedPrivateAttachments({ quiet: true });
}

function afterCloudLoad() {
  refreshPrivateAttachmentUrls();
  migrateEmbeddedImagesToPrivateStorage();
  scheduleOrphanedAttachmentCleanup();
}

function sessionChanged() {
  forgetAttachmentSession();
  showStorageMessage("");
  redrawMaintenanceEntries();
}

export const privateImagesFeature = {
  id: "private-images",
  attachmentStorage: {
    uploadPrivateImage,
    displayAddress: privateAttachmentAddress,
    imageFileProblem,
    signInBeforeUpload,
    refreshBrokenImage: refreshBrokenAttachmentImage,
    removeBoardImages,
  },
  // A failure is reported by the storage itself (diagnostic, storage message, toast).
  attachmentCleanup: (paths) => removeUnreferencedPrivateAttachments(paths, { quiet: false }),
  maintenanceEntries: [{ id: "image-storage", render: renderMaintenanceEntries }],
  cloudLoaded: afterCloudLoad,
  cloudSessionChanged: sessionChanged,
  onReset: forgetAttachmentSession,
};

export function wirePrivateImages() {
  setAttachmentPresenter({
    commit,
    render,
    renderAttachments,
    openDraft: () => editor.draft,
    toast: (message, options = {}) => toast(message, { error: Boolean(options.error) }),
    showStorageMessage,
  });
  showStorageMessage("");
  onNotice(NOTICE.accountChanged, redrawMaintenanceEntries);
}
