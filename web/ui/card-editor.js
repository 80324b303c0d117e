// The card editor: the modal dialog in which one card is read and edited in full. It works on a
// draft (card-editor-sections.js holds it): opening copies the card's editable parts, every
// control edits the draft, and only "Save changes" writes it into the card, through the one
// commit path. Closing in any other way discards the draft, after asking whenever the draft
// holds something the card does not.
import { commit, tell } from "../app/commit.js";
import { featureAction, featureEntries, featureHooks } from "../app/features.js";
import { isSignedIn } from "../cloud/cloud-state.js";
import { CARD_TEXT_LIMITS } from "../core/cards.js";
import { id } from "../core/ids.js";
import { PRIORITY_CAPTIONS, VALID_LABELS } from "../core/constants.js";
import {
  buildDraft,
  changeTypeChoices,
  checkEditorTexts,
  describeCardChanges,
  draftSnapshot,
  EDITOR_TEXT_FIELDS,
  INVALID_COVER_MESSAGE,
  pathsDroppedByDiscard,
  pathsDroppedBySave,
  releaseChoices,
  savedCustomFields,
  writeDraftIntoCard,
} from "../model/card-editor.js";
import { ensureCardDetails } from "../model/cards.js";
import { normalizeModUrl } from "../model/format.js";
import { boardContainerCollection, findBoardContainer, findCard } from "../model/lookups.js";
import { moveCardData, needsChangelogCategory, NOISE_STAGE_ID } from "../model/moves.js";
import { state } from "../model/state.js";
import {
  addChecklistItem,
  addCoverAttachment,
  addLinkAttachment,
  addLinkedCard,
  editor,
  readCustomFieldControl,
  renderActivity,
  renderAttachments,
  renderChecklist,
  renderCustomFields,
  renderLinkedCards,
  setFieldError,
} from "./card-editor-sections.js";
import { requestCardMove, syncCardStage } from "./card-moves.js";
import { confirmCardDeletion, deleteCard, duplicateCard } from "./context-menus.js";
import { prepareCoverFile } from "./cover-file.js";
import { byId, closeModal, element, openModal } from "./dom.js";
import { closeOnBackdropClick } from "./feature-dialogs.js";
import { messageNotingFilterExit } from "./filters.js";
import { closeImageViewer, openImageViewer } from "./image-viewer.js";
import { saveCardAsTemplate } from "./list-actions.js";
import { requestConfirmation } from "./messages.js";
import { cardTileElement, focusCardTile } from "./open-card.js";

const LABEL_CAPTIONS = { "": "No label", blue: "Blue", purple: "Purple", green: "Green", yellow: "Yellow", red: "Red" };

// The control of each text field, in the order of the text limits.
const TEXT_INPUTS = {
  title: "cardTitleInput",
  description: "cardDescriptionInput",
  reporter: "cardReporterInput",
  version: "cardVersionInput",
  environment: "cardEnvironmentInput",
  sourceUrl: "cardSourceUrlInput",
  reproductionSteps: "cardReproductionInput",
  expectedResult: "cardExpectedInput",
  actualResult: "cardActualInput",
};

// The other controls whose values a close would lose: the card's choices, and the add fields
// whose text has not been added yet.
const OTHER_VALUE_INPUTS = [
  "cardDueDateInput",
  "cardLabelInput",
  "cardPriorityInput",
  "cardReleaseInput",
  "cardChangeTypeInput",
  "cardStageInput",
  "cardChecklistNewInput",
  "cardAttachmentLabelInput",
  "cardAttachmentUrlInput",
  "cardCoverUrlInput",
];

let built = false;
// The editor as it showed the card on opening, to tell whether closing would lose anything.
let openedSnapshot = "";

/* ---------- the dialog's markup ---------- */

function fieldError(inputId) {
  return element("span", { className: "field-error", attrs: { id: `${inputId}Error`, hidden: true, role: "alert" } });
}

function textField(label, inputId, { placeholder, multiline = false, rows = 3, type = "text" } = {}) {
  const attrs = { id: inputId, placeholder, dir: "auto", "aria-describedby": `${inputId}Error` };
  const control = multiline
    ? element("textarea", { attrs: { ...attrs, rows: String(rows) } })
    : element("input", { attrs: { ...attrs, type, autocomplete: "off" } });
  return element("label", { className: "field" }, [element("span", { text: label }), control, fieldError(inputId)]);
}

