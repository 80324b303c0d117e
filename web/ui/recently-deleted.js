// "Recently deleted" as the user meets it: the board menu's entry opens a dialog that lists the
// cards and lists deleted within the last 30 days, newest first, a hundred rows at a time, and
// puts one back through the commit path. The entries come from every registered source (this
// device's store, and signed in the cloud archive of the board), merged into one list; each entry
// remembers its source, which gives its payload and forgets it once restored. A source that
// pages (the cloud archive) is read a hundred rows at a time and reports its exact total; one
// that can erase offers "Delete" to remove an entry for good.
import { commit, tell } from "../app/commit.js";
import { featureEntries } from "../app/features.js";
import { formatDateTime } from "../model/format.js";
import { activeBoard, boardById } from "../model/lookups.js";
import { canRestore, restoreDeletedItem, sortDeletedEntries, storagePathsOf } from "../model/recently-deleted.js";
import { state } from "../model/state.js";
import { deviceDeletedSource } from "../storage/recently-deleted.js";
import { byId, closeModal, element, openModal } from "./dom.js";
import { closeOnBackdropClick, dialogHeader } from "./feature-dialogs.js";
import { cleanUpAttachments } from "./list-actions.js";
import { requestConfirmation } from "./messages.js";
import { hidePopovers } from "./popovers.js";

const PAGE_SIZE = 100;

const DEVICE_TEXTS = {
  title: "Recently deleted",
  loading: "Loading recently deleted items…",
  intro: "Deleted cards and lists are kept here for 30 days. Restore puts one back where it was.",
};
const ARCHIVE_TEXTS = {
  title: "Archived and recently deleted",
  loading: "Loading archived reports…",
  intro: "Restore deleted cards or older resolved and duplicate reports without keeping them in the live sync payload.",
};

// The open dialog: what each source gave (`feeds`: { source, entries, total }, a total only for
// a source that pages), the merged entries it shows, how many rows it draws, and the board a
// restore falls back to when an entry's own board is gone.
const shown = { feeds: [], entries: [], limit: PAGE_SIZE, boardId: null, loading: 0 };

const plural = (count, word) => `${count.toLocaleString()} ${word}${count === 1 ? "" : "s"}`;

function dialog() {
  return byId("recentlyDeletedDialog");
}

function closeRecentlyDeleted() {
  closeModal(dialog());
}

/* ---------- loading ---------- */

function sourcesFor(boardId) {
  return featureEntries("deletedItemSources").filter((source) => !source.available || source.available(boardId));
}

function hasMore(feed) {
  return Number.isSafeInteger(feed.total) && feed.entries.length < feed.total;
}

// Reads the next page of a source (everything, for one that does not page). → error text or "".
async function loadPage(feed) {
  const request = { boardId: shown.boardId, offset: feed.entries.length, limit: PAGE_SIZE };
  // A source that fails is told in the message line; the others still list theirs.
  const result = await Promise.resolve()
    .then(() => feed.source.list(request))
    .catch((error) => ({ ok: false, entries: [], error: String(error?.message || error) }));
  if (result.dropped?.length) cleanUpAttachments(storagePathsOf(result.dropped));
  if (!result.ok) return result.error || "Deleted items could not be read.";
  feed.entries.push(...(result.entries || []).map((entry) => ({ ...entry, source: feed.source })));
  feed.total = Number.isSafeInteger(result.total) ? result.total : null;
  return "";
}

function dropFromFeeds(entries) {
  for (const feed of shown.feeds) {
    const before = feed.entries.length;
    feed.entries = feed.entries.filter((entry) => !entries.includes(entry));
    if (Number.isSafeInteger(feed.total)) feed.total -= before - feed.entries.length;
  }
}

// Merges what the sources gave, newest first and each item once. Entries whose item is on its
// board again (an Undo brought it back) are not listed: nothing is left to restore. This device's
// own entries are then forgotten; a source that other devices share only hides them, since
// another device may still be about to sync the board without that item.
function merge() {
  const all = shown.feeds.flatMap((feed) => feed.entries);
  const { shown: entries, restored } = sortDeletedEntries(all, state.boards);
  const forgotten = [];
  for (const feed of shown.feeds) {
    if (feed.source.sharedAcrossDevices) continue;
    const back = restored.filter((entry) => entry.source === feed.source);
    if (back.length) feed.source.forget(back);
    forgotten.push(...back);
  }
  dropFromFeeds(forgotten);
  shown.entries = entries;
}

// The same item kept by more than one source (a card deleted while signed in).
function twinsOf(entry) {
  return shown.feeds.flatMap((feed) => feed.entries).filter((other) => other.key === entry.key);
}

/* ---------- drawing ---------- */

function whereText(entry) {
  if (entry.kind === "list") return `${entry.boardName} · list with ${plural(entry.cardCount, "card")}`;
  return `${entry.boardName} · ${entry.containerName}`;
}

function rowButton(text, className, label, run) {
  return element("button", {
    className: `button ${className}`,
    text,
    attrs: { type: "button", "aria-label": `${text} ${label}` },
    on: { click: (event) => run(event.currentTarget) },
  });
}

