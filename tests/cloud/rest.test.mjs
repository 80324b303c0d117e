import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { client, newUser, rawFetch, stackDir } from "./stack.mjs";

test("board_states: upsert on user_id, maybeSingle, and the updated_at guard", async () => {
  const { supabase, user } = await newUser("states");
  const empty = await supabase.from("board_states").select("data,updated_at").eq("user_id", user.id).maybeSingle();
  assert.deepEqual([empty.data, empty.error], [null, null]);

  const saved = await supabase
    .from("board_states")
    .upsert({ user_id: user.id, data: { boards: [1] } }, { onConflict: "user_id" })
    .select("updated_at")
    .single();
  assert.equal(saved.error, null);
  assert.equal(saved.status, 201);
  const first = saved.data.updated_at;

  const again = await supabase
    .from("board_states")
    .upsert({ user_id: user.id, data: { boards: [1, 2] } }, { onConflict: "user_id" })
    .select("updated_at")
    .single();
  assert.ok(again.data.updated_at > first);

  // A device that still holds the first updated_at learns from the empty answer that it is stale.
  const stale = await supabase
    .from("board_states")
    .update({ data: { boards: ["stale"] } })
    .eq("user_id", user.id)
    .eq("updated_at", first)
    .select();
  assert.deepEqual([stale.error, stale.data], [null, []]);
  const fresh = await supabase
    .from("board_states")
    .update({ data: { boards: ["fresh"] } })
    .eq("user_id", user.id)
    .eq("updated_at", again.data.updated_at)
    .select("data");
  assert.deepEqual(fresh.data, [{ data: { boards: ["fresh"] } }]);

  const read = await supabase.from("board_states").select("data").eq("user_id", user.id).maybeSingle();
  assert.deepEqual(read.data, { data: { boards: ["fresh"] } });
});

test("array upsert, order with range, in() delete and exact head counts", async () => {
  const { supabase, user } = await newUser("revisions");
  // Revision ids are unique across accounts, so each run names its own.
  const tag = user.id.slice(0, 8);
  const [r1, r2, r3, ab] = ["r1", "r2", "r3", "a,b"].map((name) => `${name}-${tag}`);
  const rows = [r1, r2, r3, ab].map((id, i) => ({
    id,
    user_id: user.id,
    board_id: "b1",
    data: { n: i },
    updated_at: new Date(Date.UTC(2026, 0, 1 + i)).toISOString(),
  }));
  const inserted = await supabase.from("board_revisions").upsert(rows, { onConflict: "id" }).select("id");
  assert.equal(inserted.error, null);
  assert.equal(inserted.data.length, 4);

  const page = await supabase
    .from("board_revisions")
    .select("id,data")
    .eq("board_id", "b1")
    .order("updated_at", { ascending: false })
    .range(0, 1);
  assert.deepEqual(
    page.data.map((r) => r.id),
    [ab, r3],
  );

  const head = await supabase
    .from("board_revisions")
    .select("id", { count: "exact", head: true })
    .eq("user_id", user.id);
  assert.deepEqual([head.error, head.count, head.data], [null, 4, null]);

  const removed = await supabase.from("board_revisions").delete().in("id", [r1, ab]);
  assert.equal(removed.error, null);
  assert.equal(removed.status, 204);
  const left = await supabase.from("board_revisions").select("id", { count: "exact" }).order("id");
  assert.deepEqual([left.count, left.data.map((r) => r.id)], [2, [r2, r3]]);

  const filtered = await supabase
    .from("board_revisions")
    .select("id")
    .neq("id", r2)
    .gte("updated_at", "2026-01-01")
    .like("id", "r*");
  assert.deepEqual(filtered.data, [{ id: r3 }]);
  const none = await supabase.from("board_revisions").select("id").is("board_id", null);
  assert.deepEqual(none.data, []);
});

