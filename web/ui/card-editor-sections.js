// The sections of the card editor that edit parts of the draft in place: the checklist, the
// custom fields, the linked cards, the links and attachments with the cover choice, and the
// activity list. Each one redraws itself from the draft; nothing here reaches the workspace.
import { tell } from "../app/commit.js";
import { id } from "../core/ids.js";
import { safeExternalUrl } from "../core/urls.js";
import {
  addDraftLink,
  checklistProgress,
  draftCover,
  INVALID_SOURCE_MESSAGE,
  linkedCardRows,
  removeDraftAttachment,
  removeDraftLink,
  setCustomFieldValue,
} from "../model/card-editor.js";
import { isImageAttachment } from "../model/cards.js";
import { formatDateTime, normalizeModUrl } from "../model/format.js";
import { boardAllContainers, boardById } from "../model/lookups.js";
import { featureAction } from "../app/features.js";
import { byId, element } from "./dom.js";

// The draft of the open card (null while the editor is closed) and the page's hooks the
// sections need from the dialog: opening a linked card.
export const editor = { draft: null, openLinkedCard: () => {} };

const LINK_TARGET_LIMIT = 500;

export function editorBoard() {
  return editor.draft ? boardById(editor.draft.boardId) : null;
}

function boardCards(board) {
  return boardAllContainers(board).flatMap(({ container }) =>
    (container.cards || []).filter(Boolean).map((card) => ({ card, containerName: container.name })),
  );
}

export function setFieldError(input, message) {
  const error = byId(`${input.id}Error`);
  if (error) {
    error.textContent = message || "";
    error.hidden = !message;
  }
  if (message) input.setAttribute("aria-invalid", "true");
  else input.removeAttribute("aria-invalid");
}

/* ---------- checklist ---------- */

export function renderChecklist() {
  const draft = editor.draft;
  if (!draft) return;
  const percent = checklistProgress(draft.checklist);
  byId("cardChecklistProgress").textContent = `${percent}%`;
  byId("cardChecklistBar").style.width = `${percent}%`;
  byId("cardChecklist").replaceChildren(
    ...draft.checklist.map((item) =>
      element("li", { className: "checklist-item" }, [
        element("input", {
          attrs: { type: "checkbox", "aria-label": "Mark checklist item complete", checked: Boolean(item.done) },
          on: {
            change: (event) => {
              item.done = event.target.checked;
              renderChecklist();
            },
          },
        }),
        element("input", {
          className: `checklist-text${item.done ? " done" : ""}`,
          attrs: { type: "text", maxlength: "160", "aria-label": "Checklist item", value: item.text, dir: "auto" },
          on: {
            input: (event) => {
              item.text = event.target.value;
            },
            keydown: (event) => {
              if (event.key === "Enter") event.preventDefault();
            },
          },
        }),
        element("button", {
          className: "icon-button small",
          text: "×",
          attrs: { type: "button", "aria-label": "Delete checklist item" },
          on: {
            click: () => {
              draft.checklist = draft.checklist.filter((entry) => entry !== item);
              renderChecklist();
            },
          },
        }),
      ]),
    ),
  );
}

export function addChecklistItem() {
  const input = byId("cardChecklistNewInput");
  const text = input.value.trim();
  if (!editor.draft || !text) return;
  editor.draft.checklist.push({ id: id("check"), text, done: false });
  input.value = "";
  renderChecklist();
  input.focus();
}

/* ---------- custom fields ---------- */

function customFieldControl(definition, value) {
  const controlId = `cardCustomField-${definition.id}`;
  const attrs = { id: controlId, dir: "auto" };
  const store = (raw) => setCustomFieldValue(editor.draft.customFields, definition, raw);
  if (definition.type === "checkbox") {
    return element("input", {
      attrs: { id: controlId, type: "checkbox", checked: value === true },
      dataset: { fieldId: definition.id },
      on: { change: (event) => store(event.target.checked) },
    });
  }
  if (definition.type === "select") {
    const select = element(
      "select",
      { attrs, dataset: { fieldId: definition.id }, on: { change: (event) => store(event.target.value) } },
      [
        element("option", { text: "Not set", attrs: { value: "" } }),
        ...(definition.options || []).map((option) => element("option", { text: option, attrs: { value: option } })),
      ],
    );
    select.value = typeof value === "string" ? value : "";
    return select;
  }
  const type = definition.type === "number" || definition.type === "date" ? definition.type : "text";
  return element("input", {
    attrs: {
      ...attrs,
      type,
      maxlength: type === "text" ? "500" : "100",
      value: value === undefined || value === null ? "" : String(value),
    },
    dataset: { fieldId: definition.id },
    on: { change: (event) => store(event.target.value), input: (event) => store(event.target.value) },
  });
}

