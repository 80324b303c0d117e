// The "Comments" section of the card editor: the card's internal notes (part of the editor's
// draft, kept only when the card is saved), the conversations other features bring through the
// registry's `commentGroups` (the Discord ticket and forum post), and the comments viewers left
// through the board's share link (deleted at once). One group is open at a time, and each card
// remembers which, for the life of the page. Viewer text is public input: it reaches the page
// only as text.
import { featureEntries } from "../app/features.js";
import { tell } from "../app/commit.js";
import { isSignedIn } from "../cloud/cloud-state.js";
import { id } from "../core/ids.js";
import { textOf } from "../core/json.js";
import { formatDateTime } from "../model/format.js";
import { activeBoard } from "../model/lookups.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { byId, element, isComposing } from "../ui/dom.js";
import { requestConfirmation } from "../ui/messages.js";
import { deleteSharedCommentRow, readCardSharedComments } from "./share-rows.js";
import { noteIntro, openGroupIds, recordGroupToggle } from "./comment-rules.js";
import { sharedBoardIds } from "./share-state.js";

const INTERNAL = {
  id: "internal",
  title: "Internal notes",
  hint: "Only visible inside Tambry",
  destination: { value: "internal", caption: "Internal Tambry note", hint: "Only you can see internal Tambry notes." },
};
const SHARED = { id: "shared", title: "Shared viewer", hint: "Comments from shared board links" };

// The viewer comments of the card last opened, newest first.
const ownerShared = { cardId: "", rows: [] };
// Where the section is drawn now: { container, draft, found }, or null before the first card.
let shown = null;

// A control of the section: looked up inside it, since the first draw happens before the editor
// puts the section on the page.
function part(id) {
  return shown?.container.querySelector(`#${id}`) || null;
}

function isShowing(cardId) {
  return Boolean(shown?.container.isConnected && byId("cardDialog")?.open && shown.found.card.id === cardId);
}

/* ---------- entries ---------- */

function deleteButton(label, run) {
  return element("button", {
    className: "icon-button comment-delete",
    text: "×",
    attrs: { type: "button", "aria-label": label, title: label },
    on: { click: run },
  });
}

function noteEntry(note) {
  return element("li", { className: "comment-entry", dataset: { commentId: textOf(note.id) } }, [
    element("p", { className: "comment-body", userText: note.text }),
    element("time", { className: "comment-time hint", text: formatDateTime(note.createdAt) }),
    deleteButton("Delete comment", () => deleteInternalNote(note)),
  ]);
}

function viewerEntry(row) {
  return element("li", { className: "comment-entry", dataset: { commentId: textOf(row.id) } }, [
    element("strong", { className: "comment-author", userText: `${textOf(row.author_name)} · Shared viewer` }),
    element("p", { className: "comment-body", userText: row.body }),
    element("time", { className: "comment-time hint", text: formatDateTime(row.created_at) }),
    deleteButton("Delete shared comment", () => deleteViewerComment(row)),
  ]);
}

/* ---------- the groups ---------- */

function internalNotes() {
  const notes = Array.isArray(shown.draft.comments) ? shown.draft.comments : [];
  return [...notes].reverse();
}

function viewerComments(cardId) {
  return ownerShared.cardId === cardId ? ownerShared.rows : [];
}

// Every group drawn for the card: [{ id, title, hint, entries: [element] }].
function groupsOf(card) {
  const groups = [{ ...INTERNAL, entries: internalNotes().map(noteEntry) }];
  for (const group of featureEntries("commentGroups")) {
    if (group.shown && !group.shown(card)) continue;
    groups.push({ id: group.id, title: group.title, hint: group.hint, entries: group.entries(card) });
  }
  groups.push({ ...SHARED, entries: viewerComments(card.id).map(viewerEntry) });
  return groups;
}

