// Private images against the test's own stand-in and its real bucket: uploading from the card
// editor, showing through signed addresses (and signing again when one runs out), the limits
// and refusals of what may be uploaded, removal when an edit drops an image, and the periodic
// clean-up with everything that keeps a file in use.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { createBoardThroughDialog, openBoardMenuFor, waitForToast } from "./support/actions.mjs";
import {
  addCard,
  cloudRow,
  freshDevice,
  launchCloudDevice,
  openCloudApp,
  signInThroughDialog,
  waitForSynced,
} from "./support/cloud-page.mjs";
import { runSql, startCloudStack } from "./support/cloud-stack.mjs";

const BUCKET = "board-attachments";
const MAX_BYTES = 10 * 1024 * 1024;
const TOO_LARGE = "That image is too large. Tambry allows images up to 10 MB.";

let cloud;
let device;
const signings = [];
const removals = [];

before(async () => {
  cloud = startCloudStack("attachments");
  device = await launchCloudDevice(cloud.settings);
  device.page.on("request", (request) => {
    const url = request.url();
    if (url.includes(`/storage/v1/object/sign/${BUCKET}`) && request.method() === "POST") signings.push(url);
    if (url.endsWith(`/storage/v1/object/${BUCKET}`) && request.method() === "DELETE")
      removals.push(request.postData() || "");
  });
});

after(async () => {
  await device?.close();
  cloud?.stop();
});

// A signed-in device with one board holding one card "Crash report".
async function signedInWithCard(label) {
  const account = await cloud.newAccount(label, { username: `${label}_${Date.now() % 100000}` });
  const page = device.page;
  await freshDevice(device);
  await createBoardThroughDialog(page, `${label} board`);
  await addCard(page, "Crash report");
  await signInThroughDialog(page, account);
  await waitForSynced(page);
  return { account, page };
}

async function openCardEditor(page, title = "Crash report") {
  await page.locator(".task-card .card-title", { hasText: title }).first().click();
  await page.waitForSelector("#cardDialog[open]");
  await page.click("#cardCoverButton");
}

// Puts a generated file into the editor's picker: a noise PNG (whose trailing bytes pad it to
// exactly `size`), or raw bytes of the given type.
async function chooseFile(page, { kind = "png", size, name = "shot.png", type = "image/png" }) {
  await page.evaluate(
    async ({ kind, size, name, type }) => {
      let parts;
      if (kind === "png") {
        const [width, height] = [900, 900];
        const canvas = new OffscreenCanvas(width, height);
        const context = canvas.getContext("2d");
        const pixels = context.createImageData(width, height);
        let seed = 11;
        for (let index = 0; index < pixels.data.length; index += 1) {
          seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
          pixels.data[index] = index % 4 === 3 ? 255 : seed >>> 24;
        }
        context.putImageData(pixels, 0, 0);
        const png = await canvas.convertToBlob({ type: "image/png" });
        if (png.size > size) throw new Error(`the generated PNG has ${png.size} bytes`);
        parts = [png, new Uint8Array(size - png.size)];
      } else {
        parts = [new Uint8Array(size).fill(kind === "text" ? 65 : 0)];
      }
      const transfer = new DataTransfer();
      transfer.items.add(new File(parts, name, { type }));
      const input = document.getElementById("cardCoverFileInput");
      input.files = transfer.files;
      input.dispatchEvent(new Event("change"));
    },
    { kind, size, name, type },
  );
}

async function bucketFiles(client, userId) {
  const files = client.storage.from(BUCKET);
  const { data: folders } = await files.list(userId);
  const paths = [];
  for (const folder of folders || []) {
    if (folder.id) paths.push(`${userId}/${folder.name}`);
    else
      for (const file of (await files.list(`${userId}/${folder.name}`)).data || [])
        paths.push(`${userId}/${folder.name}/${file.name}`);
  }
  return paths.sort();
}

function waitForImageLoaded(page, selector) {
  return page.waitForFunction(
    (css) => {
      const image = document.querySelector(css);
      return Boolean(image?.complete && image.naturalWidth > 0) && image.src;
    },
    selector,
    { timeout: 15000 },
  );
}

const EDITOR_IMAGE = "#cardAttachmentList .attachment-preview img";
const TILE_IMAGE = ".task-card .card-cover img";

async function latestToast(page) {
  return page.evaluate(() => globalThis.__toastsSeen.at(-1));
}

