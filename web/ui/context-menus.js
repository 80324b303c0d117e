// The card context menu with its quick actions (open, rename, priority, duplicate, delete) and
// the placement of the workflow list menu, whose entries the workflow views supply.
import { collectAttachmentStoragePaths } from "../core/cards.js";
import { isSignedIn } from "../cloud/cloud-state.js";
import { duplicatedCardData, logCardActivity } from "../model/cards.js";
import { activeBoard, findBoardContainer, findCard } from "../model/lookups.js";
import { session } from "../model/state.js";
import { saveState } from "../storage/local-store.js";
import { captureUndo } from "../storage/undo.js";
import { openCard } from "./card-tile.js";
import { byId, element } from "./dom.js";
import { promptText, requestConfirmation, toast } from "./messages.js";
import {
  focusFirstMenuItem,
  hidePopovers,
  onPopoversHidden,
  positionPopoverAtPoint,
  rememberOpener,
} from "./popovers.js";
import { render } from "./render.js";

const PRIORITIES = ["p0", "p1", "p2", "p3"];

// Entries that other parts add to the card menu ("Mark resolved", "Save as template"), the
// entries of the workflow list menu, the rules run after a priority change, the cloud archive
// of deleted cards and the removal of private images. Each is absent until its part has landed.
const menuExtensions = {
  archiveCard: null,
  markResolved: null,
  markImplemented: null,
  saveAsTemplate: null,
  workflowListEntries: null,
  runAutomations: null,
  removeUnreferencedPrivateAttachments: null,
};

export function registerMenuExtensions(extensions) {
  Object.assign(menuExtensions, extensions);
}

function containerType(found) {
  if (found.triage) return "triage";
  if (found.suggestion) return "suggestion";
  return "list";
}

/* ---------- the card actions ---------- */

export function renameCard(cardId) {
  const found = findCard(cardId);
  if (!found) return;
  promptText("Rename task", "Task name", found.card.title, "Rename", (title) => {
    const current = findCard(cardId);
    if (!current) return;
    current.card.title = title;
    logCardActivity(current.card, "Renamed card");
    saveState();
    render();
    toast("Task renamed");
  });
}

export function setPriorityOnCard(cardId, priority) {
  const found = findCard(cardId);
  if (!found) return;
  const { board, card } = found;
  captureUndo(board, `Change priority on ${card.title}`);
  card.priority = priority || "";
  logCardActivity(card, priority ? `Set priority to ${priority.toUpperCase()}` : "Removed priority");
  saveState();
  menuExtensions.runAutomations?.(card, "priority_changed", card.priority);
  render();
  toast(priority ? `Priority set to ${priority.toUpperCase()}` : "Priority removed", { undo: true });
}

// The context menu's card.
export function setCardPriority(priority) {
  if (session.contextCardId) setPriorityOnCard(session.contextCardId, priority);
}

export function duplicateCard(cardId) {
  const found = findCard(cardId);
  if (!found) return;
  const { board, list, card, index } = found;
  captureUndo(board, `Duplicate ${card.title}`);
  const type = containerType(found);
  const prefix = type === "list" ? "card" : type;
  const copy = duplicatedCardData(card, prefix, " copy", true);
  logCardActivity(copy, `Duplicated from ${card.title}`);
  list.cards.splice(index + 1, 0, copy);
  saveState();
  render();
  toast("Card duplicated", { undo: true });
}

// Moves a card off the live board. Signed out there is no cloud archive, so the card can come
// back only through Undo; signed in, the archive keeps it under "Recently deleted".
export async function deleteCard(cardId, ask = true) {
  const found = findCard(cardId);
  if (!found) return;
  // Only a signed-in session with the card archive can promise recovery beyond Undo.
  const archived = isSignedIn() && Boolean(menuExtensions.archiveCard);
  if (ask) {
    const confirmed = await requestConfirmation(
      "Move this card to Recently deleted?",
      "",
      `“${found.card.title}” will leave the live board.`,
      "",
      archived
        ? "You can restore it later from Archived reports."
        : "You can undo immediately, but signed-out cards do not have cloud recovery.",
      "Move to deleted",
    );
    if (!confirmed) return;
  }
  const current = findCard(cardId);
  if (!current) return;
  captureUndo(current.board, `Delete ${current.card.title}`);
  const paths = collectAttachmentStoragePaths(current.card);
  if (archived) {
    const result = await menuExtensions.archiveCard(current);
    if (result?.error) {
      toast(`Could not preserve that card: ${result.error}`);
      return;
    }
  }
  const latest = findCard(cardId);
  if (!latest) return;
  latest.list.cards.splice(latest.index, 1);
  saveState();
  render();
  if (paths.size) menuExtensions.removeUnreferencedPrivateAttachments?.([...paths]);
  toast(archived ? "Card moved to Recently deleted" : "Card deleted locally", { undo: true });
}

/* ---------- the card menu ---------- */