function selectField(label, inputId, choices = [], labelId) {
  return element("label", { className: "field" }, [
    element("span", { text: label, attrs: { id: labelId } }),
    element(
      "select",
      { attrs: { id: inputId } },
      choices.map((choice) => element("option", { text: choice.caption, attrs: { value: choice.value } })),
    ),
  ]);
}

function section(title, hint, children, attrs = {}) {
  return element("section", { className: "card-section", attrs }, [
    element("header", { className: "card-section-header" }, [
      element("h3", { text: title }),
      hint ? element("p", { className: "hint muted", text: hint }) : null,
    ]),
    ...children,
  ]);
}

function button(text, buttonId, onClick, className = "button") {
  return element("button", { className, text, attrs: { id: buttonId, type: "button" }, on: { click: onClick } });
}

// Enter in a field with an action of its own runs that action instead of saving the card.
function onEnter(action) {
  return (event) => {
    if (event.key !== "Enter" || event.isComposing) return;
    event.preventDefault();
    action();
  };
}

function bugFields() {
  return [
    element("div", { className: "card-grid" }, [
      textField("Reporter", "cardReporterInput", { placeholder: "Discord name or reporter" }),
      textField("Game / mod version", "cardVersionInput", { placeholder: "e.g. 2.4.1" }),
      textField("Environment", "cardEnvironmentInput", { placeholder: "Single-player, server, platform..." }),
      textField("Original report link", "cardSourceUrlInput", { placeholder: "Discord message or webpage URL" }),
    ]),
    textField("Reproduction steps", "cardReproductionInput", {
      placeholder: "1. Do this\n2. Then this\n3. Bug occurs",
      multiline: true,
    }),
    textField("Expected result", "cardExpectedInput", { placeholder: "What should happen?", multiline: true }),
    textField("Actual result", "cardActualInput", { placeholder: "What happened instead?", multiline: true }),
  ];
}

