// The "Private Discord" and "Public Discord" groups of the card's comment section, and their
// replies: sent at once through the intake service, a public one only after the user agreed.
import { tell } from "../app/commit.js";
import { formatDateTime } from "../model/format.js";
import { activeBoard } from "../model/lookups.js";
import { element } from "../ui/dom.js";
import { requestConfirmation } from "../ui/messages.js";
import { attachmentView, messageAttachments, messageAuthor, messageMeta, messageTime } from "./conversation-texts.js";
import { hasPrivateDiscordRoute, hasPublicDiscordRoute } from "./discord-routes.js";
import {
  addSentMessage,
  loadDiscordConversationMessages,
  ownerDiscord,
  privateAttachmentAddress,
} from "./discord-conversations.js";
import { tambryWorkerRequest } from "./worker-client.js";

function attachmentElement(item) {
  const view = attachmentView(item, privateAttachmentAddress);
  if (!view.href) return element("span", { className: "comment-attachment hint", userText: view.label });
  return element("a", {
    className: "comment-attachment",
    userText: view.label,
    attrs: { href: view.href, target: "_blank", rel: "noopener noreferrer", referrerpolicy: "no-referrer" },
  });
}

function messageEntry(row) {
  const attachments = messageAttachments(row);
  return element("li", { className: "comment-entry", dataset: { messageId: String(row.id ?? "") } }, [
    element("strong", { className: "comment-author", userText: messageAuthor(row) }),
    element("span", { className: "comment-meta hint", text: messageMeta(row) }),
    typeof row.body === "string" && row.body ? element("p", { className: "comment-body", userText: row.body }) : null,
    attachments.length
      ? element("div", { className: "comment-attachments" }, attachments.map(attachmentElement))
      : null,
    element("time", { className: "comment-time hint", text: formatDateTime(messageTime(row)) }),
  ]);
}

const messagesOf = (card, visibility) =>
  ownerDiscord.cardId === card.id
    ? ownerDiscord.rows.filter((row) => (row.visibility === "private") === (visibility === "private"))
    : [];

async function sendReply(card, visibility, text) {
  if (visibility === "public") {
    const confirmed = await requestConfirmation({
      title: "Post this reply publicly?",
      warning: "Everyone who can view the Discord forum will be able to read it.",
      note: "Choose Private ticket instead for reporter-only information.",
      confirmLabel: "Post publicly",
      danger: false,
    });
    if (!confirmed) return { cancelled: true };
  }
  try {
    const answer = await tambryWorkerRequest("/api/conversation-reply", {
      method: "POST",
      body: { boardId: activeBoard()?.id, cardId: card.id, visibility, text },
    });
    addSentMessage(card.id, answer?.message);
    tell(visibility === "private" ? "Reply sent to the private ticket" : "Reply posted publicly");
    return {};
  } catch (error) {
    return { error: error?.message || "The reply could not be sent." };
  }
}

export const discordCommentGroups = [
  {
    id: "private",
    title: "Private Discord",
    hint: "Reporter ticket conversation",
    load: loadDiscordConversationMessages,
    shown: (card) => hasPrivateDiscordRoute(card) || messagesOf(card, "private").length > 0,
    entries: (card) => messagesOf(card, "private").map(messageEntry),
    reply: {
      value: "private",
      caption: "Reply to private ticket",
      hint: "Sends immediately to the reporter’s private Discord ticket.",
      available: hasPrivateDiscordRoute,
      send: (card, text) => sendReply(card, "private", text),
    },
  },
  {
    id: "public",
    title: "Public Discord",
    hint: "Forum conversation",
    shown: (card) => hasPublicDiscordRoute(card) || messagesOf(card, "public").length > 0,
    entries: (card) => messagesOf(card, "public").map(messageEntry),
    reply: {
      value: "public",
      caption: "Reply to public forum",
      hint: "PUBLIC: Sends immediately to the visible Discord forum post.",
      available: hasPublicDiscordRoute,
      send: (card, text) => sendReply(card, "public", text),
    },
  },
];
