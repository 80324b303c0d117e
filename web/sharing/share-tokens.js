// Share tokens and the names derived from them. A token exists only on the owner's device and
// inside the link; the cloud keeps its SHA-256 hex, and the revocation channel is named after that
// hash, so nobody who reads the table or listens on the channel learns a working link.

const TOKEN_BYTES = 32;
const SHARE_FRAGMENT = /^#share=([A-Za-z0-9_-]{32,128})$/;
const REPORTER_MARK = ":reporter:";

// The token of a "#share=" start address, or "" when the fragment is anything else.
export function shareTokenFromFragment(fragment) {
  return SHARE_FRAGMENT.exec(fragment || "")?.[1] || "";
}

function base64url(bytes) {
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

// 32 cryptographically random bytes as base64url without padding: 43 characters.
export function randomShareToken() {
  return base64url(crypto.getRandomValues(new Uint8Array(TOKEN_BYTES)));
}

// SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal characters.
export async function sha256Hex(value) {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(String(value)));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

export function sharedViewerChannelName(tokenHash) {
  return `tambry-share-${tokenHash}`;
}

// Where the owner's device keeps a share's token ("local" stands in for a signed-out user).
export function shareTokenStorageKey(userId, shareId) {
  return `tambry-share-token:${userId || "local"}:${shareId}`;
}

export function reporterShareId(boardId, cardId) {
  return `${boardId}${REPORTER_MARK}${cardId}`;
}

// { boardId, cardId } of a reporter status link's share id, or null for a board share. The card
// id is what follows the last marker and never holds a ":".
export function parseReporterShareId(shareId) {
  const text = String(shareId || "");
  const at = text.lastIndexOf(REPORTER_MARK);
  if (at <= 0) return null;
  const cardId = text.slice(at + REPORTER_MARK.length);
  if (!cardId || cardId.includes(":")) return null;
  return { boardId: text.slice(0, at), cardId };
}
