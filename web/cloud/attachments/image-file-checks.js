// What the page refuses before any byte leaves it: files that are empty, larger than the
// bucket takes, not an image, or named with path separators or control characters. The
// bucket has its own limits; these give a clear message and keep the upload from starting.
export const ATTACHMENT_MAX_BYTES = 10 * 1024 * 1024;

export const TOO_LARGE = "That image is too large. Tambry allows images up to 10 MB.";
export const NOT_AN_IMAGE = "That file type is not allowed. Use JPG, PNG, WebP, or GIF.";
export const EMPTY_FILE = "That file is empty. Choose an image file.";
export const BAD_NAME = "That file name cannot be used. Rename the file and try again.";

// eslint-disable-next-line no-control-regex
const UNSAFE_NAME = /[\u0000-\u001f\u007f/\\]/;

// The refusal for a chosen file, or "" when it may be prepared and uploaded.
export function imageFileProblem(file) {
  if (!file) return NOT_AN_IMAGE;
  if (UNSAFE_NAME.test(String(file.name ?? ""))) return BAD_NAME;
  if (!String(file.type ?? "").startsWith("image/")) return NOT_AN_IMAGE;
  if (!(file.size > 0)) return EMPTY_FILE;
  if (file.size > ATTACHMENT_MAX_BYTES) return TOO_LARGE;
  return "";
}

function startsWith(bytes, signature, offset = 0) {
  return signature.every((value, index) => bytes[offset + index] === value);
}

// The image kind the first bytes show ("png", "jpeg", "gif", "webp"), or "" for anything else:
// a file named .png need not hold a picture.
export function imageKindOfBytes(bytes) {
  if (startsWith(bytes, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return "png";
  if (startsWith(bytes, [0xff, 0xd8, 0xff])) return "jpeg";
  if (startsWith(bytes, [0x47, 0x49, 0x46, 0x38])) return "gif";
  if (startsWith(bytes, [0x52, 0x49, 0x46, 0x46]) && startsWith(bytes, [0x57, 0x45, 0x42, 0x50], 8)) return "webp";
  return "";
}