export function renderCustomFields(board = editorBoard()) {
  const draft = editor.draft;
  const definitions = Array.isArray(board?.customFieldDefinitions) ? board.customFieldDefinitions : [];
  byId("cardCustomFieldsSection").hidden = !definitions.length;
  if (!draft) return;
  byId("cardCustomFields").replaceChildren(
    ...definitions.map((definition) =>
      element("label", { className: `field${definition.type === "checkbox" ? " checkbox-field" : ""}` }, [
        element("span", { userText: definition.name }),
        customFieldControl(definition, draft.customFields[definition.id]),
      ]),
    ),
  );
}

// What a custom field's control shows now: a tick state, a text, or undefined without a control.
export function readCustomFieldControl(definition) {
  const control = byId(`cardCustomField-${definition.id}`);
  if (!control) return undefined;
  return control.type === "checkbox" ? control.checked : control.value;
}

/* ---------- linked cards ---------- */

export function renderLinkedCards(board = editorBoard()) {
  const draft = editor.draft;
  if (!draft || !board) return;
  const cards = boardCards(board);
  const rows = linkedCardRows(draft.cardId, draft.linkedCards, cards);
  const list = byId("cardLinkedList");
  if (!rows.length) {
    list.replaceChildren(element("li", { className: "empty-note", text: "No linked cards yet." }));
  } else {
    list.replaceChildren(
      ...rows.map((row) =>
        element("li", { className: "linked-card" }, [
          element(
            "button",
            {
              className: "linked-card-open",
              attrs: { type: "button" },
              on: { click: () => editor.openLinkedCard(row.cardId) },
            },
            [
              element("span", { className: "linked-card-type", text: row.text }),
              element("span", { className: "linked-card-title", userText: row.title }),
            ],
          ),
          row.direction === "own"
            ? element("button", {
                className: "icon-button small",
                text: "×",
                attrs: { type: "button", "aria-label": "Remove link" },
                on: {
                  click: () => {
                    removeDraftLink(draft, row.cardId, row.type);
                    renderLinkedCards();
                  },
                },
              })
            : null,
        ]),
      ),
    );
  }
  const target = byId("cardLinkTargetInput");
  target.replaceChildren(
    element("option", { text: "Choose a card", attrs: { value: "" } }),
    ...cards
      .filter(({ card }) => card.id !== draft.cardId)
      .slice(0, LINK_TARGET_LIMIT)
      .map(({ card, containerName }) =>
        element("option", { text: `${card.title} · ${containerName}`, attrs: { value: card.id } }),
      ),
  );
}

export function addLinkedCard() {
  if (!editor.draft) return;
  const problem = addDraftLink(editor.draft, byId("cardLinkTargetInput").value, byId("cardLinkTypeInput").value);
  if (problem) {
    tell(problem, { error: true });
    return;
  }
  renderLinkedCards();
}

/* ---------- links and attachments ---------- */

// The address an attachment is shown at: an outside address only when it is a safe web address
// or an embedded image. Private images wait for the private-storage feature to sign them.
export function displayAddress(attachment) {
  if (attachment.storagePath) return featureAction("attachmentStorage", "displayAddress")?.(attachment) || "";
  return safeExternalUrl(attachment.url, true);
}

function attachmentPreview(attachment, address) {
  if (isImageAttachment(attachment) && address && !attachment.legacyImageUnavailable) {
    const image = element("img", { attrs: { src: address, alt: "", loading: "lazy" } });
    const button = element(
      "button",
      {
        className: "attachment-preview",
        attrs: { type: "button", "aria-label": attachment.label ? `View ${attachment.label}` : "View image" },
        on: { click: () => featureAction("tileActions", "openImageViewer")?.(attachment) },
      },
      [image],
    );
    // A private image whose address ran out gets one new address before it counts as broken.
    const broken = () => button.classList.add("image-error");
    const refresh = featureAction("attachmentStorage", "refreshBrokenImage");
    image.addEventListener("error", () => (refresh ? refresh(image, attachment, broken) : broken()));
    return button;
  }
  let icon = "↗";
  if (attachment.legacyImageUnavailable) icon = "!";
  else if (isImageAttachment(attachment)) icon = "…";
  return element("span", { className: "attachment-icon", text: icon, attrs: { "aria-hidden": "true" } });
}

