// The signed-in owner's rows of `board_shares` (one per owner and share id) and the viewer
// comments of `board_share_comments`. Every call answers with a result record: { error } on a
// failure (the message as the service gave it), else the data asked for. The caller decides how
// a failure is told.
import { cloud, hasCloudUser } from "../cloud/cloud-state.js";

const SHARES = "board_shares";
const COMMENTS = "board_share_comments";
const SIGNED_OUT = "Sign in to share boards.";
export const SHARED_COMMENT_LIMIT = 200;

async function attempt(run) {
  if (!hasCloudUser()) return { error: SIGNED_OUT };
  try {
    const answer = await run(cloud.client, cloud.user.id);
    if (answer.error) return { error: answer.error.message || String(answer.error) };
    return { data: answer.data };
  } catch (error) {
    return { error: error?.message || String(error) };
  }
}

// → { row: { mode, enabled } | null } or { error }.
export async function readShareRow(shareId) {
  const answer = await attempt((client, userId) =>
    client.from(SHARES).select("mode,enabled").eq("user_id", userId).eq("board_id", shareId).limit(1),
  );
  if (answer.error) return answer;
  return { row: Array.isArray(answer.data) && answer.data.length ? answer.data[0] : null };
}

// An enabled share with a new snapshot; an existing row of the same id is replaced.
// share: { shareId, boardName, mode, tokenHash, snapshot }.
export async function upsertShareRow(share) {
  const answer = await attempt((client, userId) =>
    client.from(SHARES).upsert(
      {
        user_id: userId,
        board_id: share.shareId,
        board_name: share.boardName,
        mode: share.mode,
        token_hash: share.tokenHash,
        snapshot: share.snapshot,
        enabled: true,
        updated_at: new Date().toISOString(),
      },
      { onConflict: "user_id,board_id" },
    ),
  );
  return answer.error ? answer : {};
}

// Turns the share off. → { tokenHash } (the hash the row held, "" when no row matched) or { error }.
export async function disableShareRow(shareId) {
  const answer = await attempt((client, userId) =>
    client
      .from(SHARES)
      .update({ enabled: false, updated_at: new Date().toISOString() })
      .eq("user_id", userId)
      .eq("board_id", shareId)
      .select("token_hash"),
  );
  if (answer.error) return answer;
  return { tokenHash: (Array.isArray(answer.data) && answer.data[0]?.token_hash) || "" };
}

// A new snapshot for an enabled share; mode and token hash stay as they are.
export async function refreshShareRow(shareId, boardName, snapshot) {
  const answer = await attempt((client, userId) =>
    client
      .from(SHARES)
      .update({ board_name: boardName, snapshot, updated_at: new Date().toISOString() })
      .eq("user_id", userId)
      .eq("board_id", shareId)
      .eq("enabled", true),
  );
  return answer.error ? answer : {};
}

// → { ids: [share id] } of the owner's enabled shares, or { error }.
export async function readEnabledShareIds() {
  const answer = await attempt((client, userId) =>
    client.from(SHARES).select("board_id").eq("user_id", userId).eq("enabled", true),
  );
  if (answer.error) return answer;
  return { ids: (Array.isArray(answer.data) ? answer.data : []).map((row) => row.board_id).filter(Boolean) };
}

// → { rows } newest first (at most 200), or { error }.
export async function readCardSharedComments(boardId, cardId) {
  const answer = await attempt((client, userId) =>
    client
      .from(COMMENTS)
      .select("id,card_id,author_name,body,created_at")
      .eq("user_id", userId)
      .eq("board_id", boardId)
      .eq("card_id", cardId)
      .order("created_at", { ascending: false })
      .limit(SHARED_COMMENT_LIMIT),
  );
  if (answer.error) return answer;
  return { rows: Array.isArray(answer.data) ? answer.data : [] };
}

export async function deleteSharedCommentRow(commentId) {
  const answer = await attempt((client, userId) =>
    client.from(COMMENTS).delete().eq("user_id", userId).eq("id", commentId),
  );
  return answer.error ? answer : {};
}

// → { rows } of every viewer comment on the board, newest first (the Tambry Inbox's).
export async function readBoardSharedComments(boardId, limit) {
  const answer = await attempt((client, userId) =>
    client
      .from(COMMENTS)
      .select("id,card_id,author_name,body,created_at")
      .eq("user_id", userId)
      .eq("board_id", boardId)
      .order("created_at", { ascending: false })
      .limit(limit),
  );
  if (answer.error) return answer;
  return { rows: Array.isArray(answer.data) ? answer.data : [] };
}