test("a 3 MB PNG from a file shows through a signed address, is stored as its path only and shows again after a reload", async () => {
  const { account, page } = await signedInWithCard("upload");
  await openCardEditor(page);
  await chooseFile(page, { size: 3 * 1024 * 1024, name: "crash screenshot.png" });
  await waitForToast(page, "Cover image added. Save changes to keep it.");
  const signedPrefix = `${cloud.stack.url}/storage/v1/object/sign/${BUCKET}/${account.userId}/`;
  const editorSource = await (await waitForImageLoaded(page, EDITOR_IMAGE)).jsonValue();
  assert.ok(editorSource.startsWith(signedPrefix), editorSource);
  assert.equal(await page.textContent("#cardAttachmentList .attachment-label"), "crash screenshot.png");
  await page.click("#cardSaveButton");
  const tileSource = await (await waitForImageLoaded(page, TILE_IMAGE)).jsonValue();
  assert.ok(tileSource.startsWith(signedPrefix), tileSource);
  await waitForSynced(page);

  const row = await cloudRow(account.client);
  const card = row.data.boards[0].lists[0].cards[0];
  const [attachment] = card.attachments;
  const [stored] = await bucketFiles(account.client, account.userId);
  assert.equal(attachment.storagePath, stored);
  assert.match(stored, new RegExp(`^${account.userId}/${row.data.boards[0].id}/attachment_[0-9a-f-]+\\.webp$`));
  assert.ok(!attachment.url, "no address is stored");
  const text = JSON.stringify(row.data);
  assert.ok(!text.includes("token=") && !/data:image/i.test(text), "neither a signed address nor image data is stored");

  await page.reload();
  await openCloudApp(device);
  const again = await (await waitForImageLoaded(page, TILE_IMAGE)).jsonValue();
  assert.ok(again.startsWith(signedPrefix), again);
});

test("the size limit is exact, bad files are refused with a clear text, and nothing refused is uploaded", async () => {
  const { account, page } = await signedInWithCard("limits");
  await openCardEditor(page);
  await chooseFile(page, { size: MAX_BYTES, name: "exact.png" });
  await waitForToast(page, "Cover image added. Save changes to keep it.");
  assert.equal((await bucketFiles(account.client, account.userId)).length, 1, "exactly 10 MiB is taken");

  const refusals = [
    [{ size: MAX_BYTES + 1, name: "one-more.png" }, TOO_LARGE],
    [{ kind: "zeros", size: 200 * 1024 * 1024, name: "huge.png" }, TOO_LARGE],
    [{ kind: "zeros", size: 0, name: "empty.png" }, "That file is empty. Choose an image file."],
    [
      { kind: "text", size: 64, name: "notes.txt", type: "text/plain" },
      "That file type is not allowed. Use JPG, PNG, WebP, or GIF.",
    ],
    [{ kind: "text", size: 64, name: "fake.png" }, "That image could not be loaded."],
    [
      { kind: "zeros", size: 1000, name: "..\\..\\shot.png" },
      "That file name cannot be used. Rename the file and try again.",
    ],
    [
      { kind: "zeros", size: 1000, name: "shot\u0007.png" },
      "That file name cannot be used. Rename the file and try again.",
    ],
  ];
  for (const [file, message] of refusals) {
    const before = (await page.evaluate(() => globalThis.__toastsSeen.length)) || 0;
    await chooseFile(page, file);
    await page.waitForFunction((count) => globalThis.__toastsSeen.length > count, before);
    assert.equal(await latestToast(page), message, file.name);
    await page.waitForFunction(() => !document.getElementById("cardCoverFileButton").disabled);
  }
  assert.equal((await bucketFiles(account.client, account.userId)).length, 1, "nothing refused reached the bucket");
  assert.equal(
    await page.locator("#cardAttachmentList .attachment-label").count(),
    1,
    "the refused files added no attachment",
  );
});

