// The signed-in owner's rows of `discord_conversation_messages`, the Discord messages the intake
// service relays for linked cards. Every call answers { error } on a failure, else its data.
import { cloud, hasCloudUser } from "../cloud/cloud-state.js";

const MESSAGES = "discord_conversation_messages";
const CARD_COLUMNS =
  "id,card_id,visibility,direction,author_name,body,attachments,discord_created_at,created_at,read_at";
const INBOX_COLUMNS = "id,card_id,visibility,author_name,body,attachments,discord_created_at,created_at,read_at";
const UNIFIED_COLUMNS = "id,card_id,visibility,author_name,body,discord_created_at,created_at,read_at";

async function attempt(run) {
  if (!hasCloudUser()) return { error: "Sign in to Tambry first." };
  try {
    const answer = await run(cloud.client.from(MESSAGES), cloud.user.id);
    if (answer.error) return { error: answer.error.message || String(answer.error) };
    return { data: answer.data, count: answer.count };
  } catch (error) {
    return { error: error?.message || String(error) };
  }
}

const rowsOf = (answer) => (answer.error ? answer : { rows: Array.isArray(answer.data) ? answer.data : [] });

// → { rows } of one card, newest first.
export async function readCardMessages(boardId, cardId) {
  return rowsOf(
    await attempt((table, userId) =>
      table
        .select(CARD_COLUMNS)
        .eq("user_id", userId)
        .eq("board_id", boardId)
        .eq("card_id", cardId)
        .order("created_at", { ascending: false })
        .limit(200),
    ),
  );
}

// → { rows } of the board's inbound messages, newest first; `unified` reads the Tambry Inbox's columns.
export async function readInboundMessages(boardId, { limit = 200, unified = false } = {}) {
  return rowsOf(
    await attempt((table, userId) =>
      table
        .select(unified ? UNIFIED_COLUMNS : INBOX_COLUMNS)
        .eq("user_id", userId)
        .eq("board_id", boardId)
        .eq("direction", "inbound")
        .order("created_at", { ascending: false })
        .limit(limit),
    ),
  );
}

// → { count } of the board's unread inbound messages.
export async function countUnreadMessages(boardId) {
  const answer = await attempt((table, userId) =>
    table
      .select("id", { count: "exact", head: true })
      .eq("user_id", userId)
      .eq("board_id", boardId)
      .eq("direction", "inbound")
      .is("read_at", null),
  );
  return answer.error ? answer : { count: Number(answer.count) || 0 };
}

// Marks one card's unread inbound messages read at `readAt`. → {} or { error }.
export async function markCardMessagesRead(boardId, cardId, readAt) {
  const answer = await attempt((table, userId) =>
    table
      .update({ read_at: readAt })
      .eq("user_id", userId)
      .eq("board_id", boardId)
      .eq("card_id", cardId)
      .eq("direction", "inbound")
      .is("read_at", null),
  );
  return answer.error ? answer : {};
}

// Marks the listed messages read at `readAt`. → {} or { error }.
export async function markMessagesRead(ids, readAt) {
  if (!ids.length) return {};
  const answer = await attempt((table, userId) =>
    table.update({ read_at: readAt }).eq("user_id", userId).in("id", ids).is("read_at", null),
  );
  return answer.error ? answer : {};
}
