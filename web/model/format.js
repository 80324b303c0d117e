// Date display and web-address normalisation shared by every view.

const DATE_KEY = /^(\d{4})-(\d{2})-(\d{2})$/;

export function toDateKey(date) {
  const pad = (value) => String(value).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function parseDateKey(value) {
  const match = DATE_KEY.exec(String(value ?? ""));
  if (!match) return null;
  // Local noon keeps the day stable across time-zone and daylight-saving shifts.
  const date = new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]), 12);
  return Number.isNaN(date.getTime()) ? null : date;
}

// Formatters are made once: building one per call costs more than the formatting itself when
// a long list shows a due date on every tile.
let dateFormat = null;
let dateTimeFormat = null;

export function formatDate(value) {
  const date = parseDateKey(value);
  if (!date) return "";
  dateFormat ??= new Intl.DateTimeFormat(undefined, { month: "short", day: "numeric" });
  return dateFormat.format(date);
}

export function formatDateTime(value) {
  const date = new Date(value);
  if (value === null || value === undefined || value === "" || Number.isNaN(date.getTime())) return "";
  dateTimeFormat ??= new Intl.DateTimeFormat(undefined, {
    month: "short",
    day: "numeric",
    hour: "numeric",
    minute: "2-digit",
  });
  return dateTimeFormat.format(date);
}

const isTime = (value) => typeof value === "string" && value !== "" && !Number.isNaN(Date.parse(value));

// The moment a revision entry's board state stands for: its last grouped edit, else when it was
// opened. The list and the restore question both show this one time, so the board the user is
// asked to return to is the one the list named.
export function revisionTime(entry) {
  if (isTime(entry?.updatedAt)) return entry.updatedAt;
  return isTime(entry?.createdAt) ? entry.createdAt : "";
}

export function formatRevisionTime(entry) {
  return formatDateTime(revisionTime(entry));
}

const HAS_SCHEME = /^[a-z][a-z0-9+.-]*:/i;

// The only way a typed project address enters a board: http and https pass, bare host names
// get https, anything else is refused with null.
export function normalizeModUrl(value) {
  const text = String(value ?? "").trim();
  if (!text) return "";
  const candidate = HAS_SCHEME.test(text) ? text : `https://${text}`;
  try {
    const url = new URL(candidate);
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
  } catch {
    return null;
  }
}

// The word for a count: the singular for exactly 1, else the plural (the word with "s" unless
// given). `countText` puts the count in front: "1 card", "2 cards", "0 cards".
export function pluralWord(count, singular, plural = `${singular}s`) {
  return Number(count) === 1 ? singular : plural;
}

export function countText(count, singular, plural) {
  return `${count} ${pluralWord(count, singular, plural)}`;
}
