import assert from "node:assert/strict";
import test from "node:test";
import { cloud } from "../cloud-state.js";
import { attachmentClock, attachmentPresenter, attachments, forgetAttachmentSession } from "./attachment-state.js";
import { ATTACHMENT_ORPHAN_GRACE_MS, orphanedObjects, ownCandidates } from "./cleanup.js";
import { collectPagedReferences, REFERENCE_PAGE_ROWS } from "./references.js";
import { cachePrivateAttachmentUrl, signingGroups } from "./signed-addresses.js";
import { reportAttachmentStorageError } from "./storage-reports.js";

const HOUR = 3600000;
const MINUTE = 60000;

// A signed-in user whose signings are counted and answered by `answer(path, count)`.
function signedIn(answer) {
  const calls = [];
  cloud.user = { id: "u-1" };
  cloud.client = {
    storage: {
      from: () => ({
        createSignedUrl: async (path, seconds) => {
          calls.push({ path, seconds });
          return answer(path, calls.length);
        },
      }),
    },
  };
  forgetAttachmentSession();
  return calls;
}

test("a cached address is reused while it has more than five minutes left, and re-signed after", async (t) => {
  let now = 1_000_000;
  attachmentClock.now = () => now;
  t.after(() => {
    attachmentClock.now = () => Date.now();
  });
  const calls = signedIn((path, count) => ({ data: { signedUrl: `https://files/${path}?t=${count}` }, error: null }));
  assert.equal(await cachePrivateAttachmentUrl("u-1/b/x.png"), "https://files/u-1/b/x.png?t=1");
  assert.equal(calls[0].seconds, 3600);
  now += HOUR - 6 * MINUTE;
  assert.equal(await cachePrivateAttachmentUrl("u-1/b/x.png"), "https://files/u-1/b/x.png?t=1", "6 minutes left");
  now += 2 * MINUTE;
  assert.equal(await cachePrivateAttachmentUrl("u-1/b/x.png"), "https://files/u-1/b/x.png?t=2", "4 minutes left");
  assert.equal(await cachePrivateAttachmentUrl("u-1/b/x.png", { force: true }), "https://files/u-1/b/x.png?t=3");
  assert.equal(calls.length, 3);
});

test("callers share one signing per path; a failure keeps the previous address; others' paths are never signed", async () => {
  let fail = false;
  const calls = signedIn((path, count) =>
    fail ? { data: null, error: { message: "network down" } } : { data: { signedUrl: `https://files/${count}` } },
  );
  const together = await Promise.all([1, 2, 3].map(() => cachePrivateAttachmentUrl("u-1/b/x.png")));
  assert.deepEqual(together, ["https://files/1", "https://files/1", "https://files/1"]);
  fail = true;
  assert.equal(await cachePrivateAttachmentUrl("u-1/b/x.png", { force: true }), "https://files/1");
  assert.equal(await cachePrivateAttachmentUrl("u-1/b/new.png"), "");
  assert.equal(await cachePrivateAttachmentUrl("u-2/b/x.png"), "");
  assert.equal(await cachePrivateAttachmentUrl("u-1/../u-2/x.png"), "");
  assert.deepEqual(
    calls.map((call) => call.path),
    ["u-1/b/x.png", "u-1/b/x.png", "u-1/b/new.png"],
  );
});

test("the same storage error toasts once within 30 seconds and is recorded every time", (t) => {
  let now = 5_000_000;
  attachmentClock.now = () => now;
  const toasts = [];
  const messages = [];
  const previous = { ...attachmentPresenter };
  Object.assign(attachmentPresenter, {
    toast: (text) => toasts.push(text),
    showStorageMessage: (text) => messages.push(text),
  });
  t.after(() => {
    Object.assign(attachmentPresenter, previous);
    attachmentClock.now = () => Date.now();
  });
  attachments.lastError = "";
  const error = { message: "Failed to fetch" };
  reportAttachmentStorageError(error, "save the image");
  now += 29_999;
  reportAttachmentStorageError(error, "save the image");
  reportAttachmentStorageError({ message: "quota" }, "save the image", { quiet: true });
  now += 30_000;
  reportAttachmentStorageError(error, "save the image");
  assert.equal(toasts.length, 2);
  assert.equal(messages.length, 4);
});

test("signing groups hold 20 paths each, in order", () => {
  const paths = Array.from({ length: 45 }, (_, index) => `p${index}`);
  const groups = signingGroups(paths);
  assert.deepEqual(
    groups.map((group) => group.length),
    [20, 20, 5],
  );
  assert.deepEqual(groups.flat(), paths);
});

test("orphans are unreferenced files past the grace period; forced, age does not matter", () => {
  const now = Date.parse("2027-01-03T12:00:00Z");
  const at = (hours) => new Date(now - hours * HOUR).toISOString();
  const objects = [
    { path: "u/b/old.png", created_at: at(25) },
    { path: "u/b/young.png", created_at: at(23) },
    { path: "u/b/exact.png", created_at: new Date(now - ATTACHMENT_ORPHAN_GRACE_MS).toISOString() },
    { path: "u/b/used.png", created_at: at(100) },
    { path: "u/b/updated-only.png", created_at: null, updated_at: at(30) },
    { path: "u/b/no-time.png", created_at: "not a time" },
  ];
  const references = new Set(["u/b/used.png"]);
  assert.deepEqual(
    orphanedObjects(objects, references, { now }).map((object) => object.path),
    ["u/b/old.png", "u/b/exact.png", "u/b/updated-only.png"],
  );
  assert.deepEqual(
    orphanedObjects(objects, references, { force: true, now }).map((object) => object.path),
    ["u/b/old.png", "u/b/young.png", "u/b/exact.png", "u/b/updated-only.png", "u/b/no-time.png"],
  );
});

test("removal candidates are the user's own paths, each once", () => {
  assert.deepEqual(ownCandidates(["u-1/b/a.png", "u-1/b/a.png", "u-2/b/a.png", "", null, "u-1/b/c.png"], "u-1"), [
    "u-1/b/a.png",
    "u-1/b/c.png",
  ]);
});

test("references are read in ranges of 500 rows until a short range, and any failed range fails them all", async () => {
  const rows = Array.from({ length: 1000 }, (_, index) => ({
    data: { boards: [{ cards: [{ attachments: [{ storagePath: `u/b/${index}.png` }] }] }] },
  }));
  const ranges = [];
  const read = async (from, to) => {
    ranges.push([from, to]);
    return { data: rows.slice(from, to + 1), error: null };
  };
  const paths = await collectPagedReferences(read, "data", new Set());
  assert.equal(paths.size, 1000);
  assert.deepEqual(ranges, [
    [0, REFERENCE_PAGE_ROWS - 1],
    [500, 999],
    [1000, 1499],
  ]);
  const failing = async (from) => (from ? { data: null, error: new Error("range failed") } : read(from, 499));
  await assert.rejects(collectPagedReferences(failing, "data", new Set()), /range failed/);
});