function buildDialog(dialog) {
  built = true;
  dialog.removeAttribute("aria-label");
  dialog.setAttribute("aria-labelledby", "cardDialogHeading");
  dialog.classList.add("card-modal");
  const header = element("header", { className: "card-header" }, [
    element("div", { className: "card-header-text" }, [
      element("h2", { className: "visually-hidden", text: "Card details", attrs: { id: "cardDialogHeading" } }),
      element("label", { className: "visually-hidden", text: "Card title", attrs: { for: "cardTitleInput" } }),
      element("input", {
        className: "card-title-input",
        attrs: {
          id: "cardTitleInput",
          autocomplete: "off",
          dir: "auto",
          maxlength: CARD_TEXT_LIMITS.title,
          "aria-describedby": "cardTitleInputError",
        },
      }),
      fieldError("cardTitleInput"),
      element("p", { className: "card-location muted", attrs: { id: "cardLocation", dir: "auto" } }),
    ]),
    element("button", {
      className: "icon-button",
      text: "×",
      attrs: { id: "cardDialogClose", type: "button", "aria-label": "Close" },
      on: { click: leaveEditor },
    }),
  ]);
  const grid = element("div", { className: "card-grid" }, [
    element("label", { className: "field" }, [
      element("span", { text: "Due date" }),
      element("input", { attrs: { id: "cardDueDateInput", type: "date" } }),
    ]),
    selectField(
      "Label",
      "cardLabelInput",
      VALID_LABELS.map((value) => ({ value, caption: LABEL_CAPTIONS[value] })),
    ),
    selectField("Priority", "cardPriorityInput", [
      { value: "", caption: "No priority" },
      ...Object.entries(PRIORITY_CAPTIONS).map(([value, caption]) => ({ value, caption })),
    ]),
    selectField("Target release", "cardReleaseInput"),
    selectField("Changelog category", "cardChangeTypeInput", changeTypeChoices()),
    selectField("List", "cardStageInput", [], "cardStageLabel"),
  ]);
  const main = element("div", { className: "card-main" }, [
    textField("Description", "cardDescriptionInput", { placeholder: "Add more detail...", multiline: true, rows: 5 }),
    grid,
    section(
      "Custom fields",
      "Fields configured for this board",
      [element("div", { className: "card-custom-fields", attrs: { id: "cardCustomFields" } })],
      { id: "cardCustomFieldsSection" },
    ),
    section("Linked cards", "Related work, blockers and duplicates", [
      element("ul", { className: "linked-cards", attrs: { id: "cardLinkedList" } }),
      element("div", { className: "inline-form" }, [
        element("select", { attrs: { id: "cardLinkTypeInput", "aria-label": "Link type" } }, [
          element("option", { text: "Related to", attrs: { value: "related" } }),
          element("option", { text: "Blocks", attrs: { value: "blocks" } }),
          element("option", { text: "Blocked by", attrs: { value: "blocked_by" } }),
          element("option", { text: "Duplicate of", attrs: { value: "duplicate_of" } }),
        ]),
        element("select", { attrs: { id: "cardLinkTargetInput", "aria-label": "Card to link" } }),
        button("Link card", "cardLinkAddButton", addLinkedCard),
      ]),
    ]),
    section("Bug report", "Structured details for triage and clean reports", bugFields(), { id: "cardBugSection" }),
    element("section", { className: "card-section" }, [
      element("header", { className: "card-section-header" }, [
        element("h3", { text: "Checklist" }),
        element("span", { className: "checklist-progress", attrs: { id: "cardChecklistProgress" } }),
      ]),
      element("div", { className: "progress-track", attrs: { "aria-hidden": "true" } }, [
        element("div", { className: "progress-bar", attrs: { id: "cardChecklistBar" } }),
      ]),
      element("ul", { className: "checklist", attrs: { id: "cardChecklist" } }),
      element("div", { className: "inline-form" }, [
        element("input", {
          attrs: {
            id: "cardChecklistNewInput",
            placeholder: "Add a checklist item",
            "aria-label": "Add a checklist item",
            maxlength: "160",
            autocomplete: "off",
            dir: "auto",
          },
          on: { keydown: onEnter(addChecklistItem) },
        }),
        button("Add", "cardChecklistAddButton", addChecklistItem),
      ]),
    ]),
    section("Links & attachments", "Paste screenshot, video, Discord or document links", [
      element("ul", { className: "attachments", attrs: { id: "cardAttachmentList" } }),
      element("div", { className: "inline-form" }, [
        element("input", {
          attrs: {
            id: "cardAttachmentLabelInput",
            placeholder: "Visible name",
            "aria-label": "Visible name",
            maxlength: "100",
            autocomplete: "off",
            dir: "auto",
          },
        }),
        element("input", {
          attrs: {
            id: "cardAttachmentUrlInput",
            placeholder: "https://...",
            "aria-label": "Link address",
            autocomplete: "off",
            "aria-describedby": "cardAttachmentUrlInputError",
          },
          on: { keydown: onEnter(addLinkAttachment) },
        }),
        button("Add link", "cardAttachmentAddButton", addLinkAttachment),
      ]),
      fieldError("cardAttachmentUrlInput"),
    ]),
    element("div", { attrs: { id: "cardFeatureSections" } }),
    element("details", { className: "card-activity", attrs: { id: "cardActivity" } }, [
      element("summary", { text: "Activity history" }),
      element("ol", { className: "activity-list", attrs: { id: "cardActivityList" } }),
    ]),
  ]);
  const coverPanel = element("div", { className: "cover-panel", attrs: { id: "cardCoverPanel", hidden: true } }, [
    element("input", {
      attrs: {
        id: "cardCoverUrlInput",
        placeholder: "https://...",
        "aria-label": "Cover image address",
        autocomplete: "off",
        "aria-describedby": "cardCoverUrlInputError",
      },
      on: { keydown: onEnter(useCoverAddress) },
    }),
    fieldError("cardCoverUrlInput"),
    element("div", { className: "cover-buttons" }, [
      button("Use URL", "cardCoverUrlButton", useCoverAddress),
      button("Load from file", "cardCoverFileButton", chooseCoverFile),
    ]),
    element("input", {
      attrs: { id: "cardCoverFileInput", type: "file", accept: "image/*", hidden: true, tabindex: "-1" },
      on: { change: loadCoverFile },
    }),
    element("p", { className: "hint muted", text: "Large screenshots are resized before syncing." }),
  ]);
  const sidebar = element("aside", { className: "card-sidebar", attrs: { "aria-labelledby": "cardActionsTitle" } }, [
    element("h3", { text: "Actions", attrs: { id: "cardActionsTitle" } }),
    button("Open original report ↗", "cardOpenSourceButton", openSourceAddress, "button sidebar-button"),
    button("Add cover image", "cardCoverButton", toggleCoverPanel, "button sidebar-button"),
    coverPanel,
    button("Duplicate", "cardDuplicateButton", duplicateFromEditor, "button sidebar-button"),
    element("div", { className: "card-feature-actions", attrs: { id: "cardFeatureActions" } }),
    button("Save as template", "cardTemplateButton", templateFromEditor, "button sidebar-button"),
    button("Delete card", "cardDeleteButton", deleteFromEditor, "button sidebar-button danger"),
  ]);
  const form = element("form", { className: "card-form", attrs: { id: "cardForm", novalidate: true } }, [
    header,
    element("div", { className: "card-layout" }, [main, sidebar]),
    element("footer", { className: "modal-actions card-footer" }, [
      button("Cancel", "cardCancelButton", leaveEditor),
      element("button", {
        className: "button primary",
        text: "Save changes",
        attrs: { id: "cardSaveButton", type: "submit" },
      }),
    ]),
  ]);
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    if (saveCard()) finishClose();
  });
  dialog.replaceChildren(form);
  // The dialog itself takes the focus on opening, so a screen reader starts at its name.
  dialog.setAttribute("tabindex", "-1");
  // Escape asks before the browser turns it into a close request, which would close the dialog
  // whatever is answered; a close that comes some other way still takes the draft with it.
  dialog.addEventListener("keydown", (event) => {
    if (event.key !== "Escape" || event.defaultPrevented || event.isComposing) return;
    event.preventDefault();
    leaveEditor();
  });
  dialog.addEventListener("cancel", (event) => {
    event.preventDefault();
    leaveEditor();
  });
  dialog.addEventListener("close", () => {
    discardEditingCardDraft();
    closeImageViewer();
  });
  closeOnBackdropClick(dialog, leaveEditor);
}

