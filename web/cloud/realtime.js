// The live channel "tambry-live-{userId}": change notices of the signed-in user's workspace
// row and revision rows, and inserts on the tables the features name. What a notice leads to
// is handed in by the sync.
import { realtimeInsertHandlers } from "./cloud-hooks.js";
import { cloud, hasCloudUser } from "./cloud-state.js";

function subscription(table, event, userId) {
  return { event, schema: "public", table, filter: `user_id=eq.${userId}` };
}

// handlers: { workspaceChanged(payload), revisionsChanged(boardId) }.
export function startRealtimeSync(handlers) {
  if (!hasCloudUser() || cloud.realtimeChannel) return;
  const userId = cloud.user.id;
  // The filter asks the service for this user's rows only; a notice naming another user is
  // still dropped here, so a faulty service cannot make this page reload someone else's copy.
  const ownRow = (payload) => (payload?.new?.user_id ?? payload?.old?.user_id ?? userId) === userId;
  const channel = cloud.client
    .channel(`tambry-live-${userId}`)
    .on("postgres_changes", subscription("board_states", "*", userId), (payload) => {
      if (ownRow(payload)) handlers.workspaceChanged(payload);
    })
    .on("postgres_changes", subscription("board_revisions", "*", userId), (payload) => {
      const boardId = payload?.new?.board_id || payload?.old?.board_id;
      if (boardId && ownRow(payload)) handlers.revisionsChanged(boardId);
    });
  // Tables the features follow: only inserts of this user's rows reach them.
  for (const { table, onInsert } of realtimeInsertHandlers())
    channel.on("postgres_changes", subscription(table, "INSERT", userId), (payload) => {
      if (payload?.new && ownRow(payload)) onInsert(payload.new);
    });
  cloud.realtimeChannel = channel.subscribe();
}

export function stopRealtimeSync() {
  clearTimeout(cloud.realtimeRefreshTimer);
  cloud.realtimeRefreshTimer = null;
  const channel = cloud.realtimeChannel;
  cloud.realtimeChannel = null;
  if (channel) cloud.client?.removeChannel(channel);
}
