// The full-size image viewer, opened from a card tile's cover or an attachment preview. It shows
// one image attachment at its display address with a link to the original.
import { tell } from "../app/commit.js";
import { featureAction } from "../app/features.js";
import { safeExternalUrl } from "../core/urls.js";
import { isImageAttachment } from "../model/cards.js";
import { byId, closeModal, element, openModal } from "./dom.js";
import { closeOnBackdropClick, dialogHeader } from "./feature-dialogs.js";

// The attachment shown, or null while the viewer is closed.
let viewingAttachment = null;
let wired = false;

function displayAddress(attachment) {
  if (attachment.storagePath) return featureAction("attachmentStorage", "displayAddress")?.(attachment) || "";
  return safeExternalUrl(attachment.url, true);
}

export function closeImageViewer() {
  closeModal(byId("imageViewerDialog"));
}

function wire(dialog) {
  wired = true;
  dialog.removeAttribute("aria-label");
  dialog.setAttribute("aria-labelledby", "imageViewerTitle");
  dialog.addEventListener("close", () => {
    viewingAttachment = null;
    byId("imageViewerImage")?.removeAttribute("src");
  });
  closeOnBackdropClick(dialog, closeImageViewer);
}

export function openImageViewer(attachment) {
  if (!isImageAttachment(attachment)) return;
  const address = displayAddress(attachment);
  if (!address) {
    tell("That private image is still loading.");
    return;
  }
  const dialog = byId("imageViewerDialog");
  if (!wired) wire(dialog);
  const title = attachment.label || "Image attachment";
  const image = element("img", {
    className: "viewer-image",
    attrs: { id: "imageViewerImage", src: address, alt: title },
  });
  const failed = () => {
    if (viewingAttachment === attachment && attachment.storagePath) {
      tell("That image could not be loaded from private storage.", { error: true });
    }
  };
  const refresh = featureAction("attachmentStorage", "refreshBrokenImage");
  image.addEventListener("error", () =>
    refresh && attachment.storagePath ? refresh(image, attachment, failed) : failed(),
  );
  dialog.replaceChildren(
    element("div", { className: "modal-form viewer-frame" }, [
      dialogHeader({ titleId: "imageViewerTitle", title, closeId: "imageViewerClose", onClose: closeImageViewer }),
      image,
      element("a", {
        className: "viewer-original",
        text: "Open original ↗",
        attrs: { id: "imageViewerOriginal", href: address, target: "_blank", rel: "noopener noreferrer" },
      }),
    ]),
  );
  byId("imageViewerTitle").setAttribute("dir", "auto");
  viewingAttachment = attachment;
  openModal(dialog, { focus: () => byId("imageViewerClose") });
}
