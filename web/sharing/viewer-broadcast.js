// The owner's word to the viewers of one share ("revoked"): a broadcast on the share's channel,
// acknowledged by the service. It only prompts the viewers to ask again; they trust the answer
// of get_shared_board, not the broadcast. The channel is always removed afterwards.
import { cloud } from "../cloud/cloud-state.js";
import { sharedViewerChannelName } from "./share-tokens.js";

export const BROADCAST_SUBSCRIBE_LIMIT_MS = 2500;
const FAILED_STATES = new Set(["CHANNEL_ERROR", "TIMED_OUT", "CLOSED"]);

function subscribed(channel) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), BROADCAST_SUBSCRIBE_LIMIT_MS);
    channel.subscribe((status) => {
      if (status !== "SUBSCRIBED" && !FAILED_STATES.has(status)) return;
      clearTimeout(timer);
      resolve(status === "SUBSCRIBED");
    });
  });
}

// → true only when the service acknowledged the broadcast.
export async function broadcastSharedViewerEvent(tokenHash, event, client = cloud.client) {
  if (!client || !tokenHash) return false;
  let channel = null;
  try {
    channel = client.channel(sharedViewerChannelName(tokenHash), { config: { broadcast: { ack: true } } });
    if (!(await subscribed(channel))) return false;
    const answer = await channel.send({ type: "broadcast", event, payload: { at: new Date().toISOString() } });
    return answer === "ok";
  } catch {
    return false;
  } finally {
    if (channel) {
      try {
        await client.removeChannel(channel);
      } catch {
        // A channel that cannot be removed is closed with the socket; nothing waits on it.
      }
    }
  }
}
