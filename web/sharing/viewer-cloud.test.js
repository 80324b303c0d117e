import assert from "node:assert/strict";
import { test } from "node:test";
import { createViewerClient, fetchSharedBoard, postSharedComment } from "./viewer-cloud.js";

const answering = (reply) => ({ rpc: async (name, args) => (typeof reply === "function" ? reply(name, args) : reply) });
const comment = { token: "t".repeat(43), cardId: "card_1", authorName: "Ann", body: "Hello" };

test("posting a comment reports success, or the one message the viewer is shown", async () => {
  const cases = [
    ["stored", { data: { ok: true, id: "c1" }, error: null }, { ok: true }],
    [
      "refused with a reason",
      { data: { ok: false, error: "Enter your name." }, error: null },
      { ok: false, message: "Enter your name." },
    ],
    [
      "refused without a reason",
      { data: { ok: false }, error: null },
      { ok: false, message: "Comment could not be posted." },
    ],
    [
      "a reason that is not text",
      { data: { ok: false, error: { html: "<b>" } }, error: null },
      { ok: false, message: "Comment could not be posted." },
    ],
    ["ok given as text", { data: { ok: "true" }, error: null }, { ok: false, message: "Comment could not be posted." }],
    ["no answer at all", { data: null, error: null }, { ok: false, message: "Comment could not be posted." }],
    [
      "the call failed",
      { data: null, error: { message: "rate limit exceeded" } },
      { ok: false, message: "rate limit exceeded" },
    ],
    [
      "the network threw",
      () => Promise.reject(new Error("Failed to fetch")),
      { ok: false, message: "Failed to fetch" },
    ],
  ];
  for (const [name, reply, expected] of cases) {
    assert.deepEqual(await postSharedComment(answering(reply), comment), expected, name);
  }
});

test("a comment is posted with the function's own argument names", async () => {
  let call = null;
  await postSharedComment(
    answering((name, args) => {
      call = [name, args];
      return { data: { ok: true }, error: null };
    }),
    comment,
  );
  assert.deepEqual(call, [
    "submit_shared_comment",
    { p_token: comment.token, p_card_id: "card_1", p_author_name: "Ann", p_body: "Hello" },
  ]);
});

test("reading a share gives a clean model, and a failed call throws its message", async () => {
  const model = await fetchSharedBoard(
    answering({ data: { board: null, mode: null, comments: [] }, error: null }),
    "t",
  );
  assert.equal(model.board, null);
  await assert.rejects(fetchSharedBoard(answering({ data: null, error: { message: "boom" } }), "t"), /boom/);
});

test("without a complete cloud configuration the viewer has no client", () => {
  const library = { createClient: () => ({}) };
  for (const [config, lib] of [
    [undefined, library],
    [{ url: "", publishableKey: "key" }, library],
    [{ url: "http://127.0.0.1:1", publishableKey: "" }, library],
    [{ url: "http://127.0.0.1:1", publishableKey: "key" }, undefined],
  ]) {
    assert.equal(createViewerClient(config, lib), null);
  }
  let options = null;
  createViewerClient(
    { url: "http://127.0.0.1:1", publishableKey: "key" },
    { createClient: (_url, _key, given) => (options = given) },
  );
  assert.deepEqual(options.auth, { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false });
});
