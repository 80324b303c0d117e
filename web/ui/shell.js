// Wires the controls of the shell once at start: view tabs, search, the board switches, the
// sync indicator, the global keys and the closing rules of popovers, and the page-wide failure
// recorders.
import { commit } from "../app/commit.js";
import { reconnected, reportConnectionLost } from "../cloud/account.js";
import { activeBoard } from "../model/lookups.js";
import { session } from "../model/state.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { NOTICE, onNotice } from "../storage/notices.js";
import { openCommandPalette } from "./command-palette.js";
import { byId } from "./dom.js";
import { hidePopovers, POPOVER_BUTTON_IDS, POPOVER_IDS, togglePopover } from "./popovers.js";
import { renderViewTabs } from "./render.js";
import { wireTruncatedTitles } from "./truncated-titles.js";

function setCompactMode(enabled) {
  const board = activeBoard();
  if (!board) return;
  commit({
    change: () => {
      board.compactMode = enabled;
    },
    save: { revisionChanges: [`${enabled ? "Enabled" : "Disabled"} compact mode`] },
    message: enabled ? "Compact mode enabled" : "Comfortable card spacing restored",
  });
}

function setCompletedCategoryPrompt(enabled) {
  const board = activeBoard();
  if (!board) return;
  commit({
    change: () => {
      board.promptForCompletedCategory = enabled;
    },
    save: { revisionChanges: [`${enabled ? "Enabled" : "Disabled"} the finished-card changelog prompt`] },
    // The switch already shows the new setting; a redraw would only move the popover's focus.
    render: false,
    message: enabled ? "Finished-card prompt enabled" : "Finished-card prompt disabled",
  });
}

export function syncSettingsControls() {
  const board = activeBoard();
  const toggle = byId("completedCategoryPromptToggle");
  toggle.checked = board ? board.promptForCompletedCategory !== false : true;
  toggle.disabled = !board;
}

// The settings button, and the palette's "Open settings".
export function toggleSettingsPopover() {
  togglePopover("settingsPopover", "settingsButton", syncSettingsControls);
}

function playBrandFlip() {
  const logo = document.querySelector("#homeButton .brand-logo");
  logo.classList.remove("flip");
  // Reading the layout restarts the animation when the class is added again.
  void logo.offsetWidth;
  logo.classList.add("flip");
  logo.addEventListener("animationend", () => logo.classList.remove("flip"), { once: true });
}

function isInsidePopover(target) {
  return [...POPOVER_IDS, "cardContextMenu", "listContextMenu", ...POPOVER_BUTTON_IDS].some((elementId) =>
    byId(elementId)?.contains(target),
  );
}

function wireGlobalEvents() {
  document.addEventListener("keydown", (event) => {
    if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "k") {
      event.preventDefault();
      openCommandPalette();
    } else if (event.key === "Escape") {
      hidePopovers();
    }
  });
  document.addEventListener("click", (event) => {
    if (!isInsidePopover(event.target)) hidePopovers();
  });
  window.addEventListener("blur", hidePopovers);
  window.addEventListener("resize", hidePopovers);
  window.addEventListener("offline", reportConnectionLost);
  // Signed in, the edits waiting since the connection dropped are saved now; signed out, the
  // cloud client may not have started at all, so it gets another chance.
  window.addEventListener("online", reconnected);
  window.addEventListener("error", (event) => {
    recordDiagnostic("Browser runtime", "error", event.error?.message || event.message || "Unexpected browser error");
  });
  window.addEventListener("unhandledrejection", (event) => {
    const reason = event.reason;
    const message = reason?.message || (typeof reason === "string" && reason) || "Unhandled operation failure";
    recordDiagnostic("Browser runtime", "error", message);
  });
}

// The sync indicator and the account line follow what the cloud layer reports.
function wireAccountDisplay() {
  onNotice(NOTICE.syncStatusChanged, ({ kind, text }) => {
    const button = byId("syncStatusButton");
    button.dataset.status = kind;
    button.title = `Cloud sync: ${text}`;
    byId("syncStatusText").textContent = text;
  });
  onNotice(NOTICE.accountChanged, ({ message }) => {
    byId("accountMessage").textContent = message;
  });
}

export function wireShell() {
  renderViewTabs();
  byId("searchInput").addEventListener("input", (event) =>
    commit({
      change: () => {
        session.filters.text = event.target.value;
      },
      save: false,
    }),
  );
  byId("compactModeToggle").addEventListener("change", (event) => setCompactMode(event.target.checked));
  byId("completedCategoryPromptToggle").addEventListener("change", (event) =>
    setCompletedCategoryPrompt(event.target.checked),
  );
  byId("settingsButton").addEventListener("click", toggleSettingsPopover);
  byId("syncStatusButton").addEventListener("click", () => togglePopover("accountPopover", "syncStatusButton"));
  byId("homeButton").addEventListener("click", playBrandFlip);
  byId("searchHintButton").addEventListener("click", openCommandPalette);
  wireTruncatedTitles();
  wireAccountDisplay();
  wireGlobalEvents();
}
