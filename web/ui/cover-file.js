// Makes a chosen image small enough to keep as a card cover: small GIFs stay as they are (they
// may be animated); everything else is decoded and re-encoded as WebP, at most 1,600 pixels on
// its long side, shrinking and lowering the quality until it fits or the attempts run out.
export const COVER_TARGET_BYTES = 700000;
export const COVER_REFUSE_BYTES = 1100000;
const COVER_LONG_SIDE = 1600;
const COVER_ATTEMPTS = 5;

async function encodeWebp(bitmap, width, height, quality) {
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext("2d");
  context.drawImage(bitmap, 0, 0, width, height);
  try {
    const blob = await canvas.convertToBlob({ type: "image/webp", quality });
    return blob.type === "image/webp" ? blob : null;
  } catch {
    return null;
  }
}

function webpName(name) {
  const base = String(name || "image").replace(/\.[^./]*$/, "");
  return `${base || "image"}.webp`;
}

export async function prepareCoverFile(file) {
  if (!file || !String(file.type).startsWith("image/")) throw new Error("Choose an image file.");
  if (file.type === "image/gif" && file.size <= COVER_TARGET_BYTES) return file;
  let bitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    throw new Error("That image could not be loaded.");
  }
  const scale = Math.min(1, COVER_LONG_SIDE / Math.max(bitmap.width, bitmap.height));
  let width = Math.max(1, Math.round(bitmap.width * scale));
  let height = Math.max(1, Math.round(bitmap.height * scale));
  let quality = 0.84;
  let result = null;
  try {
    for (let attempt = 0; attempt < COVER_ATTEMPTS; attempt += 1) {
      result = (await encodeWebp(bitmap, width, height, quality)) || result;
      if (result && result.size <= COVER_TARGET_BYTES) break;
      width = Math.max(640, Math.round(width * 0.82));
      height = Math.max(360, Math.round(height * 0.82));
      quality = Math.max(0.64, quality - 0.06);
    }
  } finally {
    bitmap.close?.();
  }
  if (!result) throw new Error("This browser could not prepare that image.");
  if (result.size > COVER_REFUSE_BYTES) {
    throw new Error("That image is still too large after resizing. Try a smaller file.");
  }
  return new File([result], webpName(file.name), { type: "image/webp" });
}