/* ---------- opening ---------- */

function fillChoices(select, choices) {
  select.replaceChildren(
    ...choices.map((choice) => element("option", { text: choice.caption, attrs: { value: choice.value } })),
  );
}

export function openCard(cardId) {
  const found = findCard(cardId);
  if (!found) return;
  const dialog = byId("cardDialog");
  if (!built) buildDialog(dialog);
  ensureCardDetails(found.card);
  const { board, card, list } = found;
  const draft = buildDraft(found);
  editor.draft = draft;

  for (const [field, inputId] of Object.entries(TEXT_INPUTS)) {
    const input = byId(inputId);
    input.value = typeof card[field] === "string" ? card[field] : "";
    setFieldError(input, "");
  }
  byId("cardDueDateInput").value = card.dueDate || "";
  byId("cardLabelInput").value = card.label || "";
  byId("cardPriorityInput").value = card.priority || "";
  byId("cardChangeTypeInput").value = card.changeType || "ignore";
  fillChoices(byId("cardReleaseInput"), releaseChoices(board));
  byId("cardReleaseInput").value = card.targetReleaseId || "";
  if (byId("cardReleaseInput").selectedIndex < 0) byId("cardReleaseInput").value = "";
  const stages = boardContainerCollection(board, draft.containerType) || [];
  fillChoices(
    byId("cardStageInput"),
    stages.map((stage) => ({ value: stage.id, caption: stage.name })),
  );
  byId("cardStageInput").value = list.id;
  byId("cardStageLabel").textContent = draft.triage ? "Workflow stage" : "List";
  byId("cardLocation").textContent = `in ${list.name}`;

  byId("cardOpenSourceButton").hidden = !normalizeModUrl(card.sourceUrl);
  byId("cardBugSection").hidden = !draft.triage;
  for (const inputId of [
    "cardAttachmentLabelInput",
    "cardAttachmentUrlInput",
    "cardCoverUrlInput",
    "cardChecklistNewInput",
  ]) {
    byId(inputId).value = "";
  }
  setFieldError(byId("cardAttachmentUrlInput"), "");
  setFieldError(byId("cardCoverUrlInput"), "");
  setCoverPanel(false);
  renderFeatureParts(found);

  renderChecklist();
  renderCustomFields(board);
  renderLinkedCards(board);
  renderAttachments();
  renderActivity();
  byId("cardActivity").open = false;

  openedSnapshot = currentSnapshot();
  openModal(dialog, { returnTo: () => cardTileElement(cardId) });
  dialog.scrollTop = 0;
  dialog.focus({ preventScroll: true });
}

