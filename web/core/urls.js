// Web addresses that may reach the page: only http and https pass, plus inline images where the
// caller allows them. Everything else (javascript:, file:, ftp:, unparsable text) becomes empty.

const INLINE_IMAGE = /^data:image\/(?:avif|gif|jpeg|jpg|png|webp);base64,/i;
const IMAGE_PATH = /\.(?:avif|gif|jpg|jpeg|png|webp)$/i;
const IMAGE_FORMATS = new Set(["avif", "gif", "jpg", "jpeg", "png", "webp"]);

export function isInlineImageUrl(value) {
  return typeof value === "string" && INLINE_IMAGE.test(value.trim());
}

function parseWebUrl(text) {
  try {
    const url = new URL(text);
    return url.protocol === "http:" || url.protocol === "https:" ? url : null;
  } catch {
    return null;
  }
}

export function safeExternalUrl(value, allowImageData = false) {
  const text = typeof value === "string" ? value.trim() : "";
  if (!text) return "";
  if (allowImageData && INLINE_IMAGE.test(text)) return text;
  const url = parseWebUrl(text);
  return url ? url.href : "";
}

export function isImageUrl(value) {
  if (typeof value !== "string") return false;
  const text = value.trim();
  if (INLINE_IMAGE.test(text)) return true;
  const url = text ? parseWebUrl(text) : null;
  if (!url) return false;
  if (IMAGE_PATH.test(url.pathname)) return true;
  const contentType = url.searchParams.get("content_type");
  if (contentType !== null && contentType.startsWith("image/")) return true;
  const format = url.searchParams.get("format");
  return format !== null && IMAGE_FORMATS.has(format.toLowerCase());
}
