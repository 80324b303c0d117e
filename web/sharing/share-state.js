// What the owner's device keeps about its shares: the ids of the enabled ones (for the signed-in
// owner, read from the cloud when a session is applied) and each share's token, kept in the
// local key-value store so the same link can be shown and copied again later.
import { cloud } from "../cloud/cloud-state.js";
import { shareTokenStorageKey } from "./share-tokens.js";

// Share ids in the order they became enabled; a Set keeps that order.
export const sharedBoardIds = new Set();

function tokenKey(shareId) {
  return shareTokenStorageKey(cloud.user?.id, shareId);
}

export function storedShareToken(shareId) {
  try {
    return localStorage.getItem(tokenKey(shareId)) || "";
  } catch {
    return "";
  }
}

export function storeShareToken(shareId, token) {
  try {
    localStorage.setItem(tokenKey(shareId), token);
  } catch {
    // A device that keeps nothing shows the link once; another copy needs a fresh link.
  }
}

export function forgetShareToken(shareId) {
  try {
    localStorage.removeItem(tokenKey(shareId));
  } catch {
    // Nothing was kept.
  }
}

// The public address of the application (a setting ending in "/"), else this page's own address.
function publicAppUrl() {
  const setting = String(globalThis.TAMBRY_SETTINGS?.publicAppUrl || "").trim();
  if (setting) return setting;
  return `${location.origin}${location.pathname}`;
}

export function shareLink(token) {
  return `${publicAppUrl()}#share=${encodeURIComponent(token)}`;
}