// The sections and sidebar actions other features give the editor (comments, the reporter
// status link): drawn only while such a feature is registered.
function renderFeatureParts(found) {
  const sections = byId("cardFeatureSections");
  sections.replaceChildren();
  for (const part of featureEntries("cardEditorSections")) {
    const container = element("div", { dataset: { editorSection: part.id } });
    part.render(container, { draft: editor.draft, found });
    sections.append(container);
  }
  renderFeatureActions(found);
}

// An action can change which actions apply (copying a reporter link makes "Revoke" available),
// so the sidebar is drawn again once it ends, while the editor still shows the same card.
function renderFeatureActions(found) {
  const draft = editor.draft;
  const runAction = async (action) => {
    try {
      await action.run(found.card.id);
    } finally {
      if (editor.draft === draft && byId("cardDialog").open) renderFeatureActions(found);
    }
  };
  byId("cardFeatureActions").replaceChildren(
    ...featureEntries("cardEditorActions")
      .filter((action) => !action.applies || action.applies({ ...found, signedIn: isSignedIn() }))
      .map((action) =>
        element("button", {
          className: "button sidebar-button",
          text: action.label,
          attrs: { type: "button" },
          dataset: { editorAction: action.id },
          on: { click: () => runAction(action) },
        }),
      ),
  );
}

/* ---------- closing ---------- */

// Private images that no card refers to any more go to the clean-up the private storage
// provides; a failure there is told, the card stays as it is.
function cleanUpPaths(paths, quiet) {
  if (!paths.length) return;
  const report = (error) => {
    if (!quiet) tell(`Could not remove unused images: ${error?.message || error}`, { error: true });
  };
  for (const cleanUp of featureHooks("attachmentCleanup")) {
    try {
      Promise.resolve(cleanUp(paths)).catch(report);
    } catch (error) {
      report(error);
    }
  }
}

// The card the open editor shows, or null.
export function editingCardId() {
  return byId("cardDialog")?.open ? editor.draft?.cardId || null : null;
}

export function discardEditingCardDraft() {
  const draft = editor.draft;
  if (!draft) return;
  editor.draft = null;
  cleanUpPaths(pathsDroppedByDiscard(draft), true);
}

function finishClose() {
  closeImageViewer();
  closeModal(byId("cardDialog"));
}

export function closeCardDialog() {
  discardEditingCardDraft();
  finishClose();
}

function currentSnapshot() {
  const values = {};
  for (const inputId of [...Object.values(TEXT_INPUTS), ...OTHER_VALUE_INPUTS]) values[inputId] = byId(inputId).value;
  return draftSnapshot(editor.draft, values);
}

// Every way out of the editor but a save: an unchanged draft closes at once; a changed one only
// when the user says to discard it. Keeping it leaves the focus where it was in the editor.
// Resolves to true when the editor closed.
export async function leaveEditor() {
  const draft = editor.draft;
  if (draft && currentSnapshot() !== openedSnapshot) {
    // Keeping the draft gives the focus back to where it is now, or to the editor itself when a
    // redraw inside it (a removed row) took the focused control away.
    const dialog = byId("cardDialog");
    if (!dialog.contains(document.activeElement)) dialog.focus({ preventScroll: true });
    const discard = await requestConfirmation({
      title: "Discard changes?",
      warning: `Your changes to “${draft.original.title || "this card"}” have not been saved.`,
      confirmLabel: "Discard",
      cancelLabel: "Keep editing",
    });
    // The card may have left the board while the question was open, taking the editor with it.
    if (!discard || editor.draft !== draft) return false;
  }
  closeCardDialog();
  return true;
}

