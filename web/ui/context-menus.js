// The card context menu with its quick actions (open, rename, priority, duplicate, delete) and
// the entries features add to it, and the placement of the workflow list menu, whose entries
// the workflow views supply.
import { commit, tell } from "../app/commit.js";
import { featureAction, featureEntries, featureHooks } from "../app/features.js";
import { isSignedIn } from "../cloud/cloud-state.js";
import { PRIORITIES } from "../core/constants.js";
import { CARD_TEXT_LIMITS, collectAttachmentStoragePaths } from "../core/cards.js";
import { duplicatedCardData, logCardActivity } from "../model/cards.js";
import { activeBoard, findBoardContainer, findCard } from "../model/lookups.js";
import { deletionMessage, storagePathsOf } from "../model/recently-deleted.js";
import { keepDeletedCard } from "../storage/recently-deleted.js";
import { byId, element } from "./dom.js";
import { messageNotingFilterExit } from "./filters.js";
import { cleanUpAttachments } from "./list-actions.js";
import { promptText, requestConfirmation } from "./messages.js";
import { openCard } from "./open-card.js";
import { focusFirstMenuItem, hidePopovers, positionPopoverAtPoint, rememberOpener } from "./popovers.js";

// The card whose menu is open.
let contextCardId = null;

function containerType(found) {
  if (found.triage) return "triage";
  if (found.suggestion) return "suggestion";
  return "list";
}

/* ---------- the card actions ---------- */

export function renameCard(cardId) {
  const found = findCard(cardId);
  if (!found) return;
  promptText(
    "Rename card",
    "Card title",
    found.card.title,
    "Rename",
    (title) => {
      const current = findCard(cardId);
      if (!current) return;
      commit({
        change: () => {
          current.card.title = title;
          logCardActivity(current.card, "Renamed card");
        },
        message: "Card renamed",
      });
    },
    CARD_TEXT_LIMITS.title,
  );
}

export function setPriorityOnCard(cardId, priority) {
  const found = findCard(cardId);
  if (!found) return;
  const { board, card } = found;
  commit({
    undo: { board, label: `Change priority on ${card.title}` },
    change: () => {
      card.priority = priority || "";
      logCardActivity(card, priority ? `Set priority to ${priority.toUpperCase()}` : "Removed priority");
    },
    automation: { card, trigger: "priority_changed", value: priority || "" },
    message: messageNotingFilterExit(
      card,
      board,
      priority ? `Priority set to ${priority.toUpperCase()}` : "Priority removed",
    ),
  });
}

export function duplicateCard(cardId) {
  const found = findCard(cardId);
  if (!found) return;
  const { board, list, card, index } = found;
  const type = containerType(found);
  const prefix = type === "list" ? "card" : type;
  commit({
    undo: { board, label: `Duplicate ${card.title}` },
    change: () => {
      const copy = duplicatedCardData(card, prefix, " copy", true);
      logCardActivity(copy, `Duplicated from ${card.title}`);
      list.cards.splice(index + 1, 0, copy);
    },
    message: "Card duplicated",
  });
}

// Asks before a card leaves the live board; the note says how it can come back.
export function confirmCardDeletion(card) {
  return requestConfirmation({
    title: "Move this card to Recently deleted?",
    warning: `“${card.title}” will leave the live board.`,
    note: "You can restore it from Recently deleted in the board menu for 30 days.",
    confirmLabel: "Move to deleted",
  });
}

