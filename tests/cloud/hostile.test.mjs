import assert from "node:assert/strict";
import net from "node:net";
import { test } from "node:test";
import { newUser, rawFetch, stack } from "./stack.mjs";

const { supabase, user, session } = await newUser("hostile");
await supabase.from("board_states").upsert({ user_id: user.id, data: { keep: true } });
const auth = { Authorization: `Bearer ${session.access_token}` };

async function stateIsIntact() {
  const { data } = await supabase.from("board_states").select("data").eq("user_id", user.id).single();
  assert.deepEqual(data, { data: { keep: true } });
}

test("malformed and hostile query strings get a clear error and run nothing", async () => {
  const cases = [
    ["unknown table", "/rest/v1/no_such_table?select=*", 404, "PGRST205"],
    ["table with a quote", `/rest/v1/board_states";drop%20table%20board_states;--?select=*`, 404, "PGRST205"],
    ["unknown column in select", "/rest/v1/board_states?select=nope", 400, "42703"],
    ["expression in select", "/rest/v1/board_states?select=pg_sleep(1)", 400, "PGRST100"],
    ["quoted identifier in select", `/rest/v1/board_states?select="user_id"`, 400, "PGRST100"],
    ["unknown column in filter", "/rest/v1/board_states?nope=eq.1", 400, "42703"],
    ["identifier with semicolon", "/rest/v1/board_states?user_id;drop=eq.1", 400, "PGRST100"],
    ["unknown operator", "/rest/v1/board_states?user_id=sql.1", 400, "PGRST100"],
    ["no operator", "/rest/v1/board_states?user_id=1", 400, "PGRST100"],
    ["bad in list", "/rest/v1/board_states?user_id=in.(1,2", 400, "PGRST100"],
    ["is with a value", "/rest/v1/board_states?data=is.1;select", 400, "PGRST100"],
    ["bad order", "/rest/v1/board_states?order=user_id.sideways", 400, "PGRST100"],
    ["order by unknown column", "/rest/v1/board_states?order=nope.asc", 400, "42703"],
    ["negative limit", "/rest/v1/board_states?limit=-1", 400, "PGRST100"],
    ["bad value type", "/rest/v1/board_states?user_id=eq.not-a-uuid", 400, "22P02"],
    ["logic trees", "/rest/v1/board_states?or=(user_id.eq.1)", 400, "PGRST100"],
    ["other schema", "/rest/v1/board_states?select=*", 406, "PGRST106", { "Accept-Profile": "auth" }],
    ["bad escape", "/rest/v1/board_states?user_id=eq.%zz", 400, null],
    ["bytes that are not UTF-8 in a name", "/rest/v1/board_states?%FF=eq.1", 400, "PGRST100"],
    ["bytes that are not UTF-8 in a value", "/rest/v1/board_revisions?id=eq.%FF", 400, "22021"],
  ];
  for (const [label, path, status, code, headers = {}] of cases) {
    const res = await rawFetch(path, { headers: { ...auth, ...headers } });
    assert.equal(res.status, status, label);
    const body = await res.json();
    if (code) assert.equal(body.code, code, label);
    assert.equal(typeof body.message, "string", label);
  }
  await stateIsIntact();
});

test("quotes and semicolons in values are data, never SQL", async () => {
  const evil = `x'); delete from board_states; --"\\`;
  for (const filter of [
    `eq.${evil}`,
    `in.("${evil.replaceAll("\\", "\\\\").replaceAll('"', '\\"')}",a)`,
    `like.*${evil}*`,
  ]) {
    const res = await rawFetch(`/rest/v1/board_revisions?select=id&id=${encodeURIComponent(filter)}`, {
      headers: auth,
    });
    assert.equal(res.status, 200, filter);
    assert.deepEqual(await res.json(), []);
  }
  // The library quotes in() items holding `,()` but does not escape a double quote inside them.
  const id = `${evil.replace(/["\\]/g, "")}${user.id}`;
  const saved = await supabase
    .from("board_revisions")
    .insert({ id, user_id: user.id, board_id: evil, data: { evil } })
    .select("id,board_id")
    .single();
  assert.deepEqual(saved.data, { id, board_id: evil });
  const found = await supabase.from("board_revisions").select("id").in("id", [id, "other"]);
  assert.deepEqual(found.data, [{ id }]);
  await stateIsIntact();
});

