// The signed-in owner's card archive in the cloud (table `board_card_archive`, one row per owner,
// board and card): archived triage stages and recently deleted cards, read a page at a time with
// an exact count and written or removed by key. Every call answers with a result record; a
// failure is also noted in the diagnostics log.
import { recordDiagnostic } from "../storage/diagnostics.js";
import { cloud, hasCloudUser } from "./cloud-state.js";

const TABLE = "board_card_archive";
const AREA = "Card archive";
const SIGNED_OUT = "Sign in to use the card archive.";

function failed(action, error) {
  const message = error?.message || String(error || "The card archive did not answer.");
  recordDiagnostic(AREA, "error", `${action}: ${message}`);
  return { error: message };
}

async function attempt(action, run) {
  if (!hasCloudUser()) return { error: SIGNED_OUT };
  try {
    const answer = await run(cloud.user.id);
    return answer.error ? failed(action, answer.error) : answer;
  } catch (error) {
    return failed(action, error);
  }
}

// rows: [{ board_id, card_id, stage_id, data, archived_at }]; the owner is the signed-in user.
// An existing row of the same board and card is replaced.
export async function writeArchiveRows(rows) {
  const answer = await attempt("Archiving cards", (userId) =>
    cloud.client.from(TABLE).upsert(
      rows.map((row) => ({ ...row, user_id: userId })),
      { onConflict: "user_id,board_id,card_id" },
    ),
  );
  return answer.error ? answer : {};
}

// One page of a board's rows, newest first (rows archived together keep one order by card id, so
// pages neither repeat nor skip a row), with the exact number of rows the board has.
// → { rows, total } or { error }.
export async function readArchivePage(boardId, offset, limit) {
  const answer = await attempt("Reading the card archive", (userId) =>
    cloud.client
      .from(TABLE)
      .select("card_id,stage_id,data,archived_at", { count: "exact" })
      .eq("user_id", userId)
      .eq("board_id", boardId)
      .order("archived_at", { ascending: false })
      .order("card_id", { ascending: true })
      .range(offset, offset + limit - 1),
  );
  if (answer.error) return answer;
  const rows = Array.isArray(answer.data) ? answer.data : [];
  return { rows, total: Number.isSafeInteger(answer.count) ? answer.count : offset + rows.length };
}

export async function deleteArchiveRows(boardId, cardIds) {
  const answer = await attempt("Removing archived cards", (userId) =>
    cloud.client.from(TABLE).delete().eq("user_id", userId).eq("board_id", boardId).in("card_id", cardIds),
  );
  return answer.error ? answer : {};
}

export async function deleteBoardArchiveRows(boardId) {
  const answer = await attempt("Removing a board's archive", (userId) =>
    cloud.client.from(TABLE).delete().eq("user_id", userId).eq("board_id", boardId),
  );
  return answer.error ? answer : {};
}
