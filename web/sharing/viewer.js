// The shared viewer of a "#share=" link: loads the share through get_shared_board, draws it
// read-only, polls it every 20 s while a board is shown, and re-checks at once when the owner
// broadcasts a revocation. The broadcast proves nothing by itself: only an answer without a
// board ends the shared view.
import { safeExternalUrl } from "../core/urls.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { byId, element } from "../ui/dom.js";
import { sha256Hex } from "./share-tokens.js";
import { drawSharedBoard } from "./viewer-board.js";
import { showSharedCardDialog } from "./viewer-card-dialog.js";
import { fetchSharedBoard, listenForRevocation, postSharedComment } from "./viewer-cloud.js";
import { findSharedCard } from "./viewer-model.js";
import { SHARE_REFRESH_MS, viewerState } from "./viewer-state.js";
import { viewerToast } from "./viewer-toast.js";
import { sharedUnavailableScreen } from "./viewer-unavailable.js";

let viewerRoot = null;
let realtimeStarted = false;

// Removes the start-up splash and its page states and marks the page as a shared view.
export function releaseSharedViewerStartupLayer() {
  byId("startupSplash")?.remove();
  document.body.classList.remove("splash-active", "splash-ready");
  document.body.classList.add("shared-view-active");
}

function publicAppUrl() {
  return safeExternalUrl(globalThis.TAMBRY_SETTINGS?.publicAppUrl) || "./";
}

function applySharedTheme(theme) {
  // Foundry's colours are the style sheet's defaults, so it needs no attribute value.
  document.documentElement.dataset.theme = theme === "foundry" ? "" : theme;
}

// Everything of the owner's page stays out of sight: the shell, and every dialog and popover
// other than the shared card dialogs and the toast.
function hideOwnerPage() {
  const shell = byId("appShell");
  if (shell) shell.hidden = true;
  for (const dialog of document.querySelectorAll("dialog[open]")) {
    if (!dialog.classList.contains("shared-card-dialog")) dialog.close();
  }
  for (const popover of document.querySelectorAll("[popover]")) {
    if (popover.id !== "toast" && popover.matches(":popover-open")) popover.hidePopover();
  }
}

function onViewerClick(event) {
  const tab = event.target.closest("[data-shared-view]");
  if (tab) {
    viewerState.sharedViewerView = tab.dataset.sharedView;
    renderSharedViewer();
    return;
  }
  const tile = event.target.closest(".shared-card");
  if (tile) openSharedCard(tile.dataset.cardId);
}

function onViewerInput(event) {
  if (event.target.id !== "sharedSearchInput") return;
  viewerState.sharedViewerFilter = event.target.value;
  renderSharedViewer();
}

function ensureViewerRoot() {
  if (viewerRoot) return viewerRoot;
  viewerRoot = element("div", { className: "shared-viewer", attrs: { id: "sharedViewer" } });
  // Bound once for the viewer's lifetime; the contents are redrawn, the handlers stay.
  viewerRoot.addEventListener("click", onViewerClick);
  viewerRoot.addEventListener("input", onViewerInput);
  document.body.append(viewerRoot);
  return viewerRoot;
}

// The search field keeps the focus and the caret at its end across a redraw.
function restoreSearchFocus(hadFocus) {
  if (!hadFocus) return;
  const input = byId("sharedSearchInput");
  if (!input) return;
  input.focus();
  const end = input.value.length;
  input.setSelectionRange(end, end);
}

export function renderSharedViewer() {
  hideOwnerPage();
  const root = ensureViewerRoot();
  const data = viewerState.sharedViewerData;
  if (!data?.board) {
    root.replaceChildren(sharedUnavailableScreen(viewerState.sharedViewerUnavailableReason, publicAppUrl()));
    releaseSharedViewerStartupLayer();
    return;
  }
  applySharedTheme(data.board.theme);
  const searchHadFocus = document.activeElement?.id === "sharedSearchInput";
  drawSharedBoard(root, {
    data,
    view: viewerState.sharedViewerView,
    search: viewerState.sharedViewerFilter,
    onOpen: openSharedCard,
  });
  restoreSearchFocus(searchHadFocus);
  releaseSharedViewerStartupLayer();
}

function schedulePoll(hasBoard) {
  clearTimeout(viewerState.sharedViewerRefreshTimer);
  viewerState.sharedViewerRefreshTimer = hasBoard
    ? setTimeout(() => loadSharedViewer({ quiet: true }), SHARE_REFRESH_MS)
    : null;
}

export async function loadSharedViewer({ quiet = false } = {}) {
  const { client, sharedViewerToken: token } = viewerState;
  if (!client || !token) return;
  const shownBefore = Boolean(viewerState.sharedViewerData?.board);
  let data = null;
  try {
    data = await fetchSharedBoard(client, token);
  } catch (error) {
    if (!quiet) recordDiagnostic("Shared board", "error", error?.message || "The shared board could not be read.");
  }
  viewerState.sharedViewerData = data;
  if (shownBefore && !data?.board) {
    viewerState.sharedViewerUnavailableReason = "revoked";
    viewerToast("The owner revoked this shared link");
  }
  renderSharedViewer();
  schedulePoll(Boolean(data?.board));
}

async function postComment({ cardId, authorName, body }) {
  const result = await postSharedComment(viewerState.client, {
    token: viewerState.sharedViewerToken,
    cardId,
    authorName,
    body,
  });
  if (!result.ok) return result;
  for (const dialog of document.querySelectorAll(".shared-card-dialog")) dialog.close();
  await loadSharedViewer({ quiet: true });
  openSharedCard(cardId);
  return result;
}

export function openSharedCard(cardId) {
  const data = viewerState.sharedViewerData;
  const card = data?.board ? findSharedCard(data.board, cardId) : null;
  if (!card) return;
  showSharedCardDialog({
    card,
    comments: data.comments.filter((comment) => comment.cardId === cardId),
    mode: data.mode,
    post: postComment,
    returnTo: () => [...document.querySelectorAll(".shared-card")].find((tile) => tile.dataset.cardId === cardId),
  });
}

async function recheckAfterRevocation() {
  if (viewerState.sharedViewerRevocationCheckPending) return;
  viewerState.sharedViewerRevocationCheckPending = true;
  try {
    await loadSharedViewer({ quiet: true });
  } finally {
    viewerState.sharedViewerRevocationCheckPending = false;
  }
}

// Subscribes once per page to the share's revocation channel, named after the token's hash.
export async function startSharedViewerRealtime() {
  const { client, sharedViewerToken: token } = viewerState;
  if (realtimeStarted || !client || !token) return;
  realtimeStarted = true;
  try {
    const tokenHash = await sha256Hex(token);
    viewerState.sharedViewerRealtimeChannel = listenForRevocation(client, tokenHash, recheckAfterRevocation);
  } catch (error) {
    recordDiagnostic("Shared board", "error", error?.message || "The revocation channel could not be opened.");
  }
}
