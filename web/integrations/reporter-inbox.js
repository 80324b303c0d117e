// The Reporter Inbox (new Discord replies on the board's linked reports) and the Tambry Inbox
// (those, the shared viewers' comments and work falling due within a week), in one dialog. Both
// mark the unread messages they list as read; a row opens its card.
import { isSignedIn } from "../cloud/cloud-state.js";
import { formatDateTime } from "../model/format.js";
import { activeBoard } from "../model/lookups.js";
import { showAuthDialog } from "../ui/auth-dialog.js";
import { byId, closeModal, element, openModal } from "../ui/dom.js";
import { closeOnBackdropClick, dialogHeader } from "../ui/feature-dialogs.js";
import { openCard } from "../ui/open-card.js";
import { readBoardSharedComments } from "../sharing/share-rows.js";
import { markMessagesRead, readInboundMessages } from "./conversation-rows.js";
import { onInboundRow, refreshReporterInboxCount } from "./discord-conversations.js";
import { byTimeDescending, cardsById, dueItems, messageItems, viewerItems } from "./inbox-items.js";

const INBOXES = {
  reporter: {
    title: "Reporter Inbox",
    intro: "New replies from linked private tickets and public forum posts.",
    loading: "Loading replies…",
    empty: "No reporter replies yet.",
    load: loadReporterItems,
  },
  unified: {
    title: "Tambry Inbox",
    intro: "Reporter replies, shared comments and work that is becoming due.",
    loading: "Loading your inbox…",
    empty: "Your inbox is clear.",
    load: loadUnifiedItems,
  },
};

let dialog = null;
// The inbox shown: its kind and a number that tells a late answer from the current one.
const showing = { kind: "", opening: 0 };

function close() {
  if (dialog) closeModal(dialog);
}

function setMessage(text) {
  const line = byId("reporterInboxMessage");
  line.textContent = text;
  line.hidden = !text;
}

function buildDialog() {
  dialog = byId("reporterInboxDialog");
  dialog.setAttribute("aria-labelledby", "reporterInboxTitle");
  dialog.setAttribute("aria-describedby", "reporterInboxIntro");
  const header = dialogHeader({
    titleId: "reporterInboxTitle",
    title: "",
    introId: "reporterInboxIntro",
    intro: " ",
    closeId: "closeReporterInboxButton",
    onClose: close,
  });
  header.querySelector("#closeReporterInboxButton").setAttribute("aria-label", "Close Reporter Inbox");
  dialog.replaceChildren(
    element("div", { className: "modal-form" }, [
      header,
      element("p", { className: "form-message", attrs: { id: "reporterInboxMessage", role: "status" } }),
      element("ul", { className: "inbox-list", attrs: { id: "reporterInboxList" } }),
      element("div", { className: "modal-actions" }, [
        element("button", { className: "button", text: "Done", attrs: { type: "button" }, on: { click: close } }),
      ]),
    ]),
  );
  closeOnBackdropClick(dialog, close);
  onInboundRow(() => {
    if (dialog.open && showing.kind) show(showing.kind, { reopen: true });
  });
}

async function loadReporterItems(board) {
  const answer = await readInboundMessages(board.id);
  if (answer.error) return answer;
  return { items: messageItems(answer.rows, cardsById(board)) };
}

async function loadUnifiedItems(board) {
  const [messages, comments] = await Promise.all([
    readInboundMessages(board.id, { limit: 100, unified: true }),
    readBoardSharedComments(board.id, 100),
  ]);
  const failed = messages.error || comments.error;
  if (failed) return { error: failed || "Inbox could not be loaded." };
  const cards = cardsById(board);
  return {
    items: byTimeDescending([
      // Here each message is named by its conversation, not only by its visibility.
      ...messageItems(messages.rows, cards).map(({ tag: _tag, ...item }) => item),
      ...viewerItems(comments.rows, cards),
      ...dueItems(board),
    ]),
  };
}

function itemRow(item) {
  const time = item.kind === "due" ? item.time : formatDateTime(item.time);
  const button = element(
    "button",
    {
      className: `inbox-item${item.unread ? " unread" : ""}`,
      attrs: { type: "button" },
      on: {
        click: () => {
          close();
          openCard(item.cardId);
        },
      },
    },
    [
      element("span", { className: "inbox-item-title", userText: item.title }),
      element("span", { className: "badge", text: item.tag || item.kind }),
      element("span", { className: "inbox-item-text", userText: item.text }),
      element("span", { className: "inbox-item-time hint", text: time }),
    ],
  );
  if (item.unread) button.setAttribute("aria-label", `Unread: ${item.title}`);
  return element("li", {}, [button]);
}

async function show(kind, { reopen = false } = {}) {
  const board = activeBoard();
  if (!isSignedIn() || !board) {
    showAuthDialog();
    return;
  }
  if (!dialog) buildDialog();
  const inbox = INBOXES[kind];
  const opening = ++showing.opening;
  showing.kind = kind;
  byId("reporterInboxTitle").textContent = inbox.title;
  byId("reporterInboxIntro").textContent = inbox.intro;
  setMessage("");
  const list = byId("reporterInboxList");
  if (!reopen) {
    list.replaceChildren(element("li", { className: "hint", text: inbox.loading }));
    openModal(dialog);
  }
  const answer = await inbox.load(board);
  if (opening !== showing.opening || !dialog.open) return;
  if (answer.error) {
    setMessage(answer.error);
    list.replaceChildren();
    return;
  }
  list.replaceChildren(
    ...(answer.items.length ? answer.items.map(itemRow) : [element("li", { className: "hint", text: inbox.empty })]),
  );
  const unread = answer.items.filter((item) => item.unread && item.messageId).map((item) => item.messageId);
  if (!unread.length) return;
  const marked = await markMessagesRead(unread, new Date().toISOString());
  if (!marked.error) refreshReporterInboxCount();
}

export const openReporterInbox = () => show("reporter");
export const openUnifiedInbox = () => show("unified");