/* ---------- saving ---------- */

function readTexts() {
  const texts = {};
  for (const field of EDITOR_TEXT_FIELDS) texts[field] = byId(TEXT_INPUTS[field]).value.trim();
  return texts;
}

const CARD_LEFT_MESSAGE = "This card is no longer on its board, so the changes were not saved.";

// The card as the editor may still write it: gone, moved to another board, or on a board that
// is no longer the one shown, it may not.
function currentTarget(draft) {
  const found = findCard(draft.cardId);
  return found && found.board.id === draft.boardId && state.activeBoardId === draft.boardId ? found : null;
}

// A redraw after the card left (deleted, or its board switched, by this tab or another one, or a
// cloud refresh) closes the editor at once: the draft has nowhere to go.
function closeIfCardLeft() {
  const draft = editor.draft;
  if (!draft || currentTarget(draft)) return;
  closeCardDialog();
  tell(CARD_LEFT_MESSAGE, { error: true });
}

function stopSave() {
  byId("cardTitleInput").focus();
  return false;
}

// Validates and commits the draft: false keeps the dialog open, true lets it close.
export function saveCard() {
  const draft = editor.draft;
  if (!draft) return true;
  const texts = readTexts();
  if (!texts.title) return stopSave();
  for (const inputId of Object.values(TEXT_INPUTS)) setFieldError(byId(inputId), "");
  const checked = checkEditorTexts(texts);
  if (!checked.ok) {
    setFieldError(byId(TEXT_INPUTS[checked.field]), checked.message);
    if (checked.toast) tell(checked.message, { error: true });
    return stopSave();
  }
  const found = currentTarget(draft);
  if (!found) {
    editor.draft = null;
    tell(CARD_LEFT_MESSAGE, { error: true });
    return true;
  }
  const { board, card } = found;
  const from = found.list;
  const stageId = byId("cardStageInput").value;
  const target = stageId !== from.id ? findBoardContainer(board, stageId) : null;
  const before = draft.original;
  const priorityBefore = card.priority;
  const dropped = pathsDroppedBySave(draft);
  const customFields = savedCustomFields(draft.customFields, board.customFieldDefinitions, readCustomFieldControl);
  const values = {
    ...texts,
    sourceUrl: checked.sourceUrl,
    dueDate: byId("cardDueDateInput").value,
    label: byId("cardLabelInput").value,
    priority: byId("cardPriorityInput").value,
    changeType: byId("cardChangeTypeInput").value,
    targetReleaseId: byId("cardReleaseInput").value,
    customFields,
  };
  // Unclassified work moving into finished work waits for the changelog prompt.
  const deferred = Boolean(target) && needsChangelogCategory(board, values, from, target.container);
  const movesNow = Boolean(target) && !deferred;
  let moved = null;
  commit({
    change: () => {
      writeDraftIntoCard(card, draft, values);
      if (movesNow) {
        // The move's own activity line would repeat what the save's line says.
        const activityCount = card.activity.length;
        moved = moveCardData(board, card.id, target.container.id, target.container.cards.length);
        if (moved) card.activity.splice(activityCount);
      }
      const text = describeCardChanges(before, card, moved ? target.container.name : "");
      if (text) card.activity.push({ id: id("activity"), text, createdAt: new Date().toISOString() });
      editor.draft = null;
    },
    automation: movesNow
      ? { card, trigger: "card_moved", value: target.container.id }
      : values.priority !== priorityBefore
        ? { card, trigger: "priority_changed", value: values.priority }
        : undefined,
    message: messageNotingFilterExit(
      card,
      board,
      deferred ? "Card saved; choose its changelog category" : "Card saved",
    ),
    // Dropped images go once the card without them is stored.
    afterSave: () => cleanUpPaths(dropped, false),
  });
  if (moved && moved.from.type === "triage") syncCardStage(card, board.id, target.container.id);
  for (const duplicate of moved?.settled || []) syncCardStage(duplicate, board.id, NOISE_STAGE_ID);
  if (deferred) {
    const cardId = card.id;
    const containerId = target.container.id;
    // After the dialog has closed, so the prompt takes the focus and gives it back to the tile.
    setTimeout(() => {
      const source = findCard(cardId);
      const container = source ? findBoardContainer(source.board, containerId) : null;
      if (source && container) requestCardMove(source, container.container, container.container.cards.length);
    }, 0);
  } else {
    focusCardTile(card.id);
  }
  return true;
}

