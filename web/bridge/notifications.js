// Which desktop notifications to show for the page's "tambry:remote-bugs" and
// "tambry:upcoming-calendar" events, and the memory of those already shown, so that a report
// or a due date is announced once, across restarts too.
export const BUG_NOTIFICATIONS_KEY = "tambry-desktop-bug-notifications";
export const CALENDAR_NOTIFICATIONS_KEY = "tambry-desktop-calendar-notifications";
export const DELIVERED_NOTIFICATIONS_KEY = "tambry-desktop-delivered-notifications";
export const DELIVERED_LIMIT = 1000;

export const NOTIFICATION_KINDS = {
  "tambry:remote-bugs": {
    settingKey: BUG_NOTIFICATIONS_KEY,
    key: (item) => (hasId(item) ? `bug:${item.id}` : null),
    title: "New bug report",
    several: (count) => `${count} new reports arrived in Tambry.`,
    fallbackTitle: "New bug report",
  },
  "tambry:upcoming-calendar": {
    settingKey: CALENDAR_NOTIFICATIONS_KEY,
    key: (item) => (hasId(item) ? `calendar:${item.id}:${item.dueDate}` : null),
    title: "Upcoming Tambry work",
    several: (count) => `${count} Tambry cards are due today or tomorrow.`,
    fallbackTitle: "Upcoming card",
  },
};

// An item without an id cannot be told apart from any other, so it is never announced.
function hasId(item) {
  return (typeof item.id === "string" && item.id !== "") || Number.isFinite(item.id);
}

export function readDelivered(text) {
  try {
    const list = JSON.parse(text ?? "[]");
    return new Set(Array.isArray(list) ? list.filter((key) => typeof key === "string") : []);
  } catch {
    return new Set();
  }
}

// The stored list: the newest keys, in the order they were first remembered.
export function deliveredText(delivered) {
  return JSON.stringify([...delivered].slice(-DELIVERED_LIMIT));
}

// The notification for one event, or null; `fresh` lists the keys to remember.
export function notificationFor(kind, items, delivered) {
  const rules = NOTIFICATION_KINDS[kind];
  const list = Array.isArray(items) ? items.filter((item) => item && typeof item === "object") : [];
  // One event may name the same item twice; it is one item.
  const byKey = new Map();
  for (const item of list) {
    const key = rules.key(item);
    if (key !== null && !delivered.has(key) && !byKey.has(key)) byKey.set(key, item);
  }
  const kept = [...byKey.values()];
  if (!kept.length) return null;
  const [first] = kept;
  const body =
    kept.length === 1
      ? `${first.title || rules.fallbackTitle} · ${first.boardName || "Tambry"}`
      : rules.several(kept.length);
  return { title: rules.title, body, fresh: [...byKey.keys()] };
}

// The progress line of an update download.
export function progressMessage(payload) {
  const downloaded = Number(payload?.downloaded) || 0;
  const total = Number(payload?.total) || 0;
  if (total > 0) return `Downloading update… ${Math.min(100, Math.round((downloaded / total) * 100))}%`;
  return `Downloading update… ${Math.round(downloaded / 1048576)} MB`;
}
