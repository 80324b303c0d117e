import assert from "node:assert/strict";
import { test } from "node:test";
import { newUser, rawFetch, stack } from "./stack.mjs";

const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3, 4]);
const bucket = "board-attachments";

test("upload, duplicate refused, signed URL, list, remove", async () => {
  const { supabase, user } = await newUser("files");
  const files = supabase.storage.from(bucket);
  const path = `${user.id}/board-1/pic one.png`;
  const blob = new Blob([png], { type: "image/png" });

  const up = await files.upload(path, blob, { upsert: false, contentType: "image/png" });
  assert.equal(up.error, null);
  assert.equal(up.data.fullPath, `${bucket}/${path}`);
  const dup = await files.upload(path, blob, { upsert: false });
  assert.equal(dup.error.message, "The resource already exists");
  await files.upload(`${user.id}/board-1/b.png`, new Blob([png], { type: "image/png" }));
  await files.upload(`${user.id}/board-2/c.png`, png.buffer, { contentType: "image/png" });

  const signed = await files.createSignedUrl(path, 60);
  assert.equal(signed.error, null);
  const fetched = await fetch(signed.data.signedUrl);
  assert.equal(fetched.status, 200);
  assert.equal(fetched.headers.get("content-type"), "image/png");
  assert.deepEqual(new Uint8Array(await fetched.arrayBuffer()), png);
  const tampered = await fetch(signed.data.signedUrl.replace("pic%20one", "b"));
  assert.equal(tampered.status, 400);

  const many = await files.createSignedUrls([path, `${user.id}/board-1/missing.png`], 60);
  assert.equal(many.data[0].error, null);
  assert.ok(many.data[0].signedUrl);
  assert.equal(many.data[1].signedUrl, null);

  const top = await files.list(user.id);
  assert.deepEqual(
    top.data.map((e) => [e.name, e.id === null]),
    [
      ["board-1", true],
      ["board-2", true],
    ],
  );
  const inside = await files.list(`${user.id}/board-1`, { limit: 10, offset: 0 });
  assert.deepEqual(
    inside.data.map((e) => e.name),
    ["b.png", "pic one.png"],
  );
  assert.equal(inside.data[0].metadata.mimetype, "image/png");

  const removed = await files.remove([path, `${user.id}/board-2/c.png`]);
  assert.equal(removed.error, null);
  assert.equal(removed.data.length, 2);
  assert.equal((await fetch(signed.data.signedUrl)).status, 400);
  const rest = await files.list(`${user.id}/board-1`);
  assert.deepEqual(
    rest.data.map((e) => e.name),
    ["b.png"],
  );
});

test("an expired or forged signed URL is refused", async () => {
  const { supabase, user } = await newUser("expiry");
  const files = supabase.storage.from(bucket);
  const path = `${user.id}/b/x.png`;
  await files.upload(path, new Blob([png], { type: "image/png" }));
  const signed = await files.createSignedUrl(path, 1);
  await new Promise((resolve) => setTimeout(resolve, 2100));
  const expired = await fetch(signed.data.signedUrl);
  assert.equal(expired.status, 400);
  assert.match((await expired.json()).message, /exp/);
  const forged = await fetch(`${stack.url}/storage/v1/object/sign/${bucket}/${path}?token=eyJhbGciOiJIUzI1NiJ9.e30.x`);
  assert.equal(forged.status, 400);
});