function groupElement(cardId, group, open, allIds) {
  const count = group.entries.length;
  const details = element("details", { className: "comment-group", dataset: { commentGroup: group.id } }, [
    element("summary", {}, [
      element("span", { className: "comment-group-title", text: group.title }),
      element("span", { className: "comment-group-hint hint", text: group.hint }),
      element("span", {
        className: "comment-group-count badge",
        text: String(count),
        attrs: { "aria-label": `${count} comments` },
      }),
    ]),
    count
      ? element("ul", { className: "comment-list" }, group.entries)
      : element("p", { className: "hint", text: "Nothing here yet." }),
  ]);
  details.open = open;
  // Only a change from what was drawn is the user's: drawing a group open records nothing.
  let drawnOpen = open;
  details.addEventListener("toggle", () => {
    if (details.open === drawnOpen || !isShowing(cardId)) return;
    drawnOpen = details.open;
    recordGroupToggle(cardId, allIds, group.id, details.open);
    if (!details.open) return;
    for (const other of details.parentElement?.querySelectorAll("details.comment-group[open]") || [])
      if (other !== details) other.open = false;
  });
  return details;
}

// Draws into the editor's section container, which the editor puts on the page right after the
// first draw; later draws (a load, a realtime insert) happen only while that card is open.
export function renderComments() {
  if (!shown) return;
  const card = shown.found.card;
  const groups = groupsOf(card);
  const open = openGroupIds(
    card.id,
    groups.map((group) => ({ id: group.id, count: group.entries.length })),
  );
  const allIds = groups.map((group) => group.id);
  const focusedDestination = part("commentDestinationInput")?.value;
  const typed = part("newCommentInput")?.value || "";
  shown.container.replaceChildren(
    element("section", { className: "card-comments", attrs: { "aria-labelledby": "cardCommentsTitle" } }, [
      element("h3", { text: "Comments", attrs: { id: "cardCommentsTitle" } }),
      element(
        "div",
        { className: "comment-groups" },
        groups.map((group) => groupElement(card.id, group, open.has(group.id), allIds)),
      ),
      composer(typed),
    ]),
  );
  configureCommentDestination(card, focusedDestination);
}

/* ---------- the composer ---------- */

// The reply routes other features give (the Discord ticket and forum): [{ value, caption, hint,
// buttonLabel, available(card), send(card, text) → Promise<{ error? }> }].
function replyDestinations() {
  return featureEntries("commentGroups")
    .map((group) => group.reply)
    .filter((reply) => reply && typeof reply.send === "function");
}

function composer(typed) {
  const destinations = [INTERNAL.destination, ...replyDestinations()];
  const text = element("textarea", {
    attrs: { id: "newCommentInput", rows: 2, placeholder: "Add a note or update...", "aria-label": "New comment" },
    on: {
      keydown: (event) => {
        if (event.key !== "Enter" || event.shiftKey || isComposing(event)) return;
        event.preventDefault();
        event.stopPropagation();
        addComment();
      },
    },
  });
  text.value = typed;
  return element("div", { className: "comment-composer" }, [
    element("label", { className: "field" }, [
      element("span", { text: "Destination" }),
      element(
        "select",
        { attrs: { id: "commentDestinationInput" }, on: { change: updateCommentDestinationHint } },
        destinations.map((destination) =>
          element("option", { text: destination.caption, attrs: { value: destination.value } }),
        ),
      ),
    ]),
    text,
    element("p", { className: "hint", attrs: { id: "commentDestinationHint" } }),
    element("button", {
      className: "button",
      text: "Add comment",
      attrs: { id: "addCommentButton", type: "button" },
      on: { click: addComment },
    }),
  ]);
}

export function configureCommentDestination(card, wanted) {
  const select = part("commentDestinationInput");
  if (!select) return;
  const replies = replyDestinations();
  for (const option of select.options) {
    const reply = replies.find((candidate) => candidate.value === option.value);
    const available = !reply || !reply.available || reply.available(card);
    option.disabled = !available;
    option.hidden = !available;
  }
  const choice = [...select.options].find((option) => option.value === wanted && !option.disabled);
  select.value = choice ? choice.value : INTERNAL.destination.value;
  // A lone internal destination needs no choice.
  select.closest("label").hidden = [...select.options].filter((option) => !option.disabled).length < 2;
  updateCommentDestinationHint();
}

function currentDestination() {
  const value = part("commentDestinationInput")?.value || INTERNAL.destination.value;
  return replyDestinations().find((reply) => reply.value === value) || INTERNAL.destination;
}