function entryRow(entry) {
  const label = entry.title || "Untitled";
  return element(
    "li",
    { className: `deleted-row${entry.unreadable ? " unreadable" : ""}`, dataset: { deletedKey: entry.key } },
    [
      element("div", { className: "deleted-text" }, [
        element("span", { className: "deleted-title", userText: label }),
        element("span", { className: "deleted-where", userText: whereText(entry) }),
      ]),
      element("time", {
        className: "deleted-time",
        text: formatDateTime(entry.deletedAt),
        attrs: { datetime: entry.deletedAt },
      }),
      entry.unreadable ? null : rowButton("Restore", "deleted-restore", label, (button) => restoreEntry(entry, button)),
      entry.source.erase
        ? rowButton("Delete", "danger deleted-erase", label, (button) => eraseEntry(entry, button))
        : null,
    ],
  );
}

function setMessage(text, error = false) {
  const line = byId("recentlyDeletedMessage");
  line.textContent = text;
  line.classList.toggle("error", error);
}

function deviceCountText(count) {
  return count ? `${plural(count, "deleted item")} can be restored.` : "Nothing was deleted in the last 30 days.";
}

// One sentence per source; the empty ones only when every source is empty.
function countText() {
  const parts = shown.feeds.map((feed) => {
    const listed = shown.entries.filter((entry) => entry.source === feed.source).length;
    // A paged source counts what it holds; its entries another source shows are not counted twice.
    const hidden = feed.entries.length - listed;
    const count = Number.isSafeInteger(feed.total) ? Math.max(0, feed.total - hidden) : listed;
    return { count, text: feed.source.countText ? feed.source.countText(count) : deviceCountText(count) };
  });
  const filled = parts.filter((part) => part.count > 0);
  return (filled.length ? filled : parts).map((part) => part.text).join(" ");
}

function draw() {
  byId("recentlyDeletedList").replaceChildren(...shown.entries.slice(0, shown.limit).map(entryRow));
  byId("recentlyDeletedMore").hidden = shown.limit >= shown.entries.length && !shown.feeds.some(hasMore);
}

function rowButtonOf(key, selector) {
  return [...byId("recentlyDeletedList").children]
    .find((row) => row.dataset.deletedKey === key)
    ?.querySelector(selector);
}

function rowFocusTarget(key) {
  return rowButtonOf(key, ".deleted-restore") || rowButtonOf(key, ".deleted-erase");
}

async function showMore() {
  const button = byId("recentlyDeletedMore");
  const first = shown.limit;
  // The next rows come from what is loaded; a paged source is read on once that runs short. A
  // second press while a page is read does nothing (the button keeps the focus meanwhile).
  if (button.getAttribute("aria-busy") === "true") return;
  if (shown.entries.length - first < PAGE_SIZE) {
    const load = shown.loading;
    button.setAttribute("aria-busy", "true");
    const errors = (await Promise.all(shown.feeds.filter(hasMore).map(loadPage))).filter(Boolean);
    button.removeAttribute("aria-busy");
    if (load !== shown.loading || !dialog().open) return;
    merge();
    if (errors.length) setMessage(errors.join(" "), true);
    else setMessage(countText());
  }
  shown.limit += PAGE_SIZE;
  draw();
  // The button goes once everything is drawn; the focus then moves to the first new row.
  if (button.hidden && shown.entries[first]) rowFocusTarget(shown.entries[first].key)?.focus();
}

// The archive's own words once the cloud archive is one of the sources.
function setTexts(feeds) {
  const texts = feeds.some((feed) => feed.source.countText) ? ARCHIVE_TEXTS : DEVICE_TEXTS;
  byId("recentlyDeletedTitle").textContent = texts.title;
  byId("recentlyDeletedIntro").textContent = texts.intro;
  setMessage(texts.loading);
}

async function refresh() {
  const load = ++shown.loading;
  const feeds = sourcesFor(shown.boardId).map((source) => ({ source, entries: [], total: null }));
  setTexts(feeds);
  const errors = (await Promise.all(feeds.map(loadPage))).filter(Boolean);
  if (load !== shown.loading || !dialog().open) return;
  shown.feeds = feeds;
  shown.limit = PAGE_SIZE;
  merge();
  draw();
  if (errors.length) setMessage(errors.join(" "), true);
  else setMessage(countText());
}

// The row leaves the list; the focus goes to the next row's first button (else the previous
// one's, else Done).
function removeShown(entry, twins) {
  const index = shown.entries.indexOf(entry);
  const neighbour = shown.entries[index + 1]?.key || shown.entries[index - 1]?.key;
  dropFromFeeds(twins);
  merge();
  draw();
  setMessage(countText());
  (rowFocusTarget(neighbour) || byId("recentlyDeletedDone")).focus();
}

// Forgets the item in every source that keeps it. → { ok, error? }
async function forgetEverywhere(twins) {
  const answers = await Promise.all(
    shown.feeds.map((feed) => {
      const own = twins.filter((twin) => twin.source === feed.source);
      return own.length
        ? Promise.resolve(feed.source.forget(own)).catch((error) => ({ ok: false, error }))
        : { ok: true };
    }),
  );
  const failure = answers.find((answer) => answer?.ok === false);
  return failure ? { ok: false, error: String(failure.error?.message || failure.error || "") } : { ok: true };
}