test("an address about to run out is signed again on its next use; one that ran out early is re-signed when it fails", async () => {
  const { page } = await signedInWithCard("expiry");
  await openCardEditor(page);
  await chooseFile(page, { size: 3 * 1024 * 1024 });
  await waitForToast(page, "Cover image added. Save changes to keep it.");
  await page.click("#cardSaveButton");
  const first = await (await waitForImageLoaded(page, TILE_IMAGE)).jsonValue();

  // 56 minutes later the hour's address has less than the five-minute margin left. (A second
  // passes first, so the new address differs from the old in its issue time.)
  await page.waitForTimeout(1100);
  const signedBefore = signings.length;
  await page.evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    api.attachmentClock.now = () => Date.now() + 56 * 60 * 1000;
    api.render();
  });
  const second = await (
    await page.waitForFunction((old) => {
      const image = document.querySelector(".task-card .card-cover img");
      return image && image.src !== old && image.complete && image.naturalWidth > 0 && image.src;
    }, first)
  ).jsonValue();
  assert.equal(signings.length, signedBefore + 1, "one new address was signed");

  // The service lets the next address live one second only, and the image reaches the service
  // after that second (a machine that slept past its hour): the image that fails asks once for
  // a new address, which loads.
  const slowImages = "**/storage/v1/object/sign/**";
  await page.route(slowImages, async (route) => {
    if (route.request().method() === "GET") await new Promise((done) => setTimeout(done, 1600));
    await route.continue();
  });
  await page.waitForTimeout(1100);
  const beforeShort = signings.length;
  await page.evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    api.signingRequest.seconds = 1;
    api.attachmentClock.now = () => Date.now() + 112 * 60 * 1000;
    api.render();
  });
  const shortLived = await (
    await page.waitForFunction((old) => {
      const image = document.querySelector(".task-card .card-cover img");
      if (!image || image.src === old) return false;
      globalThis.__tambryStorageFaults.api.signingRequest.seconds = 3600;
      return image.src;
    }, second)
  ).jsonValue();
  await page.waitForFunction((expired) => {
    const image = document.querySelector(".task-card .card-cover img");
    return image && image.src !== expired && image.complete && image.naturalWidth > 0;
  }, shortLived);
  assert.equal(signings.length, beforeShort + 2, "the address that ran out was signed again once");
  await page.unroute(slowImages);
  await page.evaluate(() => {
    globalThis.__tambryStorageFaults.api.attachmentClock.now = () => Date.now();
  });
});

test("an image uploaded and removed before saving leaves the bucket once the save is stored, not before", async () => {
  const { account, page } = await signedInWithCard("remove");
  await openCardEditor(page);
  await chooseFile(page, { size: 3 * 1024 * 1024 });
  await waitForToast(page, "Cover image added. Save changes to keep it.");
  assert.equal((await bucketFiles(account.client, account.userId)).length, 1);
  await page.click('#cardAttachmentList [aria-label="Remove attachment"]');
  // The disk is slow: the card's save waits, and so does the removal.
  await page.evaluate(() => {
    const faults = globalThis.__tambryStorageFaults;
    faults.holdWrites = new Promise((resolve) => (faults.releaseWrites = resolve));
  });
  await page.click("#cardSaveButton");
  await page.waitForTimeout(1000);
  assert.equal((await bucketFiles(account.client, account.userId)).length, 1, "kept while the save waits");
  await page.evaluate(() => {
    const faults = globalThis.__tambryStorageFaults;
    faults.holdWrites = null;
    faults.releaseWrites();
  });
  for (let attempt = 0; attempt < 50 && (await bucketFiles(account.client, account.userId)).length; attempt += 1)
    await page.waitForTimeout(200);
  assert.deepEqual(await bucketFiles(account.client, account.userId), []);
});

test("a path in another user's folder is never signed, shown or removed", async () => {
  const owner = await cloud.newAccount("owner");
  const theirPath = `${owner.userId}/board_x/attachment_theirs.png`;
  const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0]);
  const uploaded = await owner.client.storage.from(BUCKET).upload(theirPath, new Blob([png], { type: "image/png" }));
  assert.equal(uploaded.error, null);
  const { page } = await signedInWithCard("intruder");
  await page.evaluate((path) => {
    const { api } = globalThis.__tambryStorageFaults;
    const card = api.state.boards[0].lists[0].cards[0];
    card.attachments = [{ id: "attachment_theirs", label: "Their image", url: "", storagePath: path, isImage: true }];
    api.saveState();
    api.render();
  }, theirPath);
  const signedBefore = signings.length;
  await openCardEditor(page);
  assert.equal(await page.locator(EDITOR_IMAGE).count(), 0);
  assert.equal(await page.locator(TILE_IMAGE).count(), 0);
  await page.click('#cardAttachmentList [aria-label="Remove attachment"]');
  await page.click("#cardSaveButton");
  await waitForSynced(page);
  await page.waitForTimeout(500);
  assert.ok(
    signings.slice(signedBefore).every((url) => !url.includes(owner.userId)),
    "the other user's path was never sent for signing",
  );
  assert.ok(
    removals.every((body) => !body.includes(owner.userId)),
    "the other user's path was never sent for removal",
  );
  assert.deepEqual(await bucketFiles(owner.client, owner.userId), [theirPath]);
});