function attachmentLocation(attachment, address) {
  if (attachment.legacyImageUnavailable) {
    return "Unavailable legacy image · original data was not stored in revision history";
  }
  if (attachment.storagePath) return address ? "Private Tambry storage" : "Loading private image...";
  return address;
}

export function renderAttachments() {
  const draft = editor.draft;
  if (!draft) return;
  const cover = draftCover(draft.attachments, draft.coverAttachmentId);
  const list = byId("cardAttachmentList");
  if (!draft.attachments.length) {
    list.replaceChildren(element("li", { className: "empty-note", text: "No links or attachments yet." }));
    return;
  }
  list.replaceChildren(
    ...draft.attachments.map((attachment) => {
      const address = displayAddress(attachment);
      const label = attachment.label || "Attachment";
      const link = address
        ? element("a", {
            className: "attachment-label",
            userText: label,
            attrs: { href: address, target: "_blank", rel: "noopener noreferrer" },
          })
        : element("span", { className: "attachment-label", userText: label });
      const isCover = cover === attachment;
      const coverButton =
        isImageAttachment(attachment) && !attachment.legacyImageUnavailable
          ? element("button", {
              className: `button small${isCover ? " current" : ""}`,
              text: isCover ? "✓ Card cover" : "Use as cover",
              attrs: { type: "button", "aria-pressed": String(isCover) },
              on: {
                click: () => {
                  draft.coverAttachmentId = isCover ? false : attachment.id;
                  renderAttachments();
                },
              },
            })
          : null;
      return element("li", { className: "attachment-row" }, [
        attachmentPreview(attachment, address),
        element("div", { className: "attachment-text" }, [
          link,
          element("span", { className: "attachment-location", text: attachmentLocation(attachment, address) }),
        ]),
        coverButton,
        element("button", {
          className: "icon-button small",
          text: "×",
          attrs: { type: "button", "aria-label": "Remove attachment" },
          on: {
            click: () => {
              removeDraftAttachment(draft, attachment.id);
              renderAttachments();
            },
          },
        }),
      ]);
    }),
  );
}

export function addLinkAttachment() {
  const draft = editor.draft;
  if (!draft) return;
  const nameInput = byId("cardAttachmentLabelInput");
  const urlInput = byId("cardAttachmentUrlInput");
  const address = normalizeModUrl(urlInput.value);
  if (!address) {
    setFieldError(urlInput, INVALID_SOURCE_MESSAGE);
    urlInput.focus();
    return;
  }
  setFieldError(urlInput, "");
  draft.attachments.push({ id: id("attachment"), label: nameInput.value.trim() || "Attachment", url: address });
  nameInput.value = "";
  urlInput.value = "";
  renderAttachments();
}

// Adds an image attachment to the draft and makes it the cover.
export function addCoverAttachment(label, address, storagePath = "", attachmentId = id("attachment")) {
  const draft = editor.draft;
  if (!draft) return;
  const attachment = { id: attachmentId, label: label || "Cover image", url: address || "", isImage: true };
  if (storagePath) attachment.storagePath = storagePath;
  draft.attachments.push(attachment);
  draft.coverAttachmentId = attachmentId;
  renderAttachments();
  tell("Cover image added. Save changes to keep it.");
}

/* ---------- activity ---------- */

export function renderActivity() {
  const draft = editor.draft;
  if (!draft) return;
  const list = byId("cardActivityList");
  if (!draft.activity.length) {
    list.replaceChildren(
      element("li", { className: "empty-note", text: "Activity starts when this card is next saved." }),
    );
    return;
  }
  list.replaceChildren(
    ...[...draft.activity]
      .reverse()
      .map((entry) =>
        element("li", { className: "activity-entry" }, [
          element("span", { className: "activity-text", userText: entry.text }),
          element("time", { className: "activity-time", text: formatDateTime(entry.createdAt) }),
        ]),
      ),
  );
}
