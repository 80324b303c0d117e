// "Move to board…" and "Copy to board…": from the card menu, the card editor, the palette and
// bulk selection. A dialog picks the target board and the list or stage on it; the move is one
// save with a revision on the source board and one on the target board. Moving cards between
// boards is not an undo step (the undo steps hold one board each): the toast says where the
// cards went, and moving them back is the same dialog.
import { commit } from "../app/commit.js";
import { transferCardData, transferTargets } from "../model/card-transfer.js";
import { countText } from "../model/format.js";
import { activeBoard, boardById, findCard } from "../model/lookups.js";
import { state } from "../model/state.js";
import { requestBoardRevision } from "../storage/revision-options.js";
import { editingCardId, leaveEditor } from "./card-editor.js";
import { bulkSelectedCardIds } from "./card-tile.js";
import { byId, element, openModal } from "./dom.js";
import { closeOnBackdropClick, dialogHeader } from "./feature-dialogs.js";
import { hidePopovers } from "./popovers.js";

let pending = { cardIds: [], copy: false };

const dialog = () => byId("cardTransferDialog");

function closeDialog() {
  dialog().close();
}

function otherBoards(sourceBoardId) {
  return state.boards.filter((board) => board && board.id !== sourceBoardId);
}

function containerOptions(select, board) {
  const groups = new Map();
  for (const target of transferTargets(board)) {
    if (!groups.has(target.group)) groups.set(target.group, element("optgroup", { attrs: { label: target.group } }));
    groups.get(target.group).append(element("option", { userText: target.name, attrs: { value: target.id } }));
  }
  select.replaceChildren(...groups.values());
}

function field(label, control) {
  return element("label", { className: "field" }, [element("span", { text: label }), control]);
}

function transferMessage(count, copy, target, droppedLinks) {
  const what = count === 1 ? "Card" : countText(count, "card");
  const done = `${what} ${copy ? "copied" : "moved"} to “${target.name}”`;
  return droppedLinks
    ? `${done}. ${countText(droppedLinks, "link")} to cards not on that board ${droppedLinks === 1 ? "was" : "were"} dropped.`
    : done;
}

async function runTransfer() {
  const { cardIds, copy } = pending;
  const target = boardById(byId("cardTransferBoard").value);
  const containerId = byId("cardTransferContainer").value;
  if (!target || !containerId) return;
  const source = findCard(cardIds[0])?.board;
  closeDialog();
  // Unsaved edits in the editor are kept or dropped as on any other way out of it.
  if (byId("cardDialog")?.open && !(await leaveEditor())) return;
  const verb = copy ? "Copied" : "Moved";
  let moved = 0;
  let droppedLinks = 0;
  commit({
    undoable: false,
    change: () => {
      for (const cardId of cardIds) {
        const result = transferCardData(cardId, target.id, containerId, { copy });
        if (!result) continue;
        moved += 1;
        droppedLinks += result.droppedLinks;
      }
      bulkSelectedCardIds.clear();
      return moved > 0;
    },
    save: {
      forceRevision: true,
      revisionChanges: [`${verb} ${countText(cardIds.length, "card")} to board “${target.name}”`],
    },
    message: () => transferMessage(moved, copy, target, droppedLinks),
  });
  if (!moved) return;
  requestBoardRevision(target, {
    forceRevision: true,
    revisionChanges: [`${verb} ${countText(moved, "card")} from board “${source?.name ?? ""}”`],
  });
}

// Opens the dialog for the cards (all on one board); `copy` makes copies instead of moving.
export function openCardTransfer(cardIds, { copy = false } = {}) {
  const source = findCard(cardIds[0])?.board;
  if (!source) return;
  hidePopovers();
  pending = { cardIds: [...cardIds], copy };
  const boards = otherBoards(source.id);
  const containerSelect = element("select", { attrs: { id: "cardTransferContainer" } });
  const boardSelect = element(
    "select",
    {
      attrs: { id: "cardTransferBoard" },
      on: { change: () => containerOptions(containerSelect, boardById(boardSelect.value)) },
    },
    boards.map((board) => element("option", { userText: board.name, attrs: { value: board.id } })),
  );
  if (boards.length) containerOptions(containerSelect, boards[0]);
  const count = cardIds.length;
  const title = `${copy ? "Copy" : "Move"} ${count === 1 ? "card" : countText(count, "card")} to another board`;
  dialog().replaceChildren(
    element("div", { className: "modal-form" }, [
      dialogHeader({
        titleId: "cardTransferTitle",
        title,
        introId: "cardTransferIntro",
        intro: count === 1 ? findCard(cardIds[0]).card.title : `From “${source.name}”`,
        closeId: "cardTransferClose",
        onClose: closeDialog,
      }),
      boards.length
        ? element("div", { className: "transfer-fields" }, [
            field("Board", boardSelect),
            field("List or stage", containerSelect),
          ])
        : element("p", { className: "hint", text: "There is no other board yet. Create one first." }),
      element("footer", { className: "modal-actions" }, [
        element("button", {
          className: "button",
          text: "Cancel",
          attrs: { type: "button" },
          on: { click: closeDialog },
        }),
        boards.length
          ? element("button", {
              className: "button primary",
              text: copy ? "Copy" : "Move",
              attrs: { id: "cardTransferRun", type: "button" },
              on: { click: runTransfer },
            })
          : null,
      ]),
    ]),
  );
  openModal(dialog(), { focus: () => byId("cardTransferBoard") || byId("cardTransferClose") });
}

export function wireCardTransfer() {
  closeOnBackdropClick(dialog(), closeDialog);
}

const hasOtherBoard = () => state.boards.length > 1;

export const cardTransferFeature = {
  id: "card-transfer",
  cardMenuEntries: [
    {
      id: "move-to-board",
      label: "Move to board…",
      icon: "⇄",
      applies: hasOtherBoard,
      run: (id) => openCardTransfer([id]),
    },
    {
      id: "copy-to-board",
      label: "Copy to board…",
      icon: "⧉",
      applies: hasOtherBoard,
      run: (id) => openCardTransfer([id], { copy: true }),
    },
  ],
  cardEditorActions: [
    { id: "move-to-board", label: "Move to board…", applies: hasOtherBoard, run: (id) => openCardTransfer([id]) },
    {
      id: "copy-to-board",
      label: "Copy to board…",
      applies: hasOtherBoard,
      run: (id) => openCardTransfer([id], { copy: true }),
    },
  ],
  paletteActions: [
    {
      id: "move-open-card",
      title: "Move card to board",
      detail: "Move the open card to another board",
      icon: "⇄",
      applies: () => hasOtherBoard() && Boolean(editingCardId()),
      run: () => openCardTransfer([editingCardId()]),
    },
  ],
  boardActions: {
    moveCardsToBoard: () => {
      const ids = [...bulkSelectedCardIds].filter((cardId) => findCard(cardId)?.board === activeBoard());
      if (ids.length) openCardTransfer(ids);
    },
  },
};
