import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { test } from "node:test";
import WebSocket from "ws";
import { client, newUser, signToken, stack, userClaims, waitFor } from "./stack.mjs";

function subscribed(channel) {
  return new Promise((resolve, reject) => {
    channel.subscribe((status, err) => {
      if (status === "SUBSCRIBED") resolve(channel);
      else if (status === "CHANNEL_ERROR" || status === "TIMED_OUT") reject(err || new Error(status));
    });
  });
}

test("board_states changes filtered by user_id reach the owner within a second, never another user", async () => {
  const owner = await newUser("rt-owner");
  const other = await newUser("rt-other");
  const seenByOwner = [];
  const seenByOther = [];
  const filter = { event: "*", schema: "public", table: "board_states", filter: `user_id=eq.${owner.user.id}` };
  owner.supabase.realtime.setAuth(owner.session.access_token);
  other.supabase.realtime.setAuth(other.session.access_token);
  const ownerChannel = await subscribed(
    owner.supabase.channel("states-owner").on("postgres_changes", filter, (p) => seenByOwner.push(p)),
  );
  // The other user subscribes to the owner's rows, and to every row of the table.
  const otherChannel = await subscribed(
    other.supabase
      .channel("states-other")
      .on("postgres_changes", filter, (p) => seenByOther.push(p))
      .on("postgres_changes", { event: "*", schema: "public", table: "board_states" }, (p) => seenByOther.push(p)),
  );

  try {
    const started = Date.now();
    await owner.supabase.from("board_states").upsert({ user_id: owner.user.id, data: { v: 1 } });
    await waitFor(() => seenByOwner.length === 1, 1000, "the owner's change");
    assert.ok(Date.now() - started < 1000);
    const change = seenByOwner[0];
    assert.equal(change.eventType, "INSERT");
    assert.equal(change.table, "board_states");
    assert.deepEqual(change.new.data, { v: 1 });

    await owner.supabase
      .from("board_states")
      .update({ data: { v: 2 } })
      .eq("user_id", owner.user.id);
    await waitFor(() => seenByOwner.length === 2, 1000, "the owner's update");
    assert.equal(seenByOwner[1].eventType, "UPDATE");

    // The other user's own write reaches their unfiltered binding, which shows delivery works for them.
    await other.supabase.from("board_states").upsert({ user_id: other.user.id, data: { mine: true } });
    await waitFor(() => seenByOther.length === 1, 1000, "the other user's own change");
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(seenByOther.length, 1);
    assert.equal(seenByOther[0].new.user_id, other.user.id);
    assert.equal(seenByOwner.length, 2);

    // A deletion reaches the owner with the key only, and still nobody else.
    await owner.supabase.from("board_states").delete().eq("user_id", owner.user.id);
    await waitFor(() => seenByOwner.length === 3, 1000, "the owner's delete");
    assert.equal(seenByOwner[2].eventType, "DELETE");
    assert.deepEqual(seenByOwner[2].old, { user_id: owner.user.id });
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(seenByOther.length, 1);
  } finally {
    await owner.supabase.removeChannel(ownerChannel);
    await other.supabase.removeChannel(otherChannel);
    owner.supabase.realtime.disconnect();
    other.supabase.realtime.disconnect();
  }
});

