// The board revision history as the user meets it: the list of saved revisions (in the history
// dialog of the board menu and in the Releases view), and restoring one. Restoring keeps a
// safety revision of the current board first, rebuilds the chosen entry, gives inline images
// back where the current board still has them, and puts the board in place through the commit
// path. Entries the history cannot rebuild are listed with the reason and cannot be restored.
import { commit, tell } from "../app/commit.js";
import { isRecord } from "../core/json.js";
import {
  collectInlineImages,
  rebuildRevision,
  restoreLegacyEmbeddedAttachments,
  summarizeRevisions,
} from "../core/revision-history.js";
import { countText, formatDateTime, formatRevisionTime, pluralWord, revisionTime } from "../model/format.js";
import { activeBoard, boardById } from "../model/lookups.js";
import { ensureBoardTriage } from "../model/normalize.js";
import { session, state } from "../model/state.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { NOTICE, onNotice } from "../storage/notices.js";
import {
  isHistoryLoaded,
  isHistoryLoading,
  loadBoardRevisions,
  persistBoardRevision,
  unreadableRevisionCount,
} from "../storage/revision-history.js";
import { revisionWritesSettled } from "../storage/revision-store.js";
import { switchBoard } from "./board-lifecycle.js";
import { byId, closeModal, element, openModal } from "./dom.js";
import { requestConfirmation } from "./messages.js";
import { hidePopovers } from "./popovers.js";

export const HISTORY_NOTE = "One-hour editing windows · Checkpoints with compact changes · Up to 25 retained";
const NOT_REBUILT = "That revision could not be rebuilt";
const BOARD_GONE = "That board is no longer available";
const PROBLEM_TEXTS = {
  "no-checkpoint": "The full checkpoint this revision builds on is missing, so it cannot be rebuilt.",
  "base-mismatch": "This revision was saved against a state that is no longer in the history, so it cannot be rebuilt.",
  unreadable: "A revision it builds on could not be read, so it cannot be rebuilt.",
};

// "{n} lists · {n} cards · {n} releases" of an entry's rebuilt state.
export function revisionSummaryText(summary) {
  return [
    countText(summary.lists, "list"),
    countText(summary.cards, "card"),
    countText(summary.releases, "release"),
  ].join(" · ");
}

function detailLine(entry) {
  const parts = [entry.kind === "delta" ? "Compact change from the previous saved state" : "Full checkpoint"];
  parts.push(`Created ${formatDateTime(entry.createdAt)}`);
  if (entry.updatedAt && entry.updatedAt !== entry.createdAt)
    parts.push(`Last grouped edit ${formatDateTime(entry.updatedAt)}`);
  if (entry.fingerprint) parts.push(`Check ${entry.fingerprint}`);
  return parts.join(" · ");
}

function changeTexts(entry) {
  const texts = Array.isArray(entry.changes) ? entry.changes.filter((text) => typeof text === "string") : [];
  if (texts.length) return texts;
  return [entry.kind === "delta" ? "Compact board changes" : "Board checkpoint"];
}

function revisionRow(board, entry, index, summary) {
  const problem = summary.problem ? PROBLEM_TEXTS[summary.problem] || PROBLEM_TEXTS.unreadable : "";
  const heading = index === 0 ? "Latest saved state" : "Saved revision";
  const details = element("details", { className: "revision-entry", dataset: { revisionId: entry.id } }, [
    element("summary", { className: "revision-summary" }, [
      element("span", { className: "revision-heading", text: heading }),
      element("time", {
        className: "revision-time",
        text: formatRevisionTime(entry),
        attrs: { datetime: revisionTime(entry) },
      }),
      element("span", {
        className: `revision-counts${problem ? " problem" : ""}`,
        text: problem ? "Cannot be rebuilt" : revisionSummaryText(summary),
      }),
    ]),
    element(
      "ul",
      { className: "revision-changes" },
      changeTexts(entry).map((text) => element("li", { text })),
    ),
    problem ? element("p", { className: "revision-problem", text: problem }) : null,
    element("p", { className: "revision-detail", text: detailLine(entry) }),
  ]);
  const restore = element("button", {
    className: "button revision-restore",
    text: "Restore",
    attrs: {
      type: "button",
      disabled: index === 0 || Boolean(problem),
      "aria-label": `Restore revision from ${formatRevisionTime(entry)}`,
    },
    dataset: { revisionId: entry.id },
    on: { click: () => restoreBoardRevision(entry.id, board.id) },
  });
  return element("li", { className: "revision-row" }, [details, restore]);
}

function historyBody(board) {
  if (!isHistoryLoaded(board)) {
    return [
      element("p", { className: "hint revision-note", text: "Loading saved history…" }),
      element("p", { className: "revision-empty", text: "Loading board history…" }),
    ];
  }
  const revisions = (Array.isArray(board.revisions) ? board.revisions : []).filter(isRecord);
  const body = [element("p", { className: "hint revision-note", text: HISTORY_NOTE })];
  const unreadable = unreadableRevisionCount(board.id);
  if (unreadable) {
    body.push(
      element("p", {
        className: "revision-problem",
        text: `${countText(unreadable, "saved revision")} could not be read and ${pluralWord(unreadable, "is", "are")} not listed.`,
      }),
    );
  }
  if (!revisions.length) {
    body.push(
      element("p", { className: "revision-empty", text: "History will begin with the next saved board change." }),
    );
    return body;
  }
  const summaries = summarizeRevisions(revisions);
  body.push(
    element(
      "ol",
      { className: "revision-list", attrs: { "aria-label": "Saved revisions" } },
      revisions.map((entry, index) => revisionRow(board, entry, index, summaries[index])),
    ),
  );
  return body;
}

