// Preparing a cover image in Chromium, through "Load from file" with a stand-in for the private
// storage that records what it was given: large PNGs come back as WebP at most 1,600 pixels on
// the long side, small GIFs pass unchanged, and an image that stays too large is refused.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { waitForToast } from "./support/actions.mjs";
import { injectStorageFaults } from "./support/storage.mjs";
import { makeCard, seedWorkspace, toastText, workspaceOf } from "./board-fixtures.mjs";

let app;
before(async () => {
  app = await launchApp();
  await injectStorageFaults(app.page);
  await seedWorkspace(
    app,
    workspaceOf([
      {
        id: "board_cover",
        name: "Covers",
        lists: [{ id: "list_a", name: "A", cards: [makeCard(0, { id: "card_a" })] }],
      },
    ]),
  );
  await app.page.evaluate(() => {
    globalThis.uploaded = [];
    globalThis.__tambryStorageFaults.api.defineFeature({
      id: "storage-under-test",
      attachmentStorage: {
        uploadPrivateImage: async (file) => {
          // The GIF stand-in is only a header: its bytes, not its pixels, are what is checked.
          const bitmap = file.type === "image/gif" ? null : await createImageBitmap(file);
          globalThis.uploaded.push({ type: file.type, size: file.size, width: bitmap?.width, height: bitmap?.height });
          return { id: `attachment_${globalThis.uploaded.length}`, storagePath: `user/board/${file.name}` };
        },
      },
    });
  });
});
after(async () => {
  await app.close();
});

// Puts a generated image into the editor's file picker.
async function chooseGenerated(page, kind) {
  await page.evaluate(async (kind) => {
    let file;
    if (kind === "gif") {
      const bytes = new Uint8Array(500000);
      bytes.set([0x47, 0x49, 0x46, 0x38, 0x39, 0x61]);
      file = new File([bytes], "small.gif", { type: "image/gif" });
    } else if (kind === "noise") {
      const [width, height] = [2400, 2400];
      const canvas = new OffscreenCanvas(width, height);
      const context = canvas.getContext("2d");
      const pixels = context.createImageData(width, height);
      let seed = 7;
      for (let index = 0; index < pixels.data.length; index += 1) {
        seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
        pixels.data[index] = index % 4 === 3 ? 255 : seed >>> 24;
      }
      context.putImageData(pixels, 0, 0);
      file = new File([await canvas.convertToBlob({ type: "image/png" })], "noise.png", { type: "image/png" });
    } else {
      const [width, height] = [4000, 3000];
      const canvas = new OffscreenCanvas(width, height);
      const context = canvas.getContext("2d");
      const gradient = context.createLinearGradient(0, 0, width, height);
      gradient.addColorStop(0, "#204080");
      gradient.addColorStop(1, "#c08040");
      context.fillStyle = gradient;
      context.fillRect(0, 0, width, height);
      file = new File([await canvas.convertToBlob({ type: "image/png" })], `${kind}.png`, { type: "image/png" });
    }
    const transfer = new DataTransfer();
    transfer.items.add(file);
    const input = document.getElementById("cardCoverFileInput");
    input.files = transfer.files;
    input.dispatchEvent(new Event("change"));
  }, kind);
}

test("cover files: a large PNG becomes a resized WebP, a small GIF stays as it is", async () => {
  const { page } = app;
  await page.click('.task-card[data-card-id="card_a"] .card-title');
  await page.waitForSelector("#cardDialog[open]");
  await page.click("#cardCoverButton");

  await chooseGenerated(page, "photo");
  assert.equal(await toastText(page), "Cover image added. Save changes to keep it.");
  let [upload] = await page.evaluate(() => globalThis.uploaded);
  assert.equal(upload.type, "image/webp");
  assert.equal(Math.max(upload.width, upload.height), 1600);
  assert.ok(upload.size <= 700000);

  await chooseGenerated(page, "gif");
  await page.waitForFunction(() => globalThis.uploaded.length === 2);
  upload = (await page.evaluate(() => globalThis.uploaded))[1];
  assert.deepEqual([upload.type, upload.size], ["image/gif", 500000]);
});

// Chromium's WebP encoder gets any image under the limit by the fifth attempt (at most 723 pixels
// a side, about 0.3 MB even for noise), so the encoder here answers as one that cannot compress
// noise would: every result over the limit. What is checked is the page's part: five attempts
// shrinking as they go, then the refusal, and nothing handed to the storage.
test("cover files: an image still too large after five attempts is refused and nothing is uploaded", async () => {
  const { page } = app;
  await page.evaluate(() => {
    globalThis.uploaded = [];
    globalThis.attempts = [];
    const encode = OffscreenCanvas.prototype.convertToBlob;
    globalThis.restoreEncoder = () => (OffscreenCanvas.prototype.convertToBlob = encode);
    OffscreenCanvas.prototype.convertToBlob = async function (options) {
      const blob = await encode.call(this, options);
      if (options?.type !== "image/webp") return blob;
      globalThis.attempts.push([this.width, this.height, Number(options.quality.toFixed(2))]);
      return new Blob([blob, new Uint8Array(1100001)], { type: "image/webp" });
    };
  });
  try {
    if (!(await page.locator("#cardDialog[open]").count())) {
      await page.click('.task-card[data-card-id="card_a"] .card-title');
      await page.waitForSelector("#cardDialog[open]");
    }
    if (await page.locator("#cardCoverPanel").isHidden()) await page.click("#cardCoverButton");
    await chooseGenerated(page, "noise");
    await waitForToast(page, "That image is still too large after resizing. Try a smaller file.");
    assert.deepEqual(await page.evaluate(() => globalThis.attempts), [
      [1600, 1600, 0.84],
      [1312, 1312, 0.78],
      [1076, 1076, 0.72],
      [882, 882, 0.66],
      [723, 723, 0.64],
    ]);
    assert.deepEqual(await page.evaluate(() => globalThis.uploaded), []);
    assert.equal(await page.textContent("#cardCoverFileButton"), "Load from file");
  } finally {
    await page.evaluate(() => globalThis.restoreEncoder());
  }
});
