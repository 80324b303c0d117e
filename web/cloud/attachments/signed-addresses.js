// Signed addresses of private images: each lives an hour, is cached per path and reused while
// it has more than five minutes left, and one signing per path is shared by every caller. All
// addresses are signed again in groups of 20 every 45 minutes, or after 5 minutes when some
// could not be signed; many signings that end together cause one redraw.
import { collectAttachmentStoragePaths } from "../../core/cards.js";
import { state } from "../../model/state.js";
import { cloud, hasCloudUser } from "../cloud-state.js";
import { attachmentClock, attachmentPresenter, attachments } from "./attachment-state.js";
import { clearStorageMessage, reportAttachmentStorageError } from "./storage-reports.js";
import { ATTACHMENT_BUCKET, isOwnAttachmentPath } from "./storage-paths.js";

export const ATTACHMENT_SIGNED_URL_SECONDS = 3600;
export const ATTACHMENT_REFRESH_INTERVAL_MS = 45 * 60 * 1000;
export const ATTACHMENT_REFRESH_RETRY_MS = 5 * 60 * 1000;
export const ADDRESS_VALIDITY_MARGIN_MS = 5 * 60 * 1000;
export const SIGNING_GROUP_SIZE = 20;
const NO_LINK = "No private image link was returned.";

// The lifetime asked of the service. Browser tests shorten it to see an address run out early
// (a machine that slept past it); the page still counts on the hour it asked for normally.
export const signingRequest = { seconds: ATTACHMENT_SIGNED_URL_SECONDS };

export function isAddressFresh(expiresAt, now) {
  return Number.isFinite(expiresAt) && expiresAt > now + ADDRESS_VALIDITY_MARGIN_MS;
}

// Consecutive groups of `size`, in order.
export function signingGroups(paths, size = SIGNING_GROUP_SIZE) {
  const groups = [];
  for (let start = 0; start < paths.length; start += size) groups.push(paths.slice(start, start + size));
  return groups;
}

function ownPath(path) {
  return hasCloudUser() && isOwnAttachmentPath(path, cloud.user.id);
}

export function scheduleAttachmentUiRefresh() {
  clearTimeout(attachments.renderTimer);
  attachments.renderTimer = setTimeout(() => {
    attachments.renderTimer = null;
    attachmentPresenter.render();
    attachmentPresenter.renderAttachments();
  }, 0);
}

async function signPath(path, quiet, refreshUi) {
  const previous = attachments.urlCache.get(path) || "";
  try {
    const { data, error } = await cloud.client.storage
      .from(ATTACHMENT_BUCKET)
      .createSignedUrl(path, signingRequest.seconds);
    const address = data?.signedUrl || "";
    if (error || !address) {
      reportAttachmentStorageError(error || NO_LINK, "refresh the private image link", { quiet });
      return previous;
    }
    // An account that signed out meanwhile must not get the address back into the cache.
    if (!ownPath(path)) return "";
    attachments.urlCache.set(path, address);
    attachments.urlExpiresAt.set(path, attachmentClock.now() + ATTACHMENT_SIGNED_URL_SECONDS * 1000);
    if (refreshUi && address !== previous) scheduleAttachmentUiRefresh();
    return address;
  } catch (error) {
    reportAttachmentStorageError(error, "refresh the private image link", { quiet });
    return previous;
  }
}

// The signed address of one of the user's own paths; "" for anything else. A failed signing
// gives the previous address (possibly empty).
export function cachePrivateAttachmentUrl(path, { force = false, refreshUi = false, quiet = true } = {}) {
  if (!path || !ownPath(path)) return Promise.resolve("");
  if (!force && isAddressFresh(attachments.urlExpiresAt.get(path), attachmentClock.now()))
    return Promise.resolve(attachments.urlCache.get(path));
  const running = attachments.urlRefreshes.get(path);
  if (running) return running;
  const signing = signPath(path, quiet, refreshUi).finally(() => {
    if (attachments.urlRefreshes.get(path) === signing) attachments.urlRefreshes.delete(path);
  });
  attachments.urlRefreshes.set(path, signing);
  return signing;
}

// What an image element shows now: the cached address of an own path, with a signing started
// when it is missing or about to run out (the redraw follows when it ends).
export function privateAttachmentAddress(attachment) {
  const path = attachment?.storagePath;
  if (!path || !ownPath(path)) return "";
  if (!isAddressFresh(attachments.urlExpiresAt.get(path), attachmentClock.now()))
    cachePrivateAttachmentUrl(path, { refreshUi: true });
  return attachments.urlCache.get(path) || "";
}

function pathsInUseHere() {
  const paths = collectAttachmentStoragePaths(state.boards);
  collectAttachmentStoragePaths(attachmentPresenter.openDraft(), paths);
  return [...paths].filter(ownPath);
}

function scheduleRefresh(delay) {
  clearTimeout(attachments.refreshTimer);
  attachments.refreshTimer = null;
  if (!hasCloudUser()) return;
  attachments.refreshTimer = setTimeout(() => {
    attachments.refreshTimer = null;
    refreshPrivateAttachmentUrls({ force: true, quiet: true });
  }, delay);
}

export async function refreshPrivateAttachmentUrls({ force = false, quiet = true } = {}) {
  if (!hasCloudUser()) return;
  const paths = pathsInUseHere();
  for (const group of signingGroups(paths))
    await Promise.all(group.map((path) => cachePrivateAttachmentUrl(path, { force, quiet })));
  if (!hasCloudUser()) return;
  attachmentPresenter.render();
  attachmentPresenter.renderAttachments();
  const now = attachmentClock.now();
  const unusable = paths.some(
    (path) => !attachments.urlCache.get(path) || !isAddressFresh(attachments.urlExpiresAt.get(path), now),
  );
  if (!unusable) clearStorageMessage();
  scheduleRefresh(unusable ? ATTACHMENT_REFRESH_RETRY_MS : ATTACHMENT_REFRESH_INTERVAL_MS);
}

// An image whose address did not load gets one new address; a second failure is final.
export async function refreshBrokenAttachmentImage(image, attachment, onFailure) {
  if (!image || !attachment?.storagePath || image.dataset.privateRetried === "true") {
    onFailure?.();
    return;
  }
  image.dataset.privateRetried = "true";
  const address = await cachePrivateAttachmentUrl(attachment.storagePath, { force: true, quiet: false });
  if (!address) {
    onFailure?.();
    return;
  }
  image.addEventListener(
    "load",
    () => {
      delete image.dataset.privateRetried;
      image.parentElement?.classList.remove("image-error");
    },
    { once: true },
  );
  image.src = address;
}
