// What a hostile client on loopback tries, one row per attack: what it sends and the answer the
// service must give. While each attack runs and after it, a normal client's read still succeeds
// and finds its row unchanged, so an attack that crashes, stalls or corrupts the service fails its
// row even when the attacker's own answer looks right.
import assert from "node:assert/strict";
import nodeHttp from "node:http";
import net from "node:net";
import { test } from "node:test";
import WebSocket from "ws";
import { newUser, rawFetch, stack, waitFor } from "./stack.mjs";

// The service's limits, as the test stack lowers them (make test-services), else its defaults.
const limits = {
  CLOUD_HEADER_TIMEOUT: 10,
  CLOUD_JOIN_TIMEOUT: 10,
  CLOUD_MAX_CONNECTIONS_PER_ADDRESS: 256,
  CLOUD_MAX_WEBSOCKETS_PER_ADDRESS: 128,
  CLOUD_SIGNIN_FREE_ATTEMPTS_PER_EMAIL: 5,
  CLOUD_SIGNIN_FREE_ATTEMPTS_PER_ADDRESS: 30,
  ...stack.limits,
};
const port = Number(new URL(stack.url).port);
const wsUrl = `${stack.url.replace("http", "ws")}/realtime/v1/websocket?apikey=${stack.publishableKey}&vsn=2.0.0`;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const victim = await newUser("victim");
await victim.supabase.from("board_states").upsert({ user_id: victim.user.id, data: { keep: true } });
const attacker = await newUser("attacker");
const asAttacker = { Authorization: `Bearer ${attacker.session.access_token}` };

async function normalRead() {
  const { data, error } = await victim.supabase
    .from("board_states")
    .select("data")
    .eq("user_id", victim.user.id)
    .single();
  assert.equal(error, null);
  assert.deepEqual(data, { data: { keep: true } });
}

const nested = (depth, inner = "1") => "[".repeat(depth) + inner + "]".repeat(depth);
const DEEP = nested(100000); // 200 KB of text

// An HTTP request as the attacker; the answer is its status and the body's code.
async function http(path, { method = "POST", body, headers = {} } = {}) {
  const res = await rawFetch(path, {
    method,
    body,
    headers: { ...asAttacker, "Content-Type": "application/json", ...headers },
  });
  const text = await res.text();
  let code;
  try {
    code = JSON.parse(text).code;
  } catch {
    code = undefined;
  }
  return { status: res.status, code };
}

// A raw realtime socket. frames() holds every decoded text frame received.
async function openSocket() {
  const ws = new WebSocket(wsUrl);
  const frames = [];
  let closed = false;
  ws.on("message", (data) => frames.push(JSON.parse(data.toString())));
  ws.on("close", () => (closed = true));
  await new Promise((resolve, reject) => {
    ws.once("open", resolve);
    ws.once("error", reject);
  });
  return { ws, frames, isClosed: () => closed };
}

const replyTo = (socket, ref) => socket.frames.find((f) => f[1] === ref && f[3] === "phx_reply");

// Sends the frames (strings or Buffers) and answers "closed" or the status and reason of the reply
// to the last frame's ref ("9").
async function socketAnswer(frames) {
  const socket = await openSocket();
  try {
    for (const frame of frames) socket.ws.send(frame);
    await waitFor(() => socket.isClosed() || replyTo(socket, "9"), 5000, "a reply or the socket's close");
    if (socket.isClosed()) return { socket: "closed" };
    const { status, response } = replyTo(socket, "9")[4];
    return { socket: status, reason: response.reason };
  } finally {
    socket.ws.close();
  }
}

const join = (topic, ref, config = {}) =>
  JSON.stringify([ref, ref, `realtime:${topic}`, "phx_join", { config, access_token: attacker.session.access_token }]);

// A broadcast as the client library sends it on protocol 2.0.0: a binary frame of kind 3.
function binaryBroadcast(joinRef, ref, topic, event, payloadText) {
  const parts = [joinRef, ref, `realtime:${topic}`, event, ""].map((s) => Buffer.from(s));
  return Buffer.concat([Buffer.from([3, ...parts.map((p) => p.length), 1]), ...parts, Buffer.from(payloadText)]);
}

// The victim listens on a private channel; the private-channel attacks try to reach it.
const privateTopic = `private-${victim.user.id}`;
const privateListener = await openSocket();
privateListener.ws.send(
  JSON.stringify([
    "1",
    "1",
    `realtime:${privateTopic}`,
    "phx_join",
    { config: { private: true }, access_token: victim.session.access_token },
  ]),
);
await waitFor(() => replyTo(privateListener, "1"), 5000, "the private join");
assert.equal(replyTo(privateListener, "1")[4].status, "ok");
const broadcastsHeard = () => privateListener.frames.filter((f) => f[3] === "broadcast").length;