function menuButton(text, icon, action, options = {}) {
  return element(
    "button",
    {
      className: `menu-item${options.danger ? " danger" : ""}`,
      attrs: { type: "button", role: "menuitem" },
      dataset: { cardAction: action },
    },
    [
      element("span", {
        className: "menu-icon",
        text: icon,
        attrs: { "aria-hidden": "true" },
        dataset: { icon: action },
      }),
      text,
    ],
  );
}

function divider() {
  return element("div", { className: "menu-divider", attrs: { role: "separator" } });
}

function cardMenuEntries(found) {
  const { card, list } = found;
  const type = containerType(found);
  const entries = [
    element("h2", { className: "popover-title menu-heading", text: card.title }),
    menuButton("Open details", "↗", "open"),
    menuButton("Rename task", "✎", "rename"),
    divider(),
    element("p", { className: "menu-label", text: "Priority" }),
    element(
      "div",
      { className: "priority-choices", attrs: { role: "group", "aria-label": "Priority" } },
      PRIORITIES.map((priority) =>
        element("button", {
          className: `priority-choice priority-${priority}${card.priority === priority ? " current" : ""}`,
          text: priority.toUpperCase(),
          attrs: { type: "button", role: "menuitemradio", "aria-checked": String(card.priority === priority) },
          dataset: { cardAction: `priority:${priority}` },
        }),
      ),
    ),
  ];
  if (card.priority) entries.push(menuButton("Remove priority", "○", "priority:"));
  if (type === "triage" && list.id !== "resolved" && menuExtensions.markResolved) {
    entries.push(divider(), menuButton("Mark resolved", "✓", "resolve"));
  }
  if (type === "suggestion" && list.id !== "implemented" && menuExtensions.markImplemented) {
    entries.push(divider(), menuButton("Mark implemented", "✓", "implement"));
  }
  entries.push(divider(), menuButton("Duplicate", "⧉", "duplicate"));
  if (menuExtensions.saveAsTemplate) entries.push(menuButton("Save as template", "▤", "template"));
  entries.push(menuButton("Delete", "×", "delete", { danger: true }));
  return entries;
}

export function openCardContextMenu(event, cardId) {
  event.preventDefault?.();
  hidePopovers();
  const found = findCard(cardId);
  if (!found) return;
  const menu = byId("cardContextMenu");
  menu.replaceChildren(...cardMenuEntries(found));
  session.contextCardId = cardId;
  menu.hidden = false;
  positionPopoverAtPoint(menu, event.clientX, event.clientY);
  const tile = event.tile || event.currentTarget || null;
  rememberOpener(tile);
  tile?.classList?.add("context-open");
  focusFirstMenuItem(menu);
}

export function handleCardContextAction(action) {
  const cardId = session.contextCardId;
  hidePopovers();
  if (!cardId || !findCard(cardId)) return;
  if (action.startsWith("priority:")) {
    setPriorityOnCard(cardId, action.slice("priority:".length));
    return;
  }
  const actions = {
    open: () => openCard(cardId),
    rename: () => renameCard(cardId),
    duplicate: () => duplicateCard(cardId),
    delete: () => deleteCard(cardId),
    resolve: () => menuExtensions.markResolved?.(cardId),
    implement: () => menuExtensions.markImplemented?.(cardId),
    template: () => menuExtensions.saveAsTemplate?.(cardId),
  };
  actions[action]?.();
}

/* ---------- the workflow list menu ---------- */

export function openWorkflowListContextMenu(event, type, containerId) {
  event.preventDefault?.();
  const board = activeBoard();
  const found = board ? findBoardContainer(board, containerId) : null;
  if (!found) return;
  hidePopovers();
  session.contextWorkflowList = { type, containerId };
  const menu = byId("listContextMenu");
  const entries = menuExtensions.workflowListEntries?.(type, found.container) || [];
  menu.replaceChildren(
    element("h2", { className: "popover-title menu-heading", text: found.container.name }),
    ...entries,
  );
  menu.hidden = false;
  // Keyboard activation carries no pointer position: the menu opens at the control's corner.
  const fromKeyboard = !event.clientX && !event.clientY;
  if (fromKeyboard && event.currentTarget?.getBoundingClientRect) {
    const rect = event.currentTarget.getBoundingClientRect();
    positionPopoverAtPoint(menu, rect.right, rect.bottom);
  } else {
    positionPopoverAtPoint(menu, event.clientX, event.clientY);
  }
  rememberOpener(event.currentTarget || null);
  focusFirstMenuItem(menu);
}

export function wireContextMenus() {
  onPopoversHidden(() => {
    for (const tile of document.querySelectorAll(".task-card.context-open")) tile.classList.remove("context-open");
  });
  byId("cardContextMenu").addEventListener("click", (event) => {
    const action = event.target.closest("[data-card-action]")?.dataset.cardAction;
    if (action !== undefined) handleCardContextAction(action);
  });
}