test("single() answers PGRST116 when not exactly one row, and a refused write changes nothing", async () => {
  const { supabase, user } = await newUser("single");
  const missing = await supabase.from("board_backups").select("*").single();
  assert.equal(missing.status, 406);
  assert.equal(missing.error.code, "PGRST116");

  const backup = await supabase
    .from("board_backups")
    .insert({ user_id: user.id, data: { v: 1 } })
    .select("id,created_at")
    .single();
  assert.equal(backup.error, null);
  assert.ok(backup.data.created_at);
  await supabase.from("board_backups").insert([{ user_id: user.id, data: { v: 2 } }]);
  const twoRows = await supabase
    .from("board_backups")
    .update({ data: { v: 9 } })
    .eq("user_id", user.id)
    .select()
    .single();
  assert.equal(twoRows.error.code, "PGRST116");
  const after = await supabase.from("board_backups").select("data").eq("user_id", user.id);
  assert.ok(
    after.data.every((row) => row.data.v !== 9),
    "the refused update was rolled back",
  );
});

test("board_backup_due answers by the database's clock, whatever time a device sends", async () => {
  const { supabase, user } = await newUser("backup-due");
  const due = async (caller) => {
    const { data, error } = await caller.rpc("board_backup_due");
    return error ? error.code : data;
  };
  assert.equal(await due(supabase), true, "no backup yet");
  // A device a year ahead sends its own idea of now; the row gets the database's.
  const sent = new Date(Date.now() + 365 * 86400000).toISOString();
  const backup = await supabase
    .from("board_backups")
    .insert({ user_id: user.id, data: {}, created_at: sent })
    .select("created_at")
    .single();
  assert.equal(backup.error, null);
  assert.ok(Date.parse(backup.data.created_at) < Date.parse(sent) - 300 * 86400000);
  assert.equal(await due(supabase), false, "a backup made just now");
  assert.equal(await due((await newUser("backup-due-other")).supabase), true, "another user's backup is not theirs");
  assert.equal(await due(client()), "42501", "anonymous callers cannot ask");
});

test("unique usernames conflict with 23505 regardless of case", async () => {
  const a = await newUser("name-a");
  const b = await newUser("name-b");
  const name = `Taken${randomBytes(3).toString("hex")}`;
  const first = await a.supabase.from("user_profiles").insert({ user_id: a.user.id, username: name });
  assert.equal(first.error, null);
  const second = await b.supabase.from("user_profiles").insert({ user_id: b.user.id, username: name.toLowerCase() });
  assert.equal(second.status, 409);
  assert.equal(second.error.code, "23505");
});

test("another user's rows are neither readable nor writable", async () => {
  const owner = await newUser("owner");
  const other = await newUser("other");
  await owner.supabase.from("board_states").upsert({ user_id: owner.user.id, data: { secret: true } });

  const read = await other.supabase.from("board_states").select("*").eq("user_id", owner.user.id);
  assert.deepEqual([read.error, read.data], [null, []]);
  const update = await other.supabase.from("board_states").update({ data: {} }).eq("user_id", owner.user.id).select();
  assert.deepEqual(update.data, []);
  const del = await other.supabase.from("board_states").delete().eq("user_id", owner.user.id).select();
  assert.deepEqual(del.data, []);
  const insert = await other.supabase
    .from("board_revisions")
    .insert({ id: "x", user_id: owner.user.id, board_id: "b", data: {} });
  assert.equal(insert.status, 403);
  assert.equal(insert.error.code, "42501");

  const anon = await client().from("board_states").select("*");
  assert.equal(anon.status, 401);
  const mine = await owner.supabase.from("board_states").select("data").single();
  assert.deepEqual(mine.data, { data: { secret: true } });
});

