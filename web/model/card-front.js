// What the front of a card shows, as plain rules: the cover image, whether a meta row is drawn,
// whether the card is overdue, the custom fields chosen for the front, and the estimated tile
// height the virtual list lays out long columns with before any tile exists.
import { safeExternalUrl } from "../core/urls.js";
import { isImageAttachment } from "./cards.js";
import { parseDateKey } from "./format.js";

export const SHOWN_FIELD_LIMIT = 3;
const TITLE_CHARS_PER_LINE = 34;

// The cover image and its display address, or null. Images in private storage need a signed
// address, which only a signed-in session has: `privateAddress(attachment)` gives it, or "".
export function cardTileCover(card, privateAddress = () => "") {
  const images = (Array.isArray(card.attachments) ? card.attachments : []).filter(isImageAttachment);
  if (!images.length || card.coverAttachmentId === false) return null;
  const chosen = images.find((attachment) => attachment.id === card.coverAttachmentId) || images[0];
  const url = chosen.storagePath ? privateAddress(chosen) || "" : safeExternalUrl(chosen.url, true);
  return url ? { attachment: chosen, url } : null;
}

export function cardHasMeta(card) {
  return Boolean(
    card.dueDate ||
    (Array.isArray(card.checklist) && card.checklist.length) ||
    (Array.isArray(card.attachments) && card.attachments.length) ||
    (Array.isArray(card.comments) && card.comments.length),
  );
}

export function isCardOverdue(card, now = new Date()) {
  const due = parseDateKey(card.dueDate);
  if (!due || card.completed === true) return false;
  const endOfDay = new Date(due.getFullYear(), due.getMonth(), due.getDate(), 23, 59, 59);
  return now > endOfDay;
}

// The first three filled custom fields marked for the card front, as { name, value } text.
export function shownCustomFields(card, board) {
  const definitions = Array.isArray(board?.customFieldDefinitions) ? board.customFieldDefinitions : [];
  const values = card.customFields && typeof card.customFields === "object" ? card.customFields : {};
  const shown = [];
  for (const definition of definitions) {
    if (!definition?.showOnCard || !(definition.id in values)) continue;
    const value = values[definition.id];
    if (value === undefined || value === null || value === "" || value === false) continue;
    shown.push({ name: definition.name, value: definition.type === "checkbox" ? "Yes" : String(value) });
    if (shown.length === SHOWN_FIELD_LIMIT) break;
  }
  return shown;
}

export function estimatedCardHeight(card, compact) {
  if (compact) return 29;
  const titleLines = Math.max(1, Math.ceil(String(card.title ?? "").length / TITLE_CHARS_PER_LINE));
  return 55 + 19 * (titleLines - 1) + (cardHasMeta(card) ? 35 : 0) + (cardTileCover(card) ? 196 : 0);
}
