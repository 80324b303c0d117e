import assert from "node:assert/strict";
import { mock, test } from "node:test";
import { broadcastSharedViewerEvent } from "./viewer-broadcast.js";

// A client whose channel answers the subscription with `status` (none: never answers) and the
// send with `ack` (a function may throw).
function fakeClient({ status, ack = "ok" }) {
  const log = { channels: [], removed: [], sent: [] };
  const client = {
    channel(name, options) {
      const channel = {
        name,
        options,
        subscribe(callback) {
          if (status) queueMicrotask(() => callback(status));
          return channel;
        },
        async send(message) {
          log.sent.push(message);
          return typeof ack === "function" ? ack() : ack;
        },
      };
      log.channels.push(channel);
      return channel;
    },
    async removeChannel(channel) {
      log.removed.push(channel.name);
    },
  };
  return { client, log };
}

test("a broadcast is true only when acknowledged, and its channel is always removed", async () => {
  const cases = [
    [{ status: "SUBSCRIBED", ack: "ok" }, true, 1],
    [{ status: "SUBSCRIBED", ack: "timed out" }, false, 1],
    [{ status: "SUBSCRIBED", ack: () => Promise.reject(new Error("socket closed")) }, false, 1],
    [{ status: "CHANNEL_ERROR" }, false, 0],
    [{ status: "TIMED_OUT" }, false, 0],
    [{ status: "CLOSED" }, false, 0],
  ];
  for (const [behaviour, expected, sends] of cases) {
    const { client, log } = fakeClient(behaviour);
    assert.equal(await broadcastSharedViewerEvent("ab".repeat(32), "revoked", client), expected, behaviour.status);
    assert.deepEqual(log.removed, [`tambry-share-${"ab".repeat(32)}`]);
    assert.equal(log.sent.length, sends);
    assert.deepEqual(log.channels[0].options, { config: { broadcast: { ack: true } } });
  }
});

test("the broadcast names the event and when it was sent", async () => {
  const { client, log } = fakeClient({ status: "SUBSCRIBED" });
  await broadcastSharedViewerEvent("f".repeat(64), "revoked", client);
  assert.equal(log.sent[0].type, "broadcast");
  assert.equal(log.sent[0].event, "revoked");
  assert.ok(!Number.isNaN(Date.parse(log.sent[0].payload.at)));
});

test("a subscription without an answer is given up after 2.5 s", async () => {
  mock.timers.enable({ apis: ["setTimeout"] });
  try {
    const { client, log } = fakeClient({});
    const sending = broadcastSharedViewerEvent("c".repeat(64), "revoked", client);
    mock.timers.tick(2499);
    await Promise.resolve();
    assert.equal(log.removed.length, 0);
    mock.timers.tick(1);
    assert.equal(await sending, false);
    assert.equal(log.removed.length, 1);
  } finally {
    mock.timers.reset();
  }
});

test("without a client or a hash nothing is opened", async () => {
  const { client, log } = fakeClient({ status: "SUBSCRIBED" });
  assert.equal(await broadcastSharedViewerEvent("", "revoked", client), false);
  assert.equal(await broadcastSharedViewerEvent("a".repeat(64), "revoked", null), false);
  assert.equal(log.channels.length, 0);
});