// The answer to `send`, and whether the private listener heard a broadcast meanwhile.
async function heardBy(send) {
  const before = broadcastsHeard();
  const answer = await send();
  await new Promise((resolve) => setTimeout(resolve, 300));
  return { ...answer, heard: broadcastsHeard() > before };
}

const httpBroadcast = (headers, message) =>
  http("/realtime/v1/api/broadcast", {
    headers,
    body: JSON.stringify({ messages: [{ topic: privateTopic, event: "e", payload: { x: 1 }, ...message }] }),
  });
const anonymous = { Authorization: `Bearer ${stack.publishableKey}` };

// Attacks that load the service come from other loopback addresses than the normal client's
// 127.0.0.1, as they would from another machine: caps per address must stop them, not everyone.

// A request from `localAddress`; the answer is its status and the body's code.
function requestFrom(localAddress, method, path, body) {
  return new Promise((resolve, reject) => {
    const headers = { apikey: stack.publishableKey, "Content-Type": "application/json" };
    const req = nodeHttp.request(
      { host: "127.0.0.1", port, method, path, localAddress, agent: false, headers },
      (res) => {
        let text = "";
        res.on("data", (chunk) => (text += chunk));
        res.on("end", () => {
          let code;
          try {
            code = JSON.parse(text).code;
          } catch {
            code = undefined;
          }
          resolve({ status: res.statusCode, code });
        });
      },
    );
    req.on("error", reject);
    req.end(body);
  });
}

// `count` promises made by `start(resolve)` at once, awaited together.
const inParallel = (count, start) => Promise.all(Array.from({ length: count }, () => new Promise(start)));

// Whether `done()` holds within a deadline of the service (in seconds), give or take 3 s.
const within = (seconds, done) =>
  waitFor(done, seconds * 1000 + 3000, "the deadline").then(
    () => true,
    () => false,
  );