test("get_shared_board and submit_shared_comment work anonymously and refuse what they must", async () => {
  const { supabase, user } = await newUser("sharer");
  const token = randomBytes(32).toString("base64url");
  const snapshot = { lists: [{ id: "l1", cards: [{ id: "c1", title: "Card" }] }] };
  const share = await supabase.from("board_shares").insert({
    user_id: user.id,
    board_id: "board-1",
    board_name: "Shared",
    mode: "comment",
    token_hash: createHash("sha256").update(token).digest("hex"),
    snapshot,
  });
  assert.equal(share.error, null);

  const anon = client();
  const comment = await anon.rpc("submit_shared_comment", {
    p_token: token,
    p_card_id: "c1",
    p_author_name: "Visitor",
    p_body: "Looks good; ship it'); drop table board_states; --",
  });
  assert.equal(comment.error, null);
  assert.equal(comment.data.ok, true);
  const board = await anon.rpc("get_shared_board", { p_token: token });
  assert.deepEqual(board.data.board, snapshot);
  assert.equal(board.data.mode, "comment");
  assert.equal(board.data.comments[0].body, "Looks good; ship it'); drop table board_states; --");

  const refusals = [
    [
      { p_token: randomBytes(32).toString("base64url"), p_card_id: "c1", p_author_name: "V", p_body: "x" },
      "no longer available",
    ],
    [{ p_token: token, p_card_id: "c1", p_author_name: "V", p_body: "x".repeat(2001) }, "at most 2,000"],
    [{ p_token: token, p_card_id: "nope", p_author_name: "V", p_body: "x" }, "not part of this shared board"],
  ];
  for (const [args, text] of refusals) {
    const { data } = await anon.rpc("submit_shared_comment", args);
    assert.equal(data.ok, false);
    assert.match(data.error, new RegExp(text));
  }
  const unknown = await anon.rpc("get_shared_board", { p_token: "unknown-token-unknown-token-unknown" });
  assert.equal(unknown.data.board, null);

  const notCallable = await anon.rpc("no_such_function", {});
  assert.equal(notCallable.status, 404);
  assert.equal(notCallable.error.code, "PGRST202");
  const direct = await anon
    .from("board_share_comments")
    .insert({ user_id: user.id, board_id: "board-1", card_id: "c1", author_name: "x", body: "y" });
  assert.equal(direct.status, 401);
});

test("many concurrent clients are all answered", async () => {
  const users = await Promise.all([1, 2, 3, 4].map((i) => newUser(`busy-${i}`)));
  const requests = [];
  for (let round = 0; round < 20; round += 1) {
    for (const { supabase, user } of users) {
      requests.push(
        supabase
          .from("board_states")
          .upsert({ user_id: user.id, data: { round } })
          .then(() => supabase.from("board_states").select("user_id").eq("user_id", user.id).single()),
      );
    }
  }
  const answers = await Promise.all(requests);
  assert.equal(answers.length, 80);
  for (const answer of answers) assert.equal(answer.error, null);
});

test("after a database restart the first requests are answered, not refused with 503", async () => {
  const users = await Promise.all([1, 2, 3, 4].map((i) => newUser(`restart-${i}`)));
  // Raw requests: the client library would retry a 503 and hide it.
  const readAll = () =>
    Promise.all(
      users.flatMap(({ session, user }) =>
        [1, 2, 3, 4].map(() =>
          rawFetch(`/rest/v1/board_states?select=user_id&user_id=eq.${user.id}`, {
            headers: { Authorization: `Bearer ${session.access_token}` },
          }).then((res) => res.status),
        ),
      ),
    );
  // Sixteen reads at once fill the pool with open connections, which the restart then ends.
  const before = await readAll();
  assert.deepEqual(
    before,
    before.map(() => 200),
  );
  execFileSync(join(import.meta.dirname, "../../scripts/pg-temp"), [
    "restart",
    readFileSync(join(stackDir, "pgdir"), "utf8").trim(),
  ]);
  const after = await readAll();
  assert.deepEqual(
    after,
    after.map(() => 200),
  );
});