test("bodies: invalid JSON, unknown columns and oversized bodies are refused", async () => {
  const post = (body, headers = {}) =>
    rawFetch("/rest/v1/board_revisions", {
      method: "POST",
      headers: { ...auth, "Content-Type": "application/json", ...headers },
      body,
    });
  let res = await post("{not json");
  assert.equal(res.status, 400);
  assert.equal((await res.json()).code, "PGRST102");
  res = await post(JSON.stringify({ id: "k", user_id: user.id, board_id: "b", data: {}, 'x"; drop': 1 }));
  assert.equal(res.status, 400);
  assert.equal((await res.json()).code, "42703");
  res = await post(
    JSON.stringify({ id: "big", user_id: user.id, board_id: "b", data: { s: "x".repeat(5 * 1024 * 1024) } }),
  );
  assert.equal(res.status, 413);
  res = await post("x".repeat(9 * 1024 * 1024));
  assert.equal(res.status, 413);
  const wrongType = await rawFetch("/storage/v1/object/list/board-attachments", {
    method: "POST",
    headers: { ...auth, "Content-Type": "application/json" },
    body: JSON.stringify({ prefix: 5, limit: "x" }),
  });
  assert.equal(wrongType.status, 400);
  const unfiltered = await rawFetch("/rest/v1/board_states", { method: "DELETE", headers: auth });
  assert.equal(unfiltered.status, 400);
  assert.equal((await unfiltered.json()).code, "21000");
  await stateIsIntact();
});

test("requests without a valid apikey are refused; CORS lets another origin read counts", async () => {
  const noKey = await fetch(`${stack.url}/rest/v1/board_states?select=*`);
  assert.equal(noKey.status, 401);
  const badKey = await fetch(`${stack.url}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: "sb_publishable_wrong" },
    body: "{}",
  });
  assert.equal(badKey.status, 401);

  const preflight = await fetch(`${stack.url}/rest/v1/board_states`, {
    method: "OPTIONS",
    headers: {
      Origin: "http://127.0.0.1:1234",
      "Access-Control-Request-Method": "PATCH",
      "Access-Control-Request-Headers": "apikey,authorization,content-profile,prefer,x-client-info",
    },
  });
  assert.equal(preflight.status, 204);
  const allowed = preflight.headers.get("access-control-allow-headers");
  for (const name of ["apikey", "authorization", "x-client-info", "content-profile", "prefer", "x-upsert"])
    assert.ok(allowed.includes(name), name);
  assert.match(preflight.headers.get("access-control-allow-methods"), /PATCH/);
  const read = await rawFetch("/rest/v1/board_states?select=user_id", {
    headers: { ...auth, Origin: "http://127.0.0.1:1234" },
  });
  assert.equal(read.headers.get("access-control-allow-origin"), "*");
  assert.match(read.headers.get("access-control-expose-headers"), /Content-Range/);
});

test("malformed HTTP is answered and the connection closed", async () => {
  const { port } = new URL(stack.url);
  const exchange = (bytes) =>
    new Promise((resolve, reject) => {
      const socket = net.connect(Number(port), "127.0.0.1", () => socket.write(bytes));
      let answer = "";
      socket.on("data", (chunk) => (answer += chunk));
      socket.on("end", () => resolve(answer));
      socket.on("error", reject);
      socket.setTimeout(5000, () => reject(new Error("no answer")));
    });
  const cases = [
    ["garbage", "NOT HTTP AT ALL\r\n\r\n", "400"],
    ["huge header", `GET /health HTTP/1.1\r\nX-Big: ${"a".repeat(20000)}\r\n\r\n`, "431"],
    ["bad chunk", "POST /rest/v1/x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "400"],
    ["declared body too large", "POST /rest/v1/x HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n", "413"],
  ];
  for (const [label, bytes, status] of cases) {
    const answer = await exchange(bytes);
    assert.match(answer, new RegExp(`^HTTP/1.1 ${status} `), label);
  }
});
