import assert from "node:assert/strict";
import { test } from "node:test";
import { client, newUser, rawFetch, signToken, stack, uniqueEmail, userClaims } from "./stack.mjs";

test("sign-up with metadata and a redirect gives a session whose token the REST layer accepts", async () => {
  const supabase = client();
  const email = uniqueEmail("signup");
  const { data, error } = await supabase.auth.signUp({
    email,
    password: "correct horse",
    options: { data: { name: "Ada" }, emailRedirectTo: "http://127.0.0.1:9/after-confirm" },
  });
  assert.equal(error, null);
  assert.equal(data.user.email, email);
  assert.equal(data.user.user_metadata.name, "Ada");
  assert.ok(data.session.access_token && data.session.refresh_token);
  const { error: readError } = await supabase.from("board_states").select("user_id").maybeSingle();
  assert.equal(readError, null);

  const again = await client().auth.signUp({ email, password: "another one" });
  assert.equal(again.error.code, "user_already_exists");
  const weak = await client().auth.signUp({ email: uniqueEmail("weak"), password: "123" });
  assert.equal(weak.error.code, "weak_password");
  const badRedirect = await rawFetch("/auth/v1/signup?redirect_to=javascript%3Aalert(1)", {
    method: "POST",
    body: JSON.stringify({ email: uniqueEmail("redir"), password: "long enough" }),
  });
  assert.equal(badRedirect.status, 400);
});

test("password sign-in, wrong password and unknown address", async () => {
  const { email, password } = await newUser("signin");
  const supabase = client();
  const ok = await supabase.auth.signInWithPassword({ email: email.toUpperCase(), password });
  assert.equal(ok.error, null);
  assert.equal(ok.data.user.email, email);
  for (const attempt of [
    { email, password: "wrong password" },
    { email: uniqueEmail("nobody"), password },
  ]) {
    const { error } = await client().auth.signInWithPassword(attempt);
    assert.equal(error.status, 400);
    assert.equal(error.code, "invalid_credentials");
    assert.equal(error.message, "Invalid login credentials");
  }
});

test("refresh rotates the token; a used one still works briefly, later it ends the session", async () => {
  const { supabase, session } = await newUser("refresh");
  const refreshWith = (token) =>
    rawFetch("/auth/v1/token?grant_type=refresh_token", {
      method: "POST",
      body: JSON.stringify({ refresh_token: token }),
    });
  const first = await supabase.auth.refreshSession();
  assert.equal(first.error, null);
  assert.notEqual(first.data.session.refresh_token, session.refresh_token);
  const { data: user } = await supabase.auth.getUser();
  assert.equal(user.user.id, session.user.id);

  // A second window that refreshed with the same token at the same moment is not signed out.
  const twin = await refreshWith(session.refresh_token);
  assert.equal(twin.status, 200);
  const latest = (await twin.json()).refresh_token;
  assert.equal((await refreshWith(first.data.session.refresh_token)).status, 200);

  await new Promise((resolve) => setTimeout(resolve, (stack.refreshReuseSeconds + 0.5) * 1000));
  const reuse = await refreshWith(session.refresh_token);
  assert.equal(reuse.status, 400);
  assert.equal((await reuse.json()).code, "refresh_token_already_used");
  // Reuse revoked the whole session, the newest token included.
  assert.equal((await refreshWith(latest)).status, 400);
});

test("sign-out: local ends one session, global ends them all", async () => {
  const { email, password } = await newUser("signout");
  const devices = [client(), client(), client()];
  const sessions = [];
  for (const device of devices) sessions.push((await device.auth.signInWithPassword({ email, password })).data.session);

  const userWith = (token) => rawFetch("/auth/v1/user", { headers: { Authorization: `Bearer ${token}` } });
  assert.equal((await devices[0].auth.signOut({ scope: "local" })).error, null);
  assert.equal((await userWith(sessions[0].access_token)).status, 403);
  assert.equal((await userWith(sessions[1].access_token)).status, 200);

  assert.equal((await devices[1].auth.signOut({ scope: "global" })).error, null);
  assert.equal((await userWith(sessions[2].access_token)).status, 403);
  const refresh = await rawFetch("/auth/v1/token?grant_type=refresh_token", {
    method: "POST",
    body: JSON.stringify({ refresh_token: sessions[2].refresh_token }),
  });
  assert.equal(refresh.status, 400);
});

test("expired, forged and role-escalating tokens are refused", async () => {
  const { user } = await newUser("tokens");
  const now = Math.floor(Date.now() / 1000);
  const cases = [
    ["expired", signToken(userClaims(user.id, { exp: now - 5 })), "PGRST303"],
    ["wrong secret", signToken(userClaims(user.id), "not-the-secret-but-long-enough-000000"), "PGRST301"],
    ["superuser role", signToken(userClaims(user.id, { role: "postgres" })), "PGRST301"],
    ["not valid before a later time", signToken(userClaims(user.id, { nbf: now + 600 })), "PGRST301"],
    ["issued in the future", signToken(userClaims(user.id, { iat: now + 600 })), "PGRST301"],
    ["garbage", "a.b.c", "PGRST301"],
    [
      "alg none",
      `${Buffer.from('{"alg":"none"}').toString("base64url")}.${Buffer.from(JSON.stringify(userClaims(user.id))).toString("base64url")}.`,
      "PGRST301",
    ],
  ];
  for (const [label, token, code] of cases) {
    const res = await rawFetch("/rest/v1/board_states?select=user_id", {
      headers: { Authorization: `Bearer ${token}` },
    });
    assert.equal(res.status, 401, label);
    assert.equal((await res.json()).code, code, label);
    const me = await rawFetch("/auth/v1/user", { headers: { Authorization: `Bearer ${token}` } });
    assert.ok(me.status === 401 || me.status === 403, label);
  }
  const valid = await rawFetch("/rest/v1/board_states?select=user_id", {
    headers: { Authorization: `Bearer ${signToken(userClaims(user.id))}` },
  });
  assert.equal(valid.status, 200);
  assert.ok(stack.url.startsWith("http://127.0.0.1:"));
});

test("a token accepted before its expiry is refused after it, and a forged twin never rides on it", async () => {
  const { user } = await newUser("token-expiry");
  const exp = Math.floor(Date.now() / 1000) + 2;
  const token = signToken(userClaims(user.id, { exp }));
  const read = (bearer) =>
    rawFetch("/rest/v1/board_states?select=user_id", { headers: { Authorization: `Bearer ${bearer}` } });
  for (let round = 0; round < 3; round += 1) assert.equal((await read(token)).status, 200);
  // The same claims under another signature: a different token, checked on its own.
  const forged = signToken(userClaims(user.id, { exp }), "not-the-secret-but-long-enough-000000");
  assert.equal((await read(forged)).status, 401);
  await new Promise((resolve) => setTimeout(resolve, Math.max(0, exp * 1000 - Date.now()) + 50));
  const late = await read(token);
  assert.equal(late.status, 401);
  assert.equal((await late.json()).code, "PGRST303");
});