// The list of one board's history; it keeps itself current while it is in the page. Opening
// it starts loading the history when it is neither loaded nor loading.
export function revisionHistoryList(board) {
  if (!isHistoryLoaded(board) && !isHistoryLoading(board)) loadBoardRevisions(board);
  return element("div", { className: "revision-history", dataset: { boardId: board.id } }, historyBody(board));
}

// Redraws every list of the board in the page, keeping open entries open and the focus where
// it was.
function refreshLists(boardId) {
  const board = boardById(boardId);
  for (const list of document.querySelectorAll(".revision-history")) {
    if (list.dataset.boardId !== boardId || !board) continue;
    const open = new Set([...list.querySelectorAll("details[open]")].map((node) => node.dataset.revisionId));
    const focused = list.contains(document.activeElement) ? document.activeElement : null;
    const focusKey = focused?.closest("[data-revision-id]")?.dataset.revisionId;
    const focusedRestore = focused?.classList.contains("revision-restore");
    list.replaceChildren(...historyBody(board));
    for (const details of list.querySelectorAll("details")) details.open = open.has(details.dataset.revisionId);
    if (focusKey) {
      const row = [...list.querySelectorAll(".revision-row")].find(
        (node) => node.querySelector("details")?.dataset.revisionId === focusKey,
      );
      const target = focusedRestore ? row?.querySelector(".revision-restore") : row?.querySelector("summary");
      (target && !target.disabled ? target : row?.querySelector("summary"))?.focus();
    }
  }
}

/* ---------- the history dialog ---------- */

function dialog() {
  return byId("revisionHistoryDialog");
}

// Closing the board menu first gives the focus back to its button, which the dialog then
// returns it to.
export function openRevisionHistory() {
  const board = activeBoard();
  if (!board) return;
  hidePopovers();
  byId("revisionHistoryBoardName").textContent = board.name;
  byId("revisionHistoryBody").replaceChildren(revisionHistoryList(board));
  openModal(dialog(), { focus: () => byId("revisionHistoryClose") });
}

function closeRevisionHistory() {
  closeModal(dialog());
}

/* ---------- restoring ---------- */

// Restores an entry of the board's history in place of the board (the active board, where
// the lists are shown). Resolves to true when the board was restored.
export async function restoreBoardRevision(revisionId, boardId = state.activeBoardId) {
  const entry = boardById(boardId)?.revisions?.find((candidate) => candidate?.id === revisionId);
  if (!entry) {
    tell(boardById(boardId) ? NOT_REBUILT : BOARD_GONE, { error: true });
    return false;
  }
  const time = formatRevisionTime(entry);
  const confirmed = await requestConfirmation({
    title: "Restore this revision?",
    intro: `Return the board to ${time}.`,
    warning: "Current board changes will be replaced.",
    note: "Tambry will keep a safety revision of the current state first.",
    confirmLabel: "Restore revision",
    danger: false,
  });
  if (!confirmed) return false;
  closeRevisionHistory();
  const current = boardById(boardId);
  if (!current) {
    tell(BOARD_GONE, { error: true });
    return false;
  }
  const images = collectInlineImages(current);
  await persistBoardRevision(current, { forceRevision: true, revisionChanges: ["Safety copy before restore"] });
  // The safety revision is in the store before the board changes, so a reload from here on
  // finds the current board in the history whatever happens next.
  await revisionWritesSettled();
  const latest = boardById(boardId);
  const { state: restored } = rebuildRevision(latest?.revisions, revisionId);
  if (!latest || !restored) {
    tell(latest ? NOT_REBUILT : BOARD_GONE, { error: true });
    return false;
  }
  const result = commit({
    change: () => {
      const index = state.boards.indexOf(boardById(boardId));
      if (index < 0) return false;
      restored.revisions = state.boards[index].revisions;
      const placeholders = restoreLegacyEmbeddedAttachments(restored, images);
      ensureBoardTriage(restored);
      state.boards[index] = restored;
      if (state.activeBoardId === boardId) session.releaseViewId = null;
      if (placeholders) {
        recordDiagnostic(
          "Revision restore",
          "error",
          `${placeholders} legacy image ${placeholders === 1 ? "attachment" : "attachments"} could not be recovered.`,
        );
      }
      return placeholders;
    },
    save: { forceRevision: true, revisionChanges: [`Restored revision from ${time}`] },
    message: (placeholders) =>
      placeholders
        ? `Board restored, but ${placeholders} old embedded ${placeholders === 1 ? "image was" : "images were"} unavailable. The attachment placeholder was kept.`
        : "Board revision restored",
  });
  return result !== false;
}

export function wireRevisionHistory() {
  byId("revisionHistoryClose").addEventListener("click", closeRevisionHistory);
  dialog().addEventListener("click", (event) => {
    if (event.target === dialog()) closeRevisionHistory();
  });
  dialog().addEventListener("close", () => {
    byId("revisionHistoryBody").replaceChildren();
  });
  onNotice(NOTICE.revisionHistoryChanged, ({ boardId }) => refreshLists(boardId));
}

export const revisionHistoryFeature = {
  id: "revision-history",
  boardMenuEntries: [
    {
      id: "history",
      label: "Revision history",
      // The history shown is the active board's, so the menu's board becomes the active one.
      run: (boardId) => {
        hidePopovers();
        if (boardId !== state.activeBoardId) switchBoard(boardId);
        openRevisionHistory();
      },
    },
  ],
  paletteActions: [
    {
      id: "history",
      title: "Revision history",
      detail: "Restore an earlier state of this board",
      icon: "↺",
      applies: () => Boolean(activeBoard()),
      run: openRevisionHistory,
    },
  ],
};