// `count` connections from `from` whose request header never ends: a byte every 250 ms. The
// answer: how many the service still holds after 500 ms, and whether it closed every one by the
// header deadline. A normal read runs while they are held.
async function trickledRequests(count, from) {
  const sockets = await inParallel(count, (resolve) => {
    const socket = net.connect({ host: "127.0.0.1", port, localAddress: from }, () => {
      socket.write("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
      resolve(socket);
    });
    socket.on("error", () => {});
  });
  const trickle = setInterval(() => sockets.forEach((s) => s.writable && s.write("X")), 250);
  try {
    await sleep(500);
    const held = sockets.filter((s) => !s.readableEnded && !s.destroyed).length;
    await normalRead();
    const allClosed = await within(limits.CLOUD_HEADER_TIMEOUT, () =>
      sockets.every((s) => s.readableEnded || s.destroyed),
    );
    return { held, allClosed };
  } finally {
    clearInterval(trickle);
    sockets.forEach((s) => s.destroy());
  }
}

// `count` realtime sockets from `from` that never join a channel. The answer: how many opened,
// how many were refused with 503, and whether the service closed every opened one by the join
// deadline. A normal client subscribes while they are open.
async function idleSockets(count, from) {
  const results = await inParallel(count, (resolve) => {
    const ws = new WebSocket(wsUrl, { localAddress: from });
    ws.on("open", () => resolve({ ws }));
    ws.on("unexpected-response", (_req, res) => {
      res.resume();
      resolve({ status: res.statusCode });
    });
    ws.on("error", () => resolve({}));
  });
  const opened = results.filter((r) => r.ws).map((r) => r.ws);
  try {
    const channel = victim.supabase.channel(`normal-${Date.now()}`);
    await new Promise((resolve, reject) =>
      channel.subscribe((status) =>
        status === "SUBSCRIBED" ? resolve() : status !== "CLOSED" && reject(new Error(status)),
      ),
    );
    await victim.supabase.removeChannel(channel);
    const allClosed = await within(limits.CLOUD_JOIN_TIMEOUT, () =>
      opened.every((ws) => ws.readyState === WebSocket.CLOSED),
    );
    return { opened: opened.length, refused: results.filter((r) => r.status === 503).length, allClosed };
  } finally {
    opened.forEach((ws) => ws.terminate());
  }
}

// Sign-ins with a wrong password from `from`, `concurrently` at a time; the answer counts them
// by outcome.
async function wrongSignIns(emails, from, concurrently) {
  const statuses = [];
  for (let i = 0; i < emails.length; i += concurrently) {
    const batch = emails.slice(i, i + concurrently);
    const answers = await Promise.all(
      batch.map((email) =>
        requestFrom(
          from,
          "POST",
          "/auth/v1/token?grant_type=password",
          JSON.stringify({ email, password: "wrong-guess" }),
        ),
      ),
    );
    statuses.push(...answers.map((a) => a.status));
  }
  return { invalid: statuses.filter((s) => s === 400).length, throttled: statuses.filter((s) => s === 429).length };
}
const target = await newUser("target");
const atLeast = (n) => (value) => value >= n;
const between = (low, high) => (value) => value >= low && value <= high;

const attacks = [
  // Values nested 100,000 levels deep, at every place JSON enters.
  [
    "REST insert body nested 100,000 deep",
    () => http("/rest/v1/board_revisions", { body: DEEP }),
    { status: 400, code: "PGRST102" },
  ],
  [
    "REST insert with a deep value in a column",
    () =>
      http("/rest/v1/board_revisions", {
        body: `{"id":"deep","user_id":"${attacker.user.id}","board_id":"b","data":${DEEP}}`,
      }),
    { status: 400, code: "PGRST102" },
  ],
  [
    "REST update body nested 100,000 deep",
    () => http(`/rest/v1/board_states?user_id=eq.${attacker.user.id}`, { method: "PATCH", body: `{"data":${DEEP}}` }),
    { status: 400, code: "PGRST102" },
  ],
  [
    "RPC arguments nested 100,000 deep",
    () => http("/rest/v1/rpc/get_shared_board", { body: `{"p_token":${DEEP}}` }),
    { status: 400, code: "PGRST102" },
  ],
  // Auth bodies are limited to 64 KB, so its attack nests 30,000 deep.
  [
    "sign-up body nested 30,000 deep",
    () => http("/auth/v1/signup", { body: `{"email":"a@b.c","data":${nested(30000)}}` }),
    { status: 400, code: "bad_json" },
  ],
  [
    "storage list body nested 100,000 deep",
    () => http("/storage/v1/object/list/board-attachments", { body: DEEP }),
    { status: 400 },
  ],
  [
    "HTTP broadcast nested 100,000 deep",
    () => http("/realtime/v1/api/broadcast", { body: `{"messages":[{"topic":"t","event":"e","payload":${DEEP}}]}` }),
    { status: 400 },
  ],
  [
    "realtime join nested 100,000 deep",
    () => socketAnswer([`["9","9","realtime:deep","phx_join",${DEEP}]`]),
    { socket: "closed" },
  ],
  [
    "realtime broadcast frame nested 100,000 deep",
    () =>
      socketAnswer([
        join("deep", "1"),
        `["1","9","realtime:deep","broadcast",{"type":"broadcast","event":"e","payload":${DEEP}}]`,
      ]),
    { socket: "closed" },
  ],
  [
    "realtime binary broadcast nested 100,000 deep",
    () => socketAnswer([join("deep", "1", { broadcast: { ack: true } }), binaryBroadcast("1", "9", "deep", "e", DEEP)]),
    { socket: "error", reason: "JSON nests deeper than 256 levels" },
  ],

  // Answers that grow far beyond their request.
  [
    "select naming one column 500 times",
    () => http(`/rest/v1/board_states?select=${Array(500).fill("data").join(",")}`, { method: "GET" }),
    { status: 400, code: "PGRST100" },
  ],
  [
    "select naming one column under 500 aliases",
    () =>
      http(`/rest/v1/board_states?select=${Array.from({ length: 500 }, (_, i) => `a${i}:data`).join(",")}`, {
        method: "GET",
      }),
    { status: 400, code: "PGRST100" },
  ],
  [
    "a read whose answer exceeds the answer limit (2 MB in the test stack)",
    async () => {
      const rows = [1, 2, 3].map((n) => ({
        id: `big-${n}-${attacker.user.id}`,
        user_id: attacker.user.id,
        board_id: "b",
        data: { s: "x".repeat(900 * 1024) },
      }));
      for (const row of rows)
        assert.equal((await http("/rest/v1/board_revisions", { body: JSON.stringify(row) })).status, 201);
      return http(`/rest/v1/board_revisions?user_id=eq.${attacker.user.id}`, { method: "GET" });
    },
    { status: 400, code: "54000" },
  ],

  // Values the database must not take as they are.
  [
    "a NUL in a filter value",
    () => http("/rest/v1/board_revisions?id=eq.rev%00ision", { method: "GET" }),
    { status: 400, code: "22021" },
  ],
  [
    "a NUL in an RPC argument",
    () => http("/rest/v1/rpc/get_shared_board", { body: '{"p_token":"a\\u0000b"}' }),
    { status: 400, code: "22021" },
  ],
  [
    "a 100 KB board id",
    () =>
      http("/rest/v1/board_revisions", {
        body: JSON.stringify({
          id: `long-${attacker.user.id}`,
          user_id: attacker.user.id,
          board_id: "b".repeat(100 * 1024),
          data: {},
        }),
      }),
    { status: 400, code: "23514" },
  ],
  [
    "a 500 KB board name",
    () =>
      http("/rest/v1/board_shares", {
        body: JSON.stringify({
          user_id: attacker.user.id,
          board_id: "b",
          board_name: "n".repeat(500 * 1024),
          token_hash: "a".repeat(64),
          snapshot: {},
        }),
      }),
    { status: 400, code: "23514" },
  ],

  // Load from one address.
  [
    "half-finished requests from one address, more than its cap",
    () => trickledRequests(limits.CLOUD_MAX_CONNECTIONS_PER_ADDRESS + 40, "127.0.0.2"),
    { held: limits.CLOUD_MAX_CONNECTIONS_PER_ADDRESS, allClosed: true },
  ],
  [
    "realtime sockets from one address that never join, more than its cap",
    () => idleSockets(limits.CLOUD_MAX_WEBSOCKETS_PER_ADDRESS + 8, "127.0.0.2"),
    { opened: limits.CLOUD_MAX_WEBSOCKETS_PER_ADDRESS, refused: 8, allClosed: true },
  ],
  [
    "16 wrong passwords for one account at once",
    () => wrongSignIns(Array(16).fill(target.email), "127.0.0.3", 16),
    {
      invalid: between(limits.CLOUD_SIGNIN_FREE_ATTEMPTS_PER_EMAIL, limits.CLOUD_SIGNIN_FREE_ATTEMPTS_PER_EMAIL + 1),
      throttled: atLeast(10),
    },
  ],
  [
    "wrong passwords for 14 accounts from one address",
    () =>
      wrongSignIns(
        Array.from({ length: 14 }, (_, i) => `nobody-${i}-${Date.now()}@example.test`),
        "127.0.0.4",
        1,
      ),
    {
      invalid: between(
        limits.CLOUD_SIGNIN_FREE_ATTEMPTS_PER_ADDRESS,
        limits.CLOUD_SIGNIN_FREE_ATTEMPTS_PER_ADDRESS + 2,
      ),
      throttled: atLeast(2),
    },
  ],

  // A private channel hears only signed-in senders that joined it as private.
  [
    "anonymous HTTP broadcast into a private topic, marked public",
    () => heardBy(() => httpBroadcast(anonymous, { private: false })),
    { status: 202, heard: false },
  ],
  [
    "anonymous HTTP broadcast into a private topic, marked private",
    () => heardBy(() => httpBroadcast(anonymous, { private: true })),
    { status: 403, heard: false },
  ],
  [
    "signed-in HTTP broadcast into a private topic, marked public",
    () => heardBy(() => httpBroadcast({}, {})),
    { status: 202, heard: false },
  ],
  [
    "public join of a private topic, then a broadcast",
    () =>
      heardBy(() =>
        socketAnswer([
          join(privateTopic, "1", { broadcast: { ack: true } }),
          JSON.stringify([
            "1",
            "9",
            `realtime:${privateTopic}`,
            "broadcast",
            { type: "broadcast", event: "e", payload: {} },
          ]),
        ]),
      ),
    { socket: "ok", heard: false },
  ],
  [
    "anonymous private join",
    () =>
      socketAnswer([JSON.stringify(["9", "9", `realtime:${privateTopic}`, "phx_join", { config: { private: true } }])]),
    { socket: "error" },
  ],
];

for (const [name, send, expected] of attacks) {
  test(name, async () => {
    const [answer] = await Promise.all([send(), normalRead()]);
    for (const [key, value] of Object.entries(expected)) {
      if (typeof value === "function") assert.ok(value(answer[key]), `${key}: ${answer[key]}`);
      else assert.equal(answer[key], value, key);
    }
    await normalRead();
  });
}

test("the private listener hears a signed-in private sender", async () => {
  const answer = await heardBy(() => httpBroadcast({}, { private: true }));
  assert.deepEqual(answer, { status: 202, code: undefined, heard: true });
  privateListener.ws.close();
});
