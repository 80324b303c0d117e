// What a relayed Discord message shows. Its text comes from strangers on Discord: these give
// plain strings (drawn as text) and only web addresses that pass `safeExternalUrl`.
import { safeExternalUrl } from "../core/urls.js";

const text = (value) => (typeof value === "string" ? value : "");

export const messageWhere = (row) => (row?.visibility === "private" ? "Private Discord" : "Public Discord");

export function messageMeta(row) {
  return `${messageWhere(row)} · ${row?.direction === "outbound" ? "Sent" : "Received"}`;
}

export const messageAuthor = (row, fallback = "Discord user") => text(row?.author_name).trim() || fallback;

export const messageTime = (row) => text(row?.discord_created_at) || text(row?.created_at);

// "{author}: {body}" as the inboxes list a message.
export function inboxLine(row, authorFallback = "Discord user") {
  return `${messageAuthor(row, authorFallback)}: ${text(row?.body).trim() || "Attachment added"}`;
}

// One attachment item → { label, href } for a link, or { label } while no address exists yet.
// `privateAddress(item)` gives the signed address of a privately stored copy, or "".
export function attachmentView(item, privateAddress) {
  const name = text(item?.name).trim() || "Attachment";
  if (text(item?.storagePath)) {
    const href = safeExternalUrl(privateAddress(item));
    return href ? { label: `↗ ${name} · Private copy`, href } : { label: `${name} · Preparing private copy…` };
  }
  const href = safeExternalUrl(item?.url);
  return href ? { label: `↗ ${name}`, href } : { label: name };
}

export const messageAttachments = (row) => (Array.isArray(row?.attachments) ? row.attachments : []);