test("a revision id deleted and reused by another user before delivery never hands over the first user's row", async () => {
  const first = await newUser("rt-first");
  const second = await newUser("rt-second");
  const seenByFirst = [];
  const seenBySecond = [];
  first.supabase.realtime.setAuth(first.session.access_token);
  second.supabase.realtime.setAuth(second.session.access_token);
  const firstChannel = await subscribed(
    first.supabase
      .channel("reuse-first")
      .on(
        "postgres_changes",
        { event: "*", schema: "public", table: "board_revisions", filter: `user_id=eq.${first.user.id}` },
        (p) => seenByFirst.push(p),
      ),
  );
  const secondChannel = await subscribed(
    second.supabase
      .channel("reuse-second")
      .on("postgres_changes", { event: "*", schema: "public", table: "board_revisions" }, (p) => seenBySecond.push(p)),
  );
  try {
    // The three writes commit together, so all are waiting before the first is delivered: when the
    // first user's insert goes out, the id already belongs to the second user.
    const id = `reused-${first.user.id}`;
    execFileSync("psql", ["-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", stack.dbUri], {
      input: `begin;
        insert into public.board_revisions (id, user_id, board_id, data) values ('${id}', '${first.user.id}', 'b', '{"secret": "first"}');
        delete from public.board_revisions where id = '${id}';
        insert into public.board_revisions (id, user_id, board_id, data) values ('${id}', '${second.user.id}', 'b', '{"mine": "second"}');
        commit;`,
    });
    await waitFor(() => seenBySecond.some((p) => p.new.data?.mine), 2000, "the second user's own insert");
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.deepEqual(
      seenByFirst.map((p) => [p.eventType, p.new.data]),
      [
        ["INSERT", { secret: "first" }],
        ["DELETE", undefined],
      ],
    );
    assert.deepEqual(
      seenBySecond.map((p) => [p.eventType, p.new.user_id, p.new.data]),
      [["INSERT", second.user.id, { mine: "second" }]],
    );
  } finally {
    await first.supabase.removeChannel(firstChannel);
    await second.supabase.removeChannel(secondChannel);
    first.supabase.realtime.disconnect();
    second.supabase.realtime.disconnect();
  }
});

test("a broadcast reaches the other subscriber of a share channel, not the sender", async () => {
  const sender = client();
  const receiver = client();
  const got = [];
  const echoed = [];
  const topic = `share-${Date.now()}`;
  const a = await subscribed(
    sender
      .channel(topic, { config: { broadcast: { self: false, ack: true } } })
      .on("broadcast", { event: "comment" }, (m) => echoed.push(m)),
  );
  const b = await subscribed(receiver.channel(topic).on("broadcast", { event: "comment" }, (m) => got.push(m)));
  try {
    const status = await a.send({ type: "broadcast", event: "comment", payload: { cardId: "c1", text: "hi" } });
    assert.equal(status, "ok");
    await waitFor(() => got.length === 1, 1000, "the broadcast");
    assert.deepEqual(got[0].payload, { cardId: "c1", text: "hi" });
    assert.equal(echoed.length, 0);

    // A sender that never joined falls back to the HTTP broadcast endpoint.
    const outsider = client();
    const status2 = await outsider.channel(topic).send({ type: "broadcast", event: "comment", payload: { n: 2 } });
    assert.equal(status2, "ok");
    await waitFor(() => got.length === 2, 1000, "the HTTP broadcast");
    assert.deepEqual(got[1].payload, { n: 2 });
  } finally {
    await sender.removeChannel(a);
    await receiver.removeChannel(b);
    sender.realtime.disconnect();
    receiver.realtime.disconnect();
  }
});

