// Main lists and new cards as the user meets them: creating, renaming and deleting lists, a
// card added by its title alone (the list's quick add), the create dialog with the template
// chooser when the board has templates, and "Save as template" on a card. Names come from the
// one-line text dialog; every change goes through commit.
import { commit, tell } from "../app/commit.js";
import { featureHooks } from "../app/features.js";
import { CARD_TEXT_LIMITS } from "../core/cards.js";
import { id } from "../core/ids.js";
import {
  appendList,
  blankCardData,
  capitalized,
  cardFromTemplate,
  destinationContainer,
  destinationNoun,
  removeList,
  templateCardData,
} from "../model/board-setup.js";
import { countText } from "../model/format.js";
import { activeBoard, boardById, findCard } from "../model/lookups.js";
import { deletionMessage, storagePathsOf } from "../model/recently-deleted.js";
import { keepDeletedList } from "../storage/recently-deleted.js";
import { closeOnBackdropClick, dialogHeader } from "./feature-dialogs.js";
import { byId, closeModal, element, nextFrame, openModal } from "./dom.js";
import { messageNotingFilterExit } from "./filters.js";
import { promptText, requestConfirmation } from "./messages.js";
import { focusCardTile, openCard } from "./open-card.js";
import { showView } from "./render.js";

const TEMPLATE_NAME_LIMIT = 80;

function listOf(board, listId) {
  return board?.lists.find((list) => list.id === listId) || null;
}

function addCardButtonOf(listId) {
  return [...document.querySelectorAll(".list-column[data-list-id]")]
    .find((column) => column.dataset.listId === listId)
    ?.querySelector(".add-card-button");
}

// Private images that no card refers to any more go to the clean-up the cloud storage provides;
// a failure there is told, the local change stands.
export function cleanUpAttachments(storagePaths) {
  if (!storagePaths.length) return;
  const report = (error) => tell(`Could not remove unused images: ${error?.message || error}`, { error: true });
  for (const cleanUp of featureHooks("attachmentCleanup")) {
    try {
      Promise.resolve(cleanUp(storagePaths)).catch(report);
    } catch (error) {
      report(error);
    }
  }
}

/* ---------- lists ---------- */

export function createList() {
  const board = activeBoard();
  if (!board) return;
  promptText("Create a list", "List name", "", "Create list", (name) => {
    const current = boardById(board.id);
    if (!current) return;
    let list = null;
    commit({
      change: () => {
        list = appendList(current, name);
      },
      message: "List created",
    });
    // The next step is usually its first card.
    nextFrame(() => addCardButtonOf(list.id)?.focus());
  });
}

export function renameList(listId) {
  const board = activeBoard();
  const list = listOf(board, listId);
  if (!list) return;
  promptText("Rename list", "List name", list.name, "Save", (name) => {
    const current = listOf(boardById(board.id), listId);
    if (!current) return;
    commit({
      change: () => {
        current.name = name;
      },
    });
  });
}

export async function deleteList(listId) {
  const board = activeBoard();
  const list = listOf(board, listId);
  if (!list) return;
  const count = list.cards.length;
  const confirmed = await requestConfirmation({
    title: "Delete this list?",
    warning: `“${list.name}” and ${countText(count, "card")} will move to Recently deleted.`,
    note: "You can restore the list with its cards from Recently deleted in the board menu for 30 days.",
    confirmLabel: "Delete list",
  });
  if (!confirmed) return;
  // The board may have been replaced while the question was open (an undo, a cloud load).
  const current = boardById(board.id);
  const latest = listOf(current, listId);
  if (!latest) return;
  const kept = await keepDeletedList(current, "list", latest, current.lists.indexOf(latest));
  if (boardById(board.id) !== current || !listOf(current, listId)) return;
  let removed = null;
  commit({
    undo: { board: current, label: `Delete ${list.name}` },
    change: () => {
      removed = removeList(current, listId);
      return Boolean(removed);
    },
    message: deletionMessage("List", kept.ok),
    // A kept list still needs its cards' images; those of entries that gave way to it do not.
    // They go only once the workspace without the list is stored.
    afterSave: () => cleanUpAttachments(kept.ok ? storagePathsOf(kept.dropped) : removed.storagePaths),
  });
}

/* ---------- new cards ---------- */

// A blank card with the title at the end of the destination, or null when it is gone. The title
// keeps to the length the create dialog takes, whichever way it was typed.
function appendBlankCard(destination, title) {
  const board = activeBoard();
  const target = board ? destinationContainer(board, destination) : null;
  if (!target) return null;
  const card = blankCardData(board, destination, title.slice(0, CARD_TEXT_LIMITS.title));
  commit({
    change: () => {
      target.cards.push(card);
    },
    message: messageNotingFilterExit(card, board, `${capitalized(destinationNoun(destination.type))} created`, {
      created: true,
    }),
  });
  return card;
}

// The quick add of a main list: the card is made from its title alone.
export function addTitledCard(listId, title) {
  return appendBlankCard({ type: "list", containerId: listId }, title);
}