test("the clean-up removes an unused file past the grace, keeps a younger one and every file a record names; the maintenance entries audit and clean", async () => {
  const account = await cloud.newAccount("cleanup", { username: `cleanup_${Date.now() % 100000}` });
  const files = account.client.storage.from(BUCKET);
  const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3, 4]);
  const path = (name) => `${account.userId}/board_old/${name}.png`;
  const names = ["old", "young", "archived", "revision", "backup"];
  for (const name of names)
    assert.equal((await files.upload(path(name), new Blob([png], { type: "image/png" }))).error, null);
  const hours = { old: 25, young: 23, archived: 25, revision: 25, backup: 25 };
  for (const name of names)
    runSql(
      cloud.stack,
      `update storage.objects set created_at = now() - interval '${hours[name]} hours' where name = '${path(name)}'`,
    );
  const card = (name) => ({
    id: `card_${name}`,
    title: name,
    attachments: [{ id: `a_${name}`, storagePath: path(name) }],
  });
  const archive = await account.client.from("board_card_archive").insert({
    user_id: account.userId,
    board_id: "board_old",
    card_id: "card_archived",
    stage_id: "list:list_a",
    data: card("archived"),
  });
  assert.equal(archive.error, null);
  const revision = await account.client.from("board_revisions").insert({
    id: "revision_old",
    user_id: account.userId,
    board_id: "board_old",
    data: { id: "revision_old", snapshot: { lists: [{ cards: [card("revision")] }] } },
  });
  assert.equal(revision.error, null);
  const backup = await account.client.from("board_backups").insert({
    user_id: account.userId,
    data: { schemaVersion: 11, boards: [{ id: "board_old", lists: [{ cards: [card("backup")] }] }] },
  });
  assert.equal(backup.error, null);

  const page = device.page;
  await freshDevice(device);
  await createBoardThroughDialog(page, "Clean board");
  await signInThroughDialog(page, account);
  await waitForSynced(page);
  // The first clean-up comes 2.5 seconds after the cloud load.
  for (
    let attempt = 0;
    attempt < 50 && (await bucketFiles(account.client, account.userId)).includes(path("old"));
    attempt += 1
  )
    await page.waitForTimeout(200);
  assert.deepEqual(
    await bucketFiles(account.client, account.userId),
    ["archived", "backup", "revision", "young"].map(path),
  );

  await page.click("#settingsButton");
  await page.click("#auditAttachmentsButton");
  await waitForToast(page, "Image audit complete: 4 stored, 1 unused, no files changed.");
  assert.equal(await page.textContent("#storageMessage"), "4 stored, 1 unused, no files changed.");
  assert.equal((await bucketFiles(account.client, account.userId)).length, 4);

  await page.click("#settingsButton");
  await page.click("#cleanupAttachmentsButton");
  await page.waitForSelector("#actionConfirmDialog[open]");
  assert.equal(await page.textContent("#actionConfirmTitle"), "Clean unused images?");
  await page.click("#actionConfirmSubmit");
  await waitForToast(page, "Removed 1 unused image");
  assert.deepEqual(await bucketFiles(account.client, account.userId), ["archived", "backup", "revision"].map(path));
});

// Uploads small PNG files straight to the bucket (as another device would) and backdates them.
async function storeFiles(account, ages) {
  const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3, 4]);
  const paths = {};
  for (const [name, hours] of Object.entries(ages)) {
    paths[name] = `${account.userId}/board_elsewhere/${name}.png`;
    const { error } = await account.client.storage
      .from(BUCKET)
      .upload(paths[name], new Blob([png], { type: "image/png" }));
    assert.equal(error, null);
    runSql(
      cloud.stack,
      `update storage.objects set created_at = now() - interval '${hours} hours' where name = '${paths[name]}'`,
    );
  }
  return paths;
}

