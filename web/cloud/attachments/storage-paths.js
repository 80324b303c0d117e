// Where a private image lives in the bucket: "{userId}/{boardId}/{attachmentId}.{extension}".
// The page only ever signs, shows or removes paths under the signed-in user's own folder, so a
// stored card that names someone else's file (hand-edited, or imported) reaches nothing.
export const ATTACHMENT_BUCKET = "board-attachments";

const KNOWN_EXTENSIONS = new Set(["jpg", "jpeg", "png", "webp", "gif"]);
const SAFE_SEGMENT = /^[A-Za-z0-9_-]+$/;

// The extension the file is stored under: the name's own when it is one of the image kinds the
// bucket takes, else one from the type (WebP for anything unknown, which is what the page makes).
export function storageFileExtension(file) {
  const name = String(file?.name ?? "");
  const dot = name.lastIndexOf(".");
  const own = (dot === -1 ? name : name.slice(dot + 1)).toLowerCase();
  if (KNOWN_EXTENSIONS.has(own)) return own;
  if (file?.type === "image/png") return "png";
  if (file?.type === "image/gif") return "gif";
  return "webp";
}

// The path of a new file, or "" when an id would leave its folder (ids are made by the page,
// so this only guards against a board id from a hand-edited file).
export function privateAttachmentPath(userId, boardId, attachmentId, extension) {
  if (![userId, boardId, attachmentId].every((part) => SAFE_SEGMENT.test(String(part ?? "")))) return "";
  return `${userId}/${boardId}/${attachmentId}.${extension}`;
}

// Whether a stored path is one of this user's own files: below "{userId}/", with no empty,
// "." or ".." segment and no control character that could make it name another folder.
export function isOwnAttachmentPath(path, userId) {
  if (typeof path !== "string" || !userId || !path.startsWith(`${userId}/`)) return false;
  // eslint-disable-next-line no-control-regex
  if (/[\u0000-\u001f\u007f\\]/.test(path)) return false;
  return path.split("/").every((segment) => segment !== "" && segment !== "." && segment !== "..");
}
