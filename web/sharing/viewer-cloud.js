// The viewer's only ways to the cloud: the two anonymous functions and the revocation channel.
// The client keeps no session: a viewer needs no account, and a board owner opening a link on
// the same device must not have the viewer page take part in (or refresh) the owner's session.
import { sharedViewerChannelName } from "./share-tokens.js";
import { sharedViewerModel } from "./viewer-model.js";

export function createViewerClient(config = globalThis.WORKBENCH_CLOUD_CONFIG, library = globalThis.supabase) {
  if (!config?.url || !config?.publishableKey || typeof library?.createClient !== "function") return null;
  try {
    return library.createClient(config.url, config.publishableKey, {
      auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    });
  } catch {
    return null;
  }
}

// The share behind the token as a clean viewer model; throws the cloud's error.
export async function fetchSharedBoard(client, token) {
  const { data, error } = await client.rpc("get_shared_board", { p_token: token });
  if (error) throw new Error(error.message || "The shared board could not be read.");
  return sharedViewerModel(data);
}

// { ok: true } or { ok: false, message } with the text the viewer is shown.
export async function postSharedComment(client, { token, cardId, authorName, body }) {
  try {
    const { data, error } = await client.rpc("submit_shared_comment", {
      p_token: token,
      p_card_id: cardId,
      p_author_name: authorName,
      p_body: body,
    });
    if (error) return { ok: false, message: error.message || "Comment could not be posted." };
    if (data?.ok === true) return { ok: true };
    const refusal = typeof data?.error === "string" && data.error.trim() ? data.error.trim() : "";
    return { ok: false, message: refusal || "Comment could not be posted." };
  } catch (error) {
    return { ok: false, message: error?.message || "Comment could not be posted." };
  }
}

// Calls `onRevoked` for each "revoked" broadcast on the share's channel; returns the channel.
export function listenForRevocation(client, tokenHash, onRevoked) {
  return client
    .channel(sharedViewerChannelName(tokenHash))
    .on("broadcast", { event: "revoked" }, () => onRevoked())
    .subscribe();
}