test("deleting a board removes its images once saved, and the sweep after it keeps a young file no record names", async () => {
  const { account, page } = await signedInWithCard("boarddelete");
  await openCardEditor(page);
  await chooseFile(page, { size: 3 * 1024 * 1024 });
  await waitForToast(page, "Cover image added. Save changes to keep it.");
  await page.click("#cardSaveButton");
  await waitForSynced(page);
  const [boardImage] = await bucketFiles(account.client, account.userId);
  const others = await storeFiles(account, { draft: 1, stale: 30 });
  await createBoardThroughDialog(page, "Second board");
  await openBoardMenuFor(page, "boarddelete board");
  await page.click('#boardMenuPopover [data-board-action="delete"]');
  await page.click("#actionConfirmSubmit");
  await waitForToast(page, "Board deleted");
  for (let attempt = 0; attempt < 50; attempt += 1) {
    const files = await bucketFiles(account.client, account.userId);
    if (!files.includes(boardImage) && !files.includes(others.stale)) break;
    await page.waitForTimeout(200);
  }
  assert.deepEqual(await bucketFiles(account.client, account.userId), [others.draft]);
});

test("images embedded by older versions move into private storage at sign-in, one failure leaving that one embedded", async () => {
  const account = await cloud.newAccount("embedded", { username: `embedded_${Date.now() % 100000}` });
  const page = device.page;
  await freshDevice(device);
  await createBoardThroughDialog(page, "Old board");
  const pixel =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
  await page.evaluate((image) => {
    const { api } = globalThis.__tambryStorageFaults;
    const board = api.state.boards[0];
    if (!board.lists.length) board.lists.push({ id: "list_todo", name: "Todo", cards: [] });
    board.lists[0].cards.push(
      ...["one", "two", "three"].map((name) => ({
        id: `card_${name}`,
        title: name,
        attachments: [{ id: `attachment_${name}`, label: `${name}.png`, url: image, isImage: true }],
      })),
    );
    api.saveState();
    api.render();
  }, pixel);
  // The service refuses the third image.
  await page.route("**/storage/v1/object/board-attachments/**attachment_three*", (route) =>
    route.request().method() === "POST"
      ? route.fulfill({ status: 500, contentType: "application/json", body: '{"message":"disk failed"}' })
      : route.fallback(),
  );
  await signInThroughDialog(page, account);
  await waitForToast(page, "2 existing images moved to private storage");
  await waitForSynced(page);
  const cards = (await cloudRow(account.client)).data.boards[0].lists[0].cards;
  const [one, two, three] = ["card_one", "card_two", "card_three"].map(
    (id) => cards.find((card) => card.id === id).attachments[0],
  );
  const boardId = (await cloudRow(account.client)).data.boards[0].id;
  assert.equal(one.storagePath, `${account.userId}/${boardId}/attachment_one.png`);
  assert.equal(two.storagePath, `${account.userId}/${boardId}/attachment_two.png`);
  assert.ok(!one.url && !two.url);
  assert.equal(three.url, pixel, "the image that failed stays embedded");
  assert.deepEqual(await bucketFiles(account.client, account.userId), [one.storagePath, two.storagePath]);
  const history = await page.evaluate(async (id) => {
    const { api } = globalThis.__tambryStorageFaults;
    await api.revisionRecordingSettled?.();
    return (api.state.boards.find((board) => board.id === id).revisions || []).map(
      (entry) => entry.changes || entry.summary,
    );
  }, boardId);
  assert.ok(JSON.stringify(history).includes("Moved 2 embedded images to private storage"), JSON.stringify(history));
  await page.unroute("**/storage/v1/object/board-attachments/**attachment_three*");
});

test("signed out, Load from file opens the sign-in dialog and the maintenance entries are absent", async () => {
  const page = device.page;
  await freshDevice(device);
  await createBoardThroughDialog(page, "Local board");
  await addCard(page, "Crash report");
  await openCardEditor(page);
  assert.ok(await page.isVisible("#cardCoverFileButton"));
  await page.click("#cardCoverFileButton");
  await page.waitForSelector("#authDialog[open]");
  await page.keyboard.press("Escape");
  await page.keyboard.press("Escape");
  await page.click("#settingsButton");
  assert.equal(await page.locator("#cleanupAttachmentsButton, #auditAttachmentsButton").count(), 0);
});
