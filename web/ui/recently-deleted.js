// "Recently deleted" as the user meets it: the board menu's entry opens a dialog that lists the
// cards and lists deleted within the last 30 days, newest first, a hundred rows at a time, and
// puts one back through the commit path. The entries come from every registered source (this
// device's store, and the cloud archive where a feature provides it), merged into one list;
// each entry remembers its source, which gives its payload and forgets it once restored.
import { commit, tell } from "../app/commit.js";
import { featureEntries } from "../app/features.js";
import { formatDateTime } from "../model/format.js";
import { activeBoard, boardById } from "../model/lookups.js";
import { restoreDeletedItem, sortDeletedEntries, storagePathsOf } from "../model/recently-deleted.js";
import { state } from "../model/state.js";
import { deviceDeletedSource } from "../storage/recently-deleted.js";
import { byId, closeModal, element, openModal } from "./dom.js";
import { closeOnBackdropClick, dialogHeader } from "./feature-dialogs.js";
import { cleanUpAttachments } from "./list-actions.js";
import { hidePopovers } from "./popovers.js";

const PAGE_SIZE = 100;

// The open dialog: the entries it shows, how many rows are drawn, and the board a restore
// falls back to when an entry's own board is gone.
const shown = { entries: [], drawn: 0, boardId: null, loading: 0 };

const plural = (count, word) => `${count.toLocaleString()} ${word}${count === 1 ? "" : "s"}`;

function dialog() {
  return byId("recentlyDeletedDialog");
}

function closeRecentlyDeleted() {
  closeModal(dialog());
}

/* ---------- loading ---------- */

async function loadEntries() {
  const sources = featureEntries("deletedItemSources");
  const results = await Promise.all(
    sources.map(async (source) => {
      // A source that fails is told in the message line; the others still list theirs.
      const result = await Promise.resolve()
        .then(() => source.list())
        .catch((error) => ({ ok: false, entries: [], error: String(error?.message || error) }));
      if (result.dropped?.length) cleanUpAttachments(storagePathsOf(result.dropped));
      return { source, result };
    }),
  );
  const errors = results.filter(({ result }) => !result.ok).map(({ result }) => result.error);
  const all = results.flatMap(({ source, result }) => (result.entries || []).map((entry) => ({ ...entry, source })));
  const { shown: entries, restored } = sortDeletedEntries(all, state.boards);
  // An Undo brought these back; nothing is left to restore.
  for (const source of sources) {
    const back = restored.filter((entry) => entry.source === source);
    if (back.length) source.forget(back);
  }
  return { entries, errors };
}

/* ---------- drawing ---------- */

function whereText(entry) {
  if (entry.kind === "list") return `${entry.boardName} · list with ${plural(entry.cardCount, "card")}`;
  return `${entry.boardName} · ${entry.containerName}`;
}

function entryRow(entry) {
  return element("li", { className: "deleted-row", dataset: { deletedKey: entry.key } }, [
    element("div", { className: "deleted-text" }, [
      element("span", { className: "deleted-title", userText: entry.title || "Untitled" }),
      element("span", { className: "deleted-where", userText: whereText(entry) }),
    ]),
    element("time", {
      className: "deleted-time",
      text: formatDateTime(entry.deletedAt),
      attrs: { datetime: entry.deletedAt },
    }),
    element("button", {
      className: "button deleted-restore",
      text: "Restore",
      attrs: { type: "button", "aria-label": `Restore ${entry.title || "Untitled"}` },
      on: { click: (event) => restoreEntry(entry, event.currentTarget) },
    }),
  ]);
}

function setMessage(text, error = false) {
  const line = byId("recentlyDeletedMessage");
  line.textContent = text;
  line.classList.toggle("error", error);
}

function countText() {
  const count = shown.entries.length;
  return count ? `${plural(count, "deleted item")} can be restored.` : "Nothing was deleted in the last 30 days.";
}

function drawMore() {
  const list = byId("recentlyDeletedList");
  const next = shown.entries.slice(shown.drawn, shown.drawn + PAGE_SIZE);
  list.append(...next.map(entryRow));
  shown.drawn += next.length;
  byId("recentlyDeletedMore").hidden = shown.drawn >= shown.entries.length;
  return next;
}

function showMore() {
  const added = drawMore();
  // The button goes once everything is drawn; the focus then moves to the first new row.
  if (byId("recentlyDeletedMore").hidden && added.length) rowRestoreButton(added[0].key)?.focus();
}

function rowRestoreButton(key) {
  return [...byId("recentlyDeletedList").children]
    .find((row) => row.dataset.deletedKey === key)
    ?.querySelector(".deleted-restore");
}

async function refresh() {
  const load = ++shown.loading;
  setMessage("Loading recently deleted items…");
  const { entries, errors } = await loadEntries();
  if (load !== shown.loading || !dialog().open) return;
  shown.entries = entries;
  shown.drawn = 0;
  byId("recentlyDeletedList").replaceChildren();
  drawMore();
  if (errors.length) setMessage(errors.join(" "), true);
  else setMessage(countText());
}

/* ---------- restoring ---------- */

function restoredMessage(board, outcome) {
  const where =
    board.id === state.activeBoardId ? outcome.container.name : `${outcome.container.name} on ${board.name}`;
  return `Restored to ${where}`;
}

// Puts the entry's item back, then forgets the entry; the row leaves the list and the focus
// goes to the next row's Restore (else the previous one's, else Done).
async function restoreEntry(entry, button) {
  button.disabled = true;
  const taken = await entry.source.payload(entry);
  const board = boardById(entry.boardId) || boardById(shown.boardId) || activeBoard();
  if (!taken.ok || !board) {
    button.disabled = false;
    tell(taken.error || "Create a board to restore into first.", { error: true });
    return;
  }
  let placed = null;
  const committed = commit({
    change: () => {
      placed = restoreDeletedItem(board, entry, taken.payload);
      return Boolean(placed);
    },
    save: { forceRevision: true, revisionChanges: [`Restored ${entry.title} from Recently deleted`] },
    message: () => restoredMessage(board, placed),
  });
  if (committed === false) {
    button.disabled = false;
    tell("That item could not be restored on this board.", { error: true });
    return;
  }
  await entry.source.forget([entry]);
  const index = shown.entries.indexOf(entry);
  const neighbour = shown.entries[index + 1]?.key || shown.entries[index - 1]?.key;
  if (index >= 0) shown.entries.splice(index, 1);
  button.closest(".deleted-row")?.remove();
  shown.drawn = byId("recentlyDeletedList").children.length;
  byId("recentlyDeletedMore").hidden = shown.drawn >= shown.entries.length;
  setMessage(countText());
  (rowRestoreButton(neighbour) || byId("recentlyDeletedDone")).focus();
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
        title: "Recently deleted",
        introId: "recentlyDeletedIntro",
        intro: "Deleted cards and lists are kept here for 30 days. Restore puts one back where it was.",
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
          text: `Show ${PAGE_SIZE} more`,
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
    shown.entries = [];
    shown.drawn = 0;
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