// start: { title: the name the dialog starts with, onCreate: called as the blank card is made }.
export function createCardAtDestination(destination, templateId = "", start = {}) {
  const board = activeBoard();
  const container = board ? destinationContainer(board, destination) : null;
  if (!container) return;
  const template = templateId ? board.cardTemplates.find((candidate) => candidate.id === templateId) : null;
  if (!template) {
    const noun = destinationNoun(destination.type);
    promptText(
      `Create a ${noun}`,
      `${capitalized(noun)} name`,
      start.title || "",
      `Create ${noun}`,
      (title) => {
        start.onCreate?.();
        const card = appendBlankCard(destination, title);
        if (card) focusCardTile(card.id);
      },
      CARD_TEXT_LIMITS.title,
    );
    return;
  }
  const made = cardFromTemplate(board, template, destination);
  if (made.error) {
    tell(made.error, { error: true });
    return;
  }
  commit({
    change: () => {
      container.cards.push(made.card);
    },
    save: { revisionChanges: [`Created ${made.card.title} from template`] },
    message: "Card created from template",
  });
  openCard(made.card.id);
}

/* ---------- the template chooser ---------- */

let chooserWired = false;

function closeTemplateChooser() {
  closeModal(byId("templateChooserDialog"));
}

function chooserOption(choice, caption, detail, onChoose) {
  return element("li", {}, [
    element(
      "button",
      {
        className: "template-choice",
        attrs: { type: "button" },
        dataset: { templateChoice: choice },
        on: {
          click: () => {
            closeTemplateChooser();
            onChoose();
          },
        },
      },
      [
        element("span", { className: "choice-caption", text: caption }),
        element("span", { className: "choice-detail", text: detail }),
      ],
    ),
  ]);
}

export function chooseCardTemplate(destination, start = {}) {
  const board = activeBoard();
  if (!board) return;
  const dialog = byId("templateChooserDialog");
  if (!chooserWired) {
    chooserWired = true;
    dialog.setAttribute("aria-labelledby", "templateChooserTitle");
    dialog.setAttribute("aria-describedby", "templateChooserIntro");
    closeOnBackdropClick(dialog, closeTemplateChooser);
  }
  const options = [
    chooserOption("blank", "Blank card", "Start with an empty card", () =>
      createCardAtDestination(destination, "", start),
    ),
    ...board.cardTemplates.map((template) =>
      chooserOption(template.id, template.name, template.card?.title || "Reusable card", () =>
        createCardAtDestination(destination, template.id),
      ),
    ),
  ];
  dialog.replaceChildren(
    element("div", { className: "modal-form" }, [
      dialogHeader({
        titleId: "templateChooserTitle",
        title: "Create a card",
        introId: "templateChooserIntro",
        intro: "Start blank or reuse one of this board's templates.",
        onClose: closeTemplateChooser,
      }),
      element("ul", { className: "template-choices", attrs: { "aria-label": "Ways to start" } }, options),
    ]),
  );
  openModal(dialog, { focus: () => dialog.querySelector(".template-choice") });
}

function startCard(destination, start) {
  const board = activeBoard();
  if (!board) return;
  if (board.cardTemplates.length) chooseCardTemplate(destination, start);
  else createCardAtDestination(destination, "", start);
}

// The full create dialog for a main list; start as for createCardAtDestination.
export function createCard(listId, start = {}) {
  startCard({ type: "list", containerId: listId }, start);
}

// For the workflow views: a new report ("triage") or suggestion in one of their stages.
export function createWorkflowCard(type, stageId) {
  startCard({ type: type === "suggestion" ? "suggestion" : "triage", containerId: stageId });
}

/* ---------- templates from cards ---------- */

// Takes the stored card, never an unsaved editor draft.
export function saveCardAsTemplate(cardId) {
  const found = findCard(cardId);
  if (!found) return;
  promptText("Save card as template", "Template name", found.card.title, "Save template", (name) => {
    const current = findCard(cardId);
    if (!current) return;
    const { board, card } = current;
    commit({
      change: () => {
        if (!Array.isArray(board.cardTemplates)) board.cardTemplates = [];
        board.cardTemplates.push({
          id: id("template"),
          name: name.slice(0, TEMPLATE_NAME_LIMIT),
          card: templateCardData(card),
        });
      },
      save: { revisionChanges: [`Saved card template ${name}`] },
      render: false,
      message: "Card template saved",
    });
  });
}

// The palette's "New card": the board's first list takes it, as that list's "+ Add a card"
// would, and the board is shown so the card is seen where it lands.
function createCardOnBoard() {
  const list = activeBoard()?.lists?.[0];
  if (!list) return;
  showView("board");
  createCard(list.id);
}

export const listsAndCardsFeature = {
  id: "lists-and-cards",
  listActions: { createList, renameList, deleteList, createCard, addTitledCard, createWorkflowCard },
  paletteActions: [
    {
      id: "new-card",
      title: "New card",
      detail: "Add a card to the board's first list",
      icon: "+",
      applies: () => Boolean(activeBoard()?.lists?.length),
      run: createCardOnBoard,
    },
  ],
  cardMenuEntries: [{ id: "save-template", label: "Save as template", icon: "▤", run: saveCardAsTemplate }],
};