test("the socket protocol: heartbeat, bindings echoed in order with ids, refusals", async () => {
  const { user, session } = await newUser("rt-raw");
  const ws = new WebSocket(
    `${stack.url.replace("http", "ws")}/realtime/v1/websocket?apikey=${stack.publishableKey}&vsn=2.0.0`,
  );
  const replies = new Map();
  ws.on("message", (data) => {
    const [, ref, , event, payload] = JSON.parse(data.toString());
    if (event === "phx_reply") replies.set(ref, payload);
  });
  await new Promise((resolve, reject) => {
    ws.once("open", resolve);
    ws.once("error", reject);
  });
  const ask = async (frame) => {
    ws.send(JSON.stringify(frame));
    await waitFor(() => replies.has(frame[1]), 2000, `reply to ${frame[3]}`);
    return replies.get(frame[1]);
  };
  try {
    assert.deepEqual(await ask([null, "1", "phoenix", "heartbeat", {}]), { status: "ok", response: {} });
    const bindings = [
      { event: "UPDATE", schema: "public", table: "board_revisions", filter: `user_id=eq.${user.id}` },
      { event: "*", schema: "public", table: "board_states" },
    ];
    const join = await ask([
      "2",
      "2",
      "realtime:raw",
      "phx_join",
      { config: { postgres_changes: bindings }, access_token: session.access_token },
    ]);
    assert.equal(join.status, "ok");
    assert.deepEqual(
      join.response.postgres_changes.map(({ id, ...rest }) => (assert.equal(typeof id, "number"), rest)),
      bindings,
    );
    const refusals = [
      [{ config: { postgres_changes: [{ event: "*", schema: "public", table: "nope" }] } }, /unknown table/],
      [{ config: { postgres_changes: [{ event: "*", schema: "auth", table: "users" }] } }, /Unable to subscribe/],
      [
        {
          config: { postgres_changes: [{ event: "*", schema: "public", table: "board_states", filter: "nope=eq.1" }] },
        },
        /does not exist/,
      ],
      [{ config: {}, access_token: "forged.token.value" }, /JWT/],
      [{ config: { private: true } }, /permissions/],
      [
        { config: { postgres_changes: [{ event: 5, schema: "public", table: "board_states" }] } },
        /invalid join payload/,
      ],
    ];
    let ref = 10;
    for (const [payload, reason] of refusals) {
      ref += 1;
      const reply = await ask([String(ref), String(ref), `realtime:bad-${ref}`, "phx_join", payload]);
      assert.equal(reply.status, "error");
      assert.match(reply.response.reason, reason);
    }
    assert.equal((await ask(["2", "30", "realtime:raw", "phx_leave", {}])).status, "ok");
  } finally {
    ws.close();
  }
});

test("the socket needs a valid apikey, and protocol 1.0.0 frames are objects", async () => {
  const base = `${stack.url.replace("http", "ws")}/realtime/v1/websocket`;
  const refused = new WebSocket(`${base}?apikey=sb_publishable_wrong&vsn=2.0.0`);
  const status = await new Promise((resolve) =>
    refused.once("unexpected-response", (_req, res) => resolve(res.statusCode)),
  );
  assert.equal(status, 401);

  const ws = new WebSocket(`${base}?apikey=${stack.publishableKey}&vsn=1.0.0`);
  await new Promise((resolve, reject) => {
    ws.once("open", resolve);
    ws.once("error", reject);
  });
  try {
    const reply = new Promise((resolve) => ws.once("message", (data) => resolve(JSON.parse(data.toString()))));
    ws.send(JSON.stringify({ topic: "phoenix", event: "heartbeat", payload: {}, ref: "7", join_ref: null }));
    assert.deepEqual(await reply, {
      join_ref: null,
      ref: "7",
      topic: "phoenix",
      event: "phx_reply",
      payload: { status: "ok", response: {} },
    });
  } finally {
    ws.close();
  }
});

test("a subscriber whose token expires is told so and its channel closed", async () => {
  const { user } = await newUser("rt-expiry");
  const ws = new WebSocket(
    `${stack.url.replace("http", "ws")}/realtime/v1/websocket?apikey=${stack.publishableKey}&vsn=2.0.0`,
  );
  const frames = [];
  ws.on("message", (data) => frames.push(JSON.parse(data.toString())));
  await new Promise((resolve, reject) => {
    ws.once("open", resolve);
    ws.once("error", reject);
  });
  try {
    const exp = Math.floor(Date.now() / 1000) + 2;
    ws.send(
      JSON.stringify([
        "1",
        "1",
        "realtime:expiring",
        "phx_join",
        { config: { postgres_changes: [] }, access_token: signToken(userClaims(user.id, { exp })) },
      ]),
    );
    await waitFor(() => frames.some((f) => f[3] === "phx_close"), 5000, "the channel's close");
    const system = frames.find((f) => f[3] === "system");
    assert.deepEqual(
      [system[2], system[4].status, system[4].message],
      ["realtime:expiring", "error", "Token has expired"],
    );
    assert.ok(Date.now() / 1000 >= exp);
  } finally {
    ws.close();
  }
});
