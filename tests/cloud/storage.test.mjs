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