/* ---------- restoring ---------- */

function restoredMessage(board, outcome) {
  const where =
    board.id === state.activeBoardId ? outcome.container.name : `${outcome.container.name} on ${board.name}`;
  return `Restored to ${where}`;
}

// The entry is forgotten first, so a source that cannot let it go (the cloud archive offline)
// leaves the board as it was; a restore never adds a card the board already holds.
async function restoreEntry(entry, button) {
  button.disabled = true;
  const taken = await entry.source.payload(entry);
  const board = boardById(entry.boardId) || boardById(shown.boardId) || activeBoard();
  const refused = !taken.ok
    ? taken.error
    : !board || !canRestore(board, entry, taken.payload)
      ? "That item could not be restored on this board."
      : "";
  if (refused) {
    button.disabled = false;
    tell(board ? refused : "Create a board to restore into first.", { error: true });
    return;
  }
  const twins = twinsOf(entry);
  const forgotten = await forgetEverywhere(twins);
  if (!forgotten.ok) {
    button.disabled = false;
    tell(forgotten.error || "That item could not be restored.", { error: true });
    return;
  }
  let placed = null;
  const texts = entry.source.restoreTexts?.(entry);
  commit({
    change: () => {
      placed = restoreDeletedItem(board, entry, taken.payload);
      return Boolean(placed);
    },
    save: {
      forceRevision: true,
      revisionChanges: [texts?.revision ?? `Restored ${entry.title} from Recently deleted`],
    },
    message: () => texts?.message ?? restoredMessage(board, placed),
  });
  removeShown(entry, twins);
}

/* ---------- deleting for good ---------- */

async function eraseEntry(entry, button) {
  button.disabled = true;
  const confirmed = await requestConfirmation({
    title: "Delete archived report?",
    warning: `“${entry.unreadable ? "This archived report" : entry.title}” will be permanently deleted.`,
    note: "This cannot be undone.",
    confirmLabel: "Delete permanently",
  });
  if (!confirmed || !dialog().open) {
    button.disabled = false;
    return;
  }
  const erased = await Promise.resolve(entry.source.erase(entry)).catch((error) => ({ ok: false, error }));
  if (erased?.ok === false) {
    button.disabled = false;
    tell(String(erased.error?.message || erased.error || "That report could not be deleted."), { error: true });
    return;
  }
  // Its images are no card's any more, unless another source still keeps the item.
  const twins = twinsOf(entry);
  if (twins.length === 1) cleanUpAttachments(storagePathsOf([entry]));
  tell("Archived report permanently deleted");
  removeShown(entry, [entry]);
}

/* ---------- the dialog ---------- */

let built = false;

function buildDialog() {
  built = true;
  const node = dialog();
  node.setAttribute("aria-labelledby", "recentlyDeletedTitle");
  node.setAttribute("aria-describedby", "recentlyDeletedIntro");
  closeOnBackdropClick(node, closeRecentlyDeleted);
  node.replaceChildren(
    element("div", { className: "modal-form recently-deleted" }, [
      dialogHeader({
        titleId: "recentlyDeletedTitle",
        title: DEVICE_TEXTS.title,
        introId: "recentlyDeletedIntro",
        intro: DEVICE_TEXTS.intro,
        closeId: "recentlyDeletedClose",
        onClose: closeRecentlyDeleted,
      }),
      element("p", { className: "hint deleted-message", attrs: { id: "recentlyDeletedMessage", role: "status" } }),
      element("ul", {
        className: "deleted-list",
        attrs: { id: "recentlyDeletedList", "aria-label": "Recently deleted items" },
      }),
      element("div", { className: "modal-actions" }, [
        element("button", {
          className: "button",
          text: `Load ${PAGE_SIZE} more`,
          attrs: { id: "recentlyDeletedMore", type: "button", hidden: true },
          on: { click: showMore },
        }),
        element("button", {
          className: "button primary",
          text: "Done",
          attrs: { id: "recentlyDeletedDone", type: "button" },
          on: { click: closeRecentlyDeleted },
        }),
      ]),
    ]),
  );
  node.addEventListener("close", () => {
    shown.loading += 1;
    shown.feeds = [];
    shown.entries = [];
    byId("recentlyDeletedList").replaceChildren();
  });
}

export function openRecentlyDeleted(boardId = state.activeBoardId) {
  hidePopovers();
  if (!built) buildDialog();
  shown.boardId = boardId;
  byId("recentlyDeletedList").replaceChildren();
  byId("recentlyDeletedMore").hidden = true;
  openModal(dialog(), { focus: () => byId("recentlyDeletedClose") });
  refresh();
}

export const recentlyDeletedFeature = {
  id: "recently-deleted",
  boardMenuEntries: [{ id: "recently-deleted", label: "Recently deleted…", run: openRecentlyDeleted }],
  deletedItemSources: [deviceDeletedSource],
};