/* ---------- the sidebar ---------- */

function openSourceAddress() {
  const address = normalizeModUrl(byId("cardSourceUrlInput").value);
  if (address) window.open(address, "_blank", "noopener,noreferrer");
}

async function duplicateFromEditor() {
  const cardId = editor.draft?.cardId;
  if (cardId && (await leaveEditor())) duplicateCard(cardId);
}

function templateFromEditor() {
  if (editor.draft) saveCardAsTemplate(editor.draft.cardId);
}

async function deleteFromEditor() {
  const cardId = editor.draft?.cardId;
  const found = cardId ? findCard(cardId) : null;
  if (!found) return;
  const confirmed = await confirmCardDeletion(found.card);
  if (!confirmed || editor.draft?.cardId !== cardId) return;
  closeCardDialog();
  deleteCard(cardId, false);
}

/* ---------- the cover ---------- */

function setCoverPanel(open) {
  byId("cardCoverPanel").hidden = !open;
  // Without a private image storage there is nowhere to keep a file, so there is no button.
  byId("cardCoverFileButton").hidden = !featureAction("attachmentStorage", "uploadPrivateImage");
  const toggle = byId("cardCoverButton");
  toggle.textContent = open ? "Close cover options" : "Add cover image";
  toggle.setAttribute("aria-expanded", String(open));
}

function toggleCoverPanel() {
  const open = byId("cardCoverPanel").hidden;
  setCoverPanel(open);
  if (open) byId("cardCoverUrlInput").focus();
}

function useCoverAddress() {
  const input = byId("cardCoverUrlInput");
  const address = normalizeModUrl(input.value);
  if (!address) {
    setFieldError(input, INVALID_COVER_MESSAGE);
    input.focus();
    return;
  }
  setFieldError(input, "");
  input.value = "";
  addCoverAttachment("Cover image", address);
}

// Signed out, the storage asks for a sign-in instead of opening the picker.
function chooseCoverFile() {
  if (featureAction("attachmentStorage", "signInBeforeUpload")?.()) return;
  byId("cardCoverFileInput").click();
}

// Checks the chosen file, prepares it and hands it to the private storage; the draft keeps the
// stored path so a discard can remove it again.
async function loadCoverFile(event) {
  const picker = event.target;
  const file = picker.files?.[0];
  const trigger = byId("cardCoverFileButton");
  const draft = editor.draft;
  const upload = featureAction("attachmentStorage", "uploadPrivateImage");
  if (!file || !draft || !upload) return;
  trigger.disabled = true;
  trigger.textContent = "Preparing image...";
  try {
    // A file refused as chosen (too large, empty, not an image, an unusable name) is never
    // decoded or sent.
    const problem = featureAction("attachmentStorage", "imageFileProblem")?.(file);
    if (problem) throw new Error(problem);
    const prepared = await prepareCoverFile(file);
    const stored = await upload(prepared, findCard(draft.cardId)?.board);
    if (editor.draft !== draft) return;
    draft.uploadedStoragePaths.push(stored.storagePath);
    addCoverAttachment(file.name, "", stored.storagePath, stored.id);
  } catch (error) {
    tell(error?.message || "That image could not be loaded.", { error: true });
  } finally {
    picker.value = "";
    trigger.disabled = false;
    trigger.textContent = "Load from file";
  }
}

/* ---------- linked cards ---------- */

editor.openLinkedCard = async (cardId) => {
  if (await leaveEditor()) setTimeout(() => openCard(cardId), 0);
};

export const cardEditorFeature = {
  id: "card-editor",
  tileActions: { openCard, openImageViewer },
  afterRender: closeIfCardLeft,
};
