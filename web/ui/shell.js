// Wires the controls of the shell once at start: view tabs, search, the board switches,
// the global keys and the closing rules of popovers, and the page-wide failure recorders.
import { initializeCloud, setSyncStatus } from "../cloud/account.js";
import { cloud, isSignedIn } from "../cloud/cloud-state.js";
import { VIEW_IDS } from "../core/constants.js";
import { activeBoard } from "../model/lookups.js";
import { session } from "../model/state.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { saveState } from "../storage/local-store.js";
import { byId } from "./dom.js";
import { toast } from "./messages.js";
import { hidePopovers, POPOVER_BUTTON_IDS, POPOVER_IDS, togglePopover } from "./popovers.js";
import { render } from "./render.js";

const paletteOpeners = [];

export function onCommandPaletteKey(opener) {
  paletteOpeners.push(opener);
}

function setCompactMode(enabled) {
  const board = activeBoard();
  if (!board) return;
  board.compactMode = enabled;
  saveState({ revisionChanges: [`${enabled ? "Enabled" : "Disabled"} compact mode`] });
  render();
  toast(enabled ? "Compact mode enabled" : "Comfortable card spacing restored");
}

function setCompletedCategoryPrompt(enabled) {
  const board = activeBoard();
  if (!board) return;
  board.promptForCompletedCategory = enabled;
  saveState({ revisionChanges: [`${enabled ? "Enabled" : "Disabled"} the finished-card changelog prompt`] });
  toast(enabled ? "Finished-card prompt enabled" : "Finished-card prompt disabled");
}

export function syncSettingsControls() {
  const board = activeBoard();
  const toggle = byId("completedCategoryPromptToggle");
  toggle.checked = board ? board.promptForCompletedCategory !== false : true;
  toggle.disabled = !board;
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
      if (session.sharedViewerToken) return;
      for (const opener of paletteOpeners) opener();
    } else if (event.key === "Escape") {
      hidePopovers();
    }
  });
  document.addEventListener("click", (event) => {
    if (!isInsidePopover(event.target)) hidePopovers();
  });
  window.addEventListener("blur", hidePopovers);
  window.addEventListener("resize", hidePopovers);
  window.addEventListener("offline", () => {
    setSyncStatus("error", cloud.pendingEdits ? `Offline · ${cloud.pendingEdits} waiting` : "Offline");
  });
  window.addEventListener("online", () => {
    // Signed in, the edits waiting since the connection dropped are saved by the cloud sync;
    // signed out, the cloud client may not have started at all, so it gets another chance.
    if (!isSignedIn()) initializeCloud();
  });
  window.addEventListener("error", (event) => {
    recordDiagnostic("Browser runtime", "error", event.error?.message || event.message || "Unexpected browser error");
  });
  window.addEventListener("unhandledrejection", (event) => {
    const reason = event.reason;
    const message = reason?.message || (typeof reason === "string" && reason) || "Unhandled operation failure";
    recordDiagnostic("Browser runtime", "error", message);
  });
}

export function wireShell() {
  for (const tab of document.querySelectorAll(".view-tab")) {
    tab.addEventListener("click", () => {
      if (!VIEW_IDS.includes(tab.dataset.view)) return;
      session.activeView = tab.dataset.view;
      render();
    });
  }
  byId("searchInput").addEventListener("input", (event) => {
    session.filters.text = event.target.value;
    render();
  });
  byId("compactModeToggle").addEventListener("change", (event) => setCompactMode(event.target.checked));
  byId("completedCategoryPromptToggle").addEventListener("change", (event) =>
    setCompletedCategoryPrompt(event.target.checked),
  );
  byId("settingsButton").addEventListener("click", () =>
    togglePopover("settingsPopover", "settingsButton", syncSettingsControls),
  );
  byId("syncStatusButton").addEventListener("click", () => togglePopover("accountPopover", "syncStatusButton"));
  byId("homeButton").addEventListener("click", playBrandFlip);
  wireGlobalEvents();
}
