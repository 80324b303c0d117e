import { test } from "node:test";
import assert from "node:assert/strict";
import { isImageUrl, safeExternalUrl } from "./urls.js";

test("isImageUrl", () => {
  const cases = [
    ["https://cdn.example.com/shots/screen.PNG", true],
    ["https://cdn.example.com/shots/screen.", false],
    ["http://example.com/a.jpeg?x=1", true],
    ["https://example.com/a.WebP#frag", true],
    ["https://example.com/render?format=webp", true],
    ["https://example.com/render?format=PNG", true],
    ["https://example.com/render?format=webp2", false],
    ["https://example.com/file?content_type=image/png", true],
    ["https://example.com/file?content_type=text/plain", false],
    ["https://example.com/image.png.html", false],
    ["https://example.com/png", false],
    ["ftp://example.com/a.png", false],
    ["file:///home/user/a.png", false],
    ["javascript:alert(1)//.png", false],
    ["data:image/png;base64,iVBORw0KGgo=", true],
    ["DATA:IMAGE/JPEG;BASE64,/9j/", true],
    ["data:image/svg+xml;base64,PHN2Zz4=", false],
    ["a.png", false],
    ["", false],
    [null, false],
    [42, false],
  ];
  for (const [value, expected] of cases) assert.equal(isImageUrl(value), expected, String(value));
});

test("safeExternalUrl lets only http and https through, and inline images only when allowed", () => {
  const inline = "data:image/png;base64,iVBORw0KGgo=";
  const cases = [
    ["  https://example.com/a b  ", false, "https://example.com/a%20b"],
    ["HTTP://Example.COM", false, "http://example.com/"],
    ["example.com", false, ""],
    ["javascript:alert(1)", false, ""],
    ["ftp://example.com/file", false, ""],
    ["mailto:someone@example.com", false, ""],
    [inline, false, ""],
    [inline, true, inline],
    [` ${inline} `, true, inline],
    ["data:text/html;base64,PGI+", true, ""],
    ["", true, ""],
    [undefined, false, ""],
    [{ href: "https://x" }, false, ""],
  ];
  for (const [value, allowImageData, expected] of cases) {
    assert.equal(safeExternalUrl(value, allowImageData), expected, String(value));
  }
});