export function updateCommentDestinationHint() {
  const destination = currentDestination();
  part("commentDestinationHint").textContent = destination.hint;
  part("addCommentButton").textContent = destination === INTERNAL.destination ? "Add comment" : "Send reply";
}

async function addComment() {
  if (!shown) return;
  const input = part("newCommentInput");
  const text = input.value.trim();
  if (!text) return;
  const destination = currentDestination();
  if (destination === INTERNAL.destination) {
    if (!Array.isArray(shown.draft.comments)) shown.draft.comments = [];
    shown.draft.comments.push({ id: id("comment"), text, createdAt: new Date().toISOString() });
    input.value = "";
    renderComments();
    part("newCommentInput").focus();
    return;
  }
  const card = shown.found.card;
  const button = part("addCommentButton");
  button.disabled = true;
  const sent = await destination.send(card, text);
  if (part("addCommentButton")) part("addCommentButton").disabled = false;
  if (!sent || sent.cancelled || sent.error) {
    if (sent?.error) tell(sent.error, { error: true });
    return;
  }
  if (!isShowing(card.id)) return;
  part("newCommentInput").value = "";
  renderComments();
}

/* ---------- deleting ---------- */

async function deleteInternalNote(note) {
  const draft = shown?.draft;
  const confirmed = await requestConfirmation({
    title: "Delete this comment?",
    intro: noteIntro(note.text),
    warning: "This comment will be removed from the card.",
    note: "Use Save changes on the card to commit the deletion.",
    confirmLabel: "Delete comment",
  });
  if (!confirmed || !draft || shown?.draft !== draft || !isShowing(shown.found.card.id)) return;
  draft.comments = (draft.comments || []).filter((comment) => comment !== note);
  renderComments();
  tell("Comment removed. Save changes to keep it.");
}

async function deleteViewerComment(row) {
  const confirmed = await requestConfirmation({
    title: "Delete this viewer comment?",
    warning: `“${textOf(row.author_name)}” will no longer see this comment on the shared card.`,
    note: "This takes effect immediately.",
    confirmLabel: "Delete comment",
  });
  if (!confirmed) return;
  const answer = await deleteSharedCommentRow(row.id);
  if (answer.error) {
    tell(`Could not delete comment: ${answer.error}`, { error: true });
    return;
  }
  ownerShared.rows = ownerShared.rows.filter((candidate) => candidate.id !== row.id);
  renderComments();
  tell("Shared comment deleted");
}

/* ---------- viewer comments ---------- */

export async function loadOwnerSharedComments(cardId) {
  const board = activeBoard();
  if (ownerShared.cardId !== cardId) Object.assign(ownerShared, { cardId, rows: [] });
  if (!readsViewerComments(board)) return;
  const answer = await readCardSharedComments(board.id, cardId);
  if (answer.error) {
    recordDiagnostic("Shared comments", "error", `Reading viewer comments: ${answer.error}`);
    return;
  }
  if (ownerShared.cardId !== cardId) return;
  ownerShared.rows = answer.rows;
  if (isShowing(cardId)) renderComments();
}

// Viewer comments are read for a board with an enabled board share, and only for it.
function readsViewerComments(board) {
  return Boolean(board && isSignedIn() && sharedBoardIds.has(board.id));
}

// A viewer comment just stored: drawn at once when it belongs to the open card and the section
// would have loaded it.
export function onSharedCommentInsert(row) {
  const board = activeBoard();
  if (!row || !readsViewerComments(board) || row.board_id !== board.id || !isShowing(row.card_id)) return;
  if (ownerShared.cardId !== row.card_id) return;
  if (!ownerShared.rows.some((candidate) => candidate.id === row.id)) ownerShared.rows = [row, ...ownerShared.rows];
  renderComments();
}

export const commentSection = {
  id: "comments",
  render(container, { draft, found }) {
    shown = { container, draft, found };
    renderComments();
    loadOwnerSharedComments(found.card.id);
    for (const group of featureEntries("commentGroups")) group.load?.(found.card.id);
  },
};