// Moves a card off the live board into Recently deleted: this device keeps it for 30 days
// whatever the sign-in state, and signed in the cloud archive keeps it too. A card this device
// could not keep is deleted all the same, and the toast says it cannot be restored.
export async function deleteCard(cardId, ask = true) {
  const found = findCard(cardId);
  if (!found) return;
  // Only a signed-in session with the card archive keeps the card in the cloud as well.
  const archiveCard = featureAction("cardArchive", "archiveCard");
  const archived = isSignedIn() && Boolean(archiveCard);
  if (ask && !(await confirmCardDeletion(found.card))) return;
  const current = findCard(cardId);
  if (!current) return;
  const paths = collectAttachmentStoragePaths(current.card);
  if (archived) {
    const result = await archiveCard(current);
    if (result?.error) {
      tell(`Could not preserve that card: ${result.error}`, { error: true });
      return;
    }
  }
  const kept = await keepDeletedCard(current, containerType(current));
  const latest = findCard(cardId);
  if (!latest) return;
  commit({
    undo: { board: latest.board, label: `Delete ${latest.card.title}` },
    change: () => {
      latest.list.cards.splice(latest.index, 1);
    },
    message: deletionMessage("Card", kept.ok || archived),
    // A kept card still needs its images; those of entries that gave way to it do not, once the
    // workspace without the card is stored.
    afterSave: () => cleanUpAttachments(kept.ok ? storagePathsOf(kept.dropped) : [...paths]),
  });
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

// The menu's entries under its heading: a menu holds only entries, separators and groups.
function menuEntriesGroup(label, entries) {
  return element("div", { className: "menu-items", attrs: { role: "menu", "aria-label": label } }, entries);
}

function divider() {
  return element("div", { className: "menu-divider", attrs: { role: "separator" } });
}

// The entries features add for this card ("Mark resolved", "Save as template", …).
function extraCardEntries(found) {
  return featureEntries("cardMenuEntries").filter((entry) => !entry.applies || entry.applies(found));
}

function cardMenuEntries(found) {
  const { card } = found;
  const entries = [
    menuButton("Open details", "↗", "open"),
    menuButton("Rename card", "✎", "rename"),
    divider(),
    element("p", { className: "menu-label", text: "Priority", attrs: { "aria-hidden": "true" } }),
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
  entries.push(divider(), menuButton("Duplicate card", "⧉", "duplicate"));
  for (const entry of extraCardEntries(found)) entries.push(menuButton(entry.label, entry.icon, `feature:${entry.id}`));
  entries.push(menuButton("Delete card", "×", "delete", { danger: true }));
  return entries;
}

export function openCardContextMenu(event, cardId) {
  event.preventDefault?.();
  hidePopovers();
  const found = findCard(cardId);
  if (!found) return;
  const menu = byId("cardContextMenu");
  menu.replaceChildren(
    element("h2", { className: "popover-title menu-heading", userText: found.card.title }),
    menuEntriesGroup("Card actions", cardMenuEntries(found)),
  );
  contextCardId = cardId;
  menu.hidden = false;
  positionPopoverAtPoint(menu, event.clientX, event.clientY);
  const tile = event.tile || event.currentTarget || null;
  rememberOpener(tile);
  tile?.classList?.add("context-open");
  focusFirstMenuItem(menu);
}

export function handleCardContextAction(action) {
  const cardId = contextCardId;
  contextCardId = null;
  hidePopovers();
  if (!cardId || !findCard(cardId)) return;
  if (action.startsWith("priority:")) {
    setPriorityOnCard(cardId, action.slice("priority:".length));
    return;
  }
  if (action.startsWith("feature:")) {
    const entryId = action.slice("feature:".length);
    featureEntries("cardMenuEntries")
      .find((entry) => entry.id === entryId)
      ?.run(cardId);
    return;
  }
  const actions = {
    open: () => openCard(cardId),
    rename: () => renameCard(cardId),
    duplicate: () => duplicateCard(cardId),
    delete: () => deleteCard(cardId),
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
  const menu = byId("listContextMenu");
  const entries = featureHooks("workflowListEntries").flatMap((entriesFor) => entriesFor(type, found.container));
  menu.replaceChildren(
    element("h2", { className: "popover-title menu-heading", userText: found.container.name }),
    menuEntriesGroup("List actions", entries),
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
  byId("cardContextMenu").addEventListener("click", (event) => {
    const action = event.target.closest("[data-card-action]")?.dataset.cardAction;
    if (action !== undefined) handleCardContextAction(action);
  });
}
