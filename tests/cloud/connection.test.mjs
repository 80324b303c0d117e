// One HTTP connection as raw bytes: requests that arrive together or in pieces, and an answer
// larger than the socket takes at once, read by a client that is slow to start reading. Each
// answer is whole and in order, and the connection stays usable for the next request.
import assert from "node:assert/strict";
import net from "node:net";
import { test } from "node:test";
import { newUser, stack } from "./stack.mjs";

const port = Number(new URL(stack.url).port);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A keep-alive connection that parses the answers as they arrive.
async function connection() {
  const socket = net.connect({ host: "127.0.0.1", port });
  await new Promise((resolve, reject) => socket.once("connect", resolve).once("error", reject));
  let pending = Buffer.alloc(0);
  const answers = [];
  socket.on("data", (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    for (;;) {
      const end = pending.indexOf("\r\n\r\n");
      if (end < 0) return;
      const head = pending.subarray(0, end).toString();
      const length = Number(/content-length: (\d+)/i.exec(head)?.[1] ?? 0);
      if (pending.length < end + 4 + length) return;
      answers.push({ status: Number(head.slice(9, 12)), body: pending.subarray(end + 4, end + 4 + length).toString() });
      pending = pending.subarray(end + 4 + length);
    }
  });
  const answered = async (count) => {
    for (let waited = 0; answers.length < count; waited += 10) {
      if (waited > 10000) throw new Error(`${answers.length} of ${count} answers`);
      await sleep(10);
    }
    return answers.slice(0, count);
  };
  return { socket, answered };
}

const health = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

test("requests sent together, or in pieces, are each answered whole and in order", async () => {
  const sign = JSON.stringify({ email: "nobody@example.test", password: "x" });
  const post =
    `POST /rest/v1/rpc/no_such_function HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: ${stack.publishableKey}\r\n` +
    `Content-Type: application/json\r\nContent-Length: ${sign.length}\r\n\r\n`;
  const cases = [
    ["three requests in one write", [health + health + health], [200, 200, 200]],
    ["a header cut in two", [health.slice(0, 10), health.slice(10)], [200]],
    ["a body after its header", [post, sign], [404]],
    [
      "a body cut in two, then a request in the same write",
      [post + sign.slice(0, 5), sign.slice(5) + health],
      [404, 200],
    ],
  ];
  for (const [name, writes, statuses] of cases) {
    const { socket, answered } = await connection();
    try {
      for (const bytes of writes) {
        socket.write(bytes);
        await sleep(50);
      }
      const answers = await answered(statuses.length);
      assert.deepEqual(
        answers.map((a) => a.status),
        statuses,
        name,
      );
      socket.write(health);
      assert.equal((await answered(statuses.length + 1)).at(-1).status, 200, `${name}: the connection stays usable`);
    } finally {
      socket.destroy();
    }
  }
});

test("answers larger than the socket takes at once reach a client that starts reading late", async () => {
  const owner = await newUser("large-answer");
  const data = { text: "x".repeat(1500 * 1024) };
  const { error } = await owner.supabase.from("board_states").upsert({ user_id: owner.user.id, data });
  assert.equal(error, null);
  const read =
    `GET /rest/v1/board_states?select=data&user_id=eq.${owner.user.id} HTTP/1.1\r\nHost: 127.0.0.1\r\n` +
    `apikey: ${stack.publishableKey}\r\nAuthorization: Bearer ${owner.session.access_token}\r\n\r\n`;
  const { socket, answered } = await connection();
  try {
    // Four answers of 1.5 MB each are more than the loopback socket holds for a paused reader.
    socket.pause();
    socket.write(read.repeat(4));
    await sleep(500);
    socket.resume();
    for (const answer of await answered(4)) {
      assert.equal(answer.status, 200);
      assert.deepEqual(JSON.parse(answer.body), [{ data }]);
    }
    socket.write(health);
    assert.equal((await answered(5))[4].status, 200);
  } finally {
    socket.destroy();
  }
});