test("policies confine each owner to their own folder and to images", async () => {
  const owner = await newUser("files-owner");
  const other = await newUser("files-other");
  const path = `${owner.user.id}/b/private.png`;
  await owner.supabase.storage.from(bucket).upload(path, new Blob([png], { type: "image/png" }));
  const theirs = other.supabase.storage.from(bucket);

  const sign = await theirs.createSignedUrl(path, 60);
  assert.ok(sign.error);
  const list = await theirs.list(owner.user.id);
  assert.deepEqual(list.data, []);
  const write = await theirs.upload(`${owner.user.id}/b/intruder.png`, new Blob([png], { type: "image/png" }));
  assert.ok(write.error);
  const removed = await theirs.remove([path]);
  assert.deepEqual(removed.data, []);
  const stillThere = await owner.supabase.storage.from(bucket).createSignedUrl(path, 60);
  assert.equal(stillThere.error, null);

  const script = await owner.supabase.storage
    .from(bucket)
    .upload(`${owner.user.id}/b/page.html`, new Blob(["<script>"], { type: "text/html" }));
  assert.ok(script.error);
  for (const name of [`${owner.user.id}//x.png`, `/${owner.user.id}/b/x.png`, `${owner.user.id}/b/x.png%00.html`]) {
    const res = await rawFetch(`/storage/v1/object/${bucket}/${name}`, {
      method: "POST",
      headers: { Authorization: `Bearer ${owner.session.access_token}`, "Content-Type": "image/png" },
      body: png,
    });
    assert.equal(res.status, 400, name);
  }
});

test("uploads are taken up to the bucket's 10 MiB and refused past it; other bodies keep the lower caps", async () => {
  const { supabase, user, session } = await newUser("large-files");
  const files = supabase.storage.from(bucket);
  const limit = 10 * 1024 * 1024;
  const bytes = new Uint8Array(limit + 1024 * 1024);
  bytes.set(png);
  // A Blob goes as multipart/form-data, as the page sends it; an ArrayBuffer as the raw bytes.
  const uploads = [
    ["a file of exactly 10 MiB", new Blob([bytes.subarray(0, limit)], { type: "image/png" }), null],
    ["raw bytes of exactly 10 MiB", bytes.buffer.slice(0, limit), null],
    ["a file one byte larger", new Blob([bytes.subarray(0, limit + 1)], { type: "image/png" }), 413],
    ["raw bytes one byte larger", bytes.buffer.slice(0, limit + 1), 413],
    // refused from its declared length, before the body is read
    ["raw bytes 1 MiB larger", bytes.buffer, 413],
  ];
  for (const [index, [label, body, refused]] of uploads.entries()) {
    const { data, error } = await files.upload(`${user.id}/big/${index}.png`, body, { contentType: "image/png" });
    if (refused) {
      assert.equal(error?.status, refused, label);
      assert.equal(error.statusCode, "413", label);
      assert.equal(error.message, "The object exceeded the maximum allowed size", label);
    } else {
      assert.equal(error, null, label);
      assert.equal(data.path, `${user.id}/big/${index}.png`, label);
    }
  }
  const stored = await files.list(`${user.id}/big`);
  assert.deepEqual(
    stored.data.map((entry) => [entry.name, entry.metadata.size]),
    [
      ["0.png", limit],
      ["1.png", limit],
    ],
  );

  // Everything that is not an upload keeps its lower cap, even under /storage/v1/object/.
  const nineMiB = "x".repeat(9 * 1024 * 1024);
  const headers = { Authorization: `Bearer ${session.access_token}`, "Content-Type": "application/json" };
  const others = [
    [
      "REST insert past its own cap",
      "/rest/v1/board_revisions",
      JSON.stringify({ id: "x", data: "x".repeat(5 << 20) }),
    ],
    ["REST insert", "/rest/v1/board_revisions", nineMiB],
    ["sign-up", "/auth/v1/signup", nineMiB],
    ["signing object addresses", `/storage/v1/object/sign/${bucket}`, nineMiB],
    ["listing objects", `/storage/v1/object/list/${bucket}`, nineMiB],
  ];
  for (const [label, path, body] of others) {
    const res = await rawFetch(path, { method: "POST", headers, body });
    assert.equal(res.status, 413, label);
  }
  // A chunked body has no declared length: the cap counts it as it comes.
  const chunked = await rawFetch("/rest/v1/board_revisions", {
    method: "POST",
    headers,
    duplex: "half",
    body: new Blob([nineMiB]).stream(),
  });
  assert.equal(chunked.status, 413, "a chunked REST body");
});
