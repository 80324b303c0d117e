// The channel through which the pages (tabs) of this browser that share the local stores tell
// each other about writes and device resets. Opened on first use, so importing it touches
// nothing; without BroadcastChannel every page is alone and the stores' own checks still hold.
const CHANNEL_NAME = "tambry-live-state";

export const TAB_ID = globalThis.crypto?.randomUUID?.() ?? String(Math.random()).slice(2);

let channel = null;
const listeners = new Set();

function openChannel() {
  if (channel || typeof BroadcastChannel !== "function") return channel;
  try {
    channel = new BroadcastChannel(CHANNEL_NAME);
    channel.onmessage = (event) => {
      const message = event.data;
      if (!message || message.from === TAB_ID) return;
      for (const listener of listeners) listener(message);
    };
  } catch {
    channel = null;
  }
  return channel;
}

// message: { type: "saved", store, version, data (the key-value copy) } | { type: "reset" } |
// { type: "reset-done" }
export function postToTabs(message) {
  try {
    openChannel()?.postMessage({ ...message, from: TAB_ID });
  } catch {
    // The other pages find out from the stores' own checks.
  }
}

export function onTabMessage(listener) {
  listeners.add(listener);
  openChannel();
  return () => listeners.delete(listener);
}
