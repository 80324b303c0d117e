import assert from "node:assert/strict";
import test from "node:test";
import { cloud } from "../cloud/cloud-state.js";
import { WorkerError, postToWorker, readJsonResponse, tambryWorkerRequest, workerBaseUrl } from "./worker-client.js";

const answer = (status, text) => new Response(text, { status });

test("readJsonResponse reads bodies and refuses an unreadable success", async () => {
  const cases = [
    ["blank body", 200, "  \n", {}],
    ["JSON object", 200, '{"ok":true}', { ok: true }],
    ["error body", 500, '{"error":"Boom"}', { error: "Boom" }],
    ["garbage with an error status", 502, "<html>", { error: "Tambry received an unreadable server response (502)." }],
    ["a JSON array is no answer", 400, "[1]", { error: "Tambry received an unreadable server response (400)." }],
  ];
  for (const [name, status, text, expected] of cases)
    assert.deepEqual(await readJsonResponse(answer(status, text)), expected, name);
  await assert.rejects(readJsonResponse(answer(200, "<html>")), {
    name: "WorkerError",
    message: "Tambry received an unreadable server response (200).",
  });
});

function signIn(token) {
  cloud.client = { auth: { getSession: async () => ({ data: { session: token ? { access_token: token } : null } }) } };
  cloud.user = { id: "u1" };
}

function serve(respond) {
  const calls = [];
  globalThis.fetch = async (url, init) => {
    calls.push({ url, ...init });
    return respond(url, init);
  };
  globalThis.TAMBRY_SETTINGS = { workerUrl: "https://intake.test/ " };
  return calls;
}

test("tambryWorkerRequest sends the bearer and JSON body, and fails with the service's words", async () => {
  signIn("tok");
  const calls = serve(() => answer(200, '{"connected":false}'));
  assert.deepEqual(await tambryWorkerRequest("/api/ai-config", { method: "POST", body: { model: "m" } }), {
    connected: false,
  });
  assert.equal(calls[0].url, "https://intake.test/api/ai-config");
  assert.equal(calls[0].headers.authorization, "Bearer tok");
  assert.equal(calls[0].headers["content-type"], "application/json");
  assert.equal(calls[0].body, '{"model":"m"}');
  await tambryWorkerRequest("/api/ai-config");
  assert.equal(calls[1].method, "GET");
  assert.equal(calls[1].body, undefined);
  assert.equal(calls[1].headers["content-type"], undefined);

  const failures = [
    ["empty error body", 502, "", { message: "Tambry server request failed (502).", code: "", fallbackToRules: false }],
    [
      "flags of the body",
      503,
      '{"error":"AI is down","code":"openai_quota","fallbackToRules":true}',
      { message: "AI is down", code: "openai_quota", fallbackToRules: true },
    ],
    ["truthy but not true", 503, '{"error":"x","fallbackToRules":"yes"}', { message: "x", fallbackToRules: false }],
  ];
  for (const [name, status, text, expected] of failures) {
    serve(() => answer(status, text));
    await assert.rejects(tambryWorkerRequest("/api/ai-triage", { method: "POST", body: {} }), expected, name);
  }
});

test("tambryWorkerRequest needs a signed-in session with a token before sending anything", async () => {
  const calls = serve(() => answer(200, "{}"));
  cloud.user = null;
  await assert.rejects(tambryWorkerRequest("/api/ai-config"), { message: "Sign in to Tambry first." });
  signIn("");
  await assert.rejects(tambryWorkerRequest("/api/ai-config"), { message: "Sign in to Tambry again." });
  assert.equal(calls.length, 0);
});

test("postToWorker fails with the caller's own message when the body names no error", async () => {
  signIn("tok");
  serve(() => answer(403, '{"code":"discord_unverified"}'));
  await assert.rejects(postToWorker("/api/panel", { configId: "c" }, "The Discord panel could not be posted."), {
    message: "The Discord panel could not be posted.",
    code: "discord_unverified",
  });
  serve(() => answer(500, "down"));
  const error = await postToWorker("/api/panel", {}, "x").catch((caught) => caught);
  assert.ok(error instanceof WorkerError);
  assert.equal(error.message, "Tambry received an unreadable server response (500).");
});

test("the base address loses its spaces and trailing slashes", () => {
  assert.equal(workerBaseUrl({ workerUrl: " https://a.test/v1// " }), "https://a.test/v1");
  assert.equal(workerBaseUrl({}), "");
});
