import assert from "node:assert/strict";
import test from "node:test";
import { imageFileProblem, imageKindOfBytes, ATTACHMENT_MAX_BYTES } from "./image-file-checks.js";
import { decodeInlineImage } from "./embedded-images.js";
import { attachmentStorageError } from "./storage-errors.js";
import { isOwnAttachmentPath, privateAttachmentPath, storageFileExtension } from "./storage-paths.js";

test("the stored extension comes from a known name ending, else from the type", () => {
  const cases = [
    [{ name: "photo.JPG", type: "image/jpeg" }, "jpg"],
    [{ name: "scan", type: "image/png" }, "png"],
    [{ name: "png", type: "" }, "png"],
    [{ name: "IMG_0001.HEIC", type: "image/heic" }, "webp"],
    [{ name: "anim.tar.gif", type: "" }, "gif"],
    [{ name: "clip.bmp", type: "image/gif" }, "gif"],
    [{ name: "../evil", type: "image/png" }, "png"],
  ];
  for (const [file, extension] of cases) assert.equal(storageFileExtension(file), extension, file.name);
});

test("paths are laid out per user and board, and only the user's own folder counts as theirs", () => {
  assert.equal(privateAttachmentPath("u-1", "board_a", "attachment_x", "png"), "u-1/board_a/attachment_x.png");
  assert.equal(privateAttachmentPath("u-1", "../u-2", "attachment_x", "png"), "");
  const own = [
    ["u-1/board_a/x.png", true],
    ["u-1/x.png", true],
    ["u-2/board_a/x.png", false],
    ["u-10/board_a/x.png", false],
    ["u-1/../u-2/x.png", false],
    ["u-1//x.png", false],
    ["u-1/board_a/x\u0000.png", false],
    ["u-1\\..\\u-2/x.png", false],
    [42, false],
  ];
  for (const [path, expected] of own) assert.equal(isOwnAttachmentPath(path, "u-1"), expected, String(path));
  assert.equal(isOwnAttachmentPath("u-1/x.png", ""), false);
});

test("a chosen file is refused when empty, too large, not an image or badly named", () => {
  const file = (name, type, size) => ({ name, type, size });
  const cases = [
    [file("shot.png", "image/png", ATTACHMENT_MAX_BYTES), ""],
    [
      file("shot.png", "image/png", ATTACHMENT_MAX_BYTES + 1),
      "That image is too large. Tambry allows images up to 10 MB.",
    ],
    [file("shot.png", "image/png", 200 * 1024 * 1024), "That image is too large. Tambry allows images up to 10 MB."],
    [file("shot.png", "image/png", 0), "That file is empty. Choose an image file."],
    [file("notes.txt", "text/plain", 10), "That file type is not allowed. Use JPG, PNG, WebP, or GIF."],
    [file("../../shot.png", "image/png", 10), "That file name cannot be used. Rename the file and try again."],
    [file("shot\u0007.png", "image/png", 10), "That file name cannot be used. Rename the file and try again."],
    [null, "That file type is not allowed. Use JPG, PNG, WebP, or GIF."],
  ];
  for (const [chosen, expected] of cases) assert.equal(imageFileProblem(chosen), expected, chosen?.name);
});

test("the first bytes tell the image kinds apart from anything else", () => {
  const bytes = (...values) => new Uint8Array(values);
  assert.equal(imageKindOfBytes(bytes(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0)), "png");
  assert.equal(imageKindOfBytes(bytes(0xff, 0xd8, 0xff, 0xe0)), "jpeg");
  assert.equal(imageKindOfBytes(bytes(0x47, 0x49, 0x46, 0x38, 0x39, 0x61)), "gif");
  const webp = new TextEncoder().encode("RIFF\u0000\u0000\u0000\u0000WEBPVP8 ");
  assert.equal(imageKindOfBytes(webp), "webp");
  assert.equal(imageKindOfBytes(new TextEncoder().encode("RIFF\u0000\u0000\u0000\u0000WAVE")), "");
  assert.equal(imageKindOfBytes(new TextEncoder().encode("<script>alert(1)</script>")), "");
  assert.equal(imageKindOfBytes(new Uint8Array(0)), "");
});

test("storage failures read as one text each; the first matching rule wins", () => {
  const cases = [
    [
      { message: "Quota exceeded" },
      "Private image storage is full. Remove unused images or increase the Supabase storage allowance.",
    ],
    [
      { message: "The object exceeded the maximum allowed size" },
      "That image is too large. Tambry allows images up to 10 MB.",
    ],
    [{ message: "", status: 413 }, "That image is too large. Tambry allows images up to 10 MB."],
    [{ message: "mime type text/html is not supported" }, "That file type is not allowed. Use JPG, PNG, WebP, or GIF."],
    [{ message: "invalid content-type" }, "That file type is not allowed. Use JPG, PNG, WebP, or GIF."],
    [
      { message: "new row violates row-level security policy" },
      "Tambry could not access your private image storage. Sign in again, then retry.",
    ],
    [{ error: "Forbidden" }, "Tambry could not access your private image storage. Sign in again, then retry."],
    [
      { message: "x", statusCode: "403" },
      "Tambry could not access your private image storage. Sign in again, then retry.",
    ],
    [new TypeError("Failed to fetch"), "Tambry could not reach private image storage. Check the connection and retry."],
    // "quota" comes before "network" in the table
    [
      { message: "network quota reached" },
      "Private image storage is full. Remove unused images or increase the Supabase storage allowance.",
    ],
    ["  bucket missing  ", "Could not save the image: bucket missing"],
    // "row" and "level" one character apart only
    [{ message: "row limit at this level" }, "Could not save the image: row limit at this level"],
    [null, "Could not save the image."],
  ];
  for (const [error, expected] of cases) assert.equal(attachmentStorageError(error, "save the image"), expected);
  assert.equal(attachmentStorageError({}), "Could not access private image storage.");
  assert.equal(attachmentStorageError({ error: { code: 7 } }), 'Could not access private image storage: {"code":7}');
});

test("inline image data is read into bytes with its type; anything unreadable gives null", () => {
  const png = decodeInlineImage("data:image/PNG;base64,iVBO Rw0K");
  assert.equal(png.type, "image/png");
  assert.deepEqual([...png.bytes], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a]);
  assert.deepEqual([...decodeInlineImage("data:image/svg+xml,%3Csvg%3E").bytes], [...Buffer.from("<svg>")]);
  assert.equal(decodeInlineImage("data:image/png;base64,@@@@"), null);
  assert.equal(decodeInlineImage("https://example.com/a.png"), null);
});
