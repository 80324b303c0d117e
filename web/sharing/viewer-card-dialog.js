// The shared card dialog: details, attachments, viewer comments and, in comment mode, the form
// that posts a comment. It is made on opening and removed from the page on closing.
import { formatDateTime } from "../model/format.js";
import { element, openModal } from "../ui/dom.js";
import { accessText } from "./viewer-board.js";
import { sharedCardDetails, viewerText } from "./viewer-model.js";

export const COMMENT_NAME_LIMIT = 80;
export const COMMENT_BODY_LIMIT = 2000;
const STATUS_TEXT_LIMIT = 300;

function section(title, children) {
  return element("section", { className: "shared-card-section" }, [element("h3", { text: title }), ...children]);
}

function detailsSection(card) {
  const blocks = sharedCardDetails(card);
  return section(
    "Details",
    blocks.length
      ? blocks.map((text) => element("p", { className: "shared-detail", userText: text }))
      : [element("p", { className: "hint", text: "No additional details." })],
  );
}

function attachmentsSection(card) {
  if (!card.attachments.length) return null;
  return section(
    "Attachments",
    card.attachments.map((attachment) =>
      element(
        "a",
        {
          className: "shared-attachment",
          attrs: { href: attachment.url, target: "_blank", rel: "noopener noreferrer", referrerpolicy: "no-referrer" },
        },
        [
          element("span", { className: "shared-attachment-label", userText: attachment.label }),
          element("span", { className: "hint", text: "Open attachment" }),
        ],
      ),
    ),
  );
}

function commentsSection(comments) {
  return section(
    "Viewer comments",
    comments.length
      ? [
          element(
            "ol",
            { className: "shared-comments" },
            comments.map((comment) =>
              element("li", { className: "shared-comment" }, [
                element("strong", { className: "shared-comment-author", userText: comment.authorName }),
                element("p", { className: "shared-comment-body", userText: comment.body }),
                comment.createdAt
                  ? element("time", {
                      className: "hint",
                      text: formatDateTime(comment.createdAt),
                      attrs: { datetime: comment.createdAt },
                    })
                  : null,
              ]),
            ),
          ),
        ]
      : [element("p", { className: "hint", text: "No viewer comments yet." })],
  );
}

// post({ authorName, body }) → { ok } or { ok: false, message }; on success the caller reopens
// the card, so the form only reports refusals.
function commentForm(card, post) {
  const name = element("input", {
    attrs: { name: "authorName", maxlength: COMMENT_NAME_LIMIT, required: true, autocomplete: "name", dir: "auto" },
  });
  const body = element("textarea", {
    attrs: { name: "body", maxlength: COMMENT_BODY_LIMIT, required: true, rows: 4, dir: "auto" },
  });
  const button = element("button", { className: "button primary", text: "Post comment", attrs: { type: "submit" } });
  const status = element("p", { className: "form-message shared-comment-status", attrs: { role: "status" } });
  const form = element("form", { className: "shared-comment-form" }, [
    element("label", { className: "field" }, [element("span", { text: "Your name" }), name]),
    element("label", { className: "field" }, [element("span", { text: "Leave a comment" }), body]),
    element("div", { className: "modal-actions" }, [button]),
    status,
  ]);
  form.addEventListener("submit", async (event) => {
    event.preventDefault();
    if (button.disabled) return;
    button.disabled = true;
    status.textContent = "";
    status.classList.remove("error");
    const result = await post({ cardId: card.id, authorName: name.value.trim(), body: body.value.trim() });
    button.disabled = false;
    if (result.ok) return;
    status.textContent = viewerText(result.message, STATUS_TEXT_LIMIT) || "Comment could not be posted.";
    status.classList.add("error");
  });
  return form;
}

// Opens the dialog of `card`; `comments` are the card's viewer comments in the order received.
// returnTo: the control that takes the focus back when the dialog closes.
export function showSharedCardDialog({ card, comments, mode, post, returnTo }) {
  const titleId = `sharedCardTitle-${Math.random().toString(36).slice(2)}`;
  const close = element("button", {
    className: "icon-button",
    text: "×",
    attrs: { type: "button", "aria-label": "Close" },
  });
  const dialog = element(
    "dialog",
    { className: "modal wide shared-card-dialog", attrs: { "aria-labelledby": titleId } },
    [
      element("div", { className: "modal-form" }, [
        element("header", { className: "modal-header" }, [
          element("div", {}, [
            element("h2", { userText: card.title, attrs: { id: titleId } }),
            element("p", {
              className: "hint shared-card-location",
              text: `Shared Tambry card · ${mode === "comment" ? "Comments allowed" : "Read only"}`,
            }),
          ]),
          close,
        ]),
        element("div", { className: "shared-card-layout" }, [
          element("div", { className: "shared-card-main" }, [
            detailsSection(card),
            attachmentsSection(card),
            commentsSection(comments),
            mode === "comment" ? commentForm(card, post) : null,
          ]),
          element("aside", { className: "shared-card-side" }, [
            element("h3", { text: "Access" }),
            element("p", { text: accessText(mode) }),
            element("p", { className: "hint", text: "This shared view cannot edit or move cards." }),
          ]),
        ]),
      ]),
    ],
  );
  close.addEventListener("click", () => dialog.close());
  dialog.addEventListener("click", (event) => {
    if (event.target === dialog) dialog.close();
  });
  dialog.addEventListener("close", () => dialog.remove());
  document.body.append(dialog);
  openModal(dialog, { returnTo });
  return dialog;
}
