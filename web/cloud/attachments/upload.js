// Uploading a prepared image: checked here once more (size, kind, name), stored under a new
// path in the user's folder without ever writing over a file, then signed; a file that cannot
// be signed is removed again, so a failed upload leaves nothing behind.
import { id } from "../../core/ids.js";
import { activeBoard } from "../../model/lookups.js";
import { cloud, hasCloudUser } from "../cloud-state.js";
import { imageFileProblem, imageKindOfBytes, NOT_AN_IMAGE } from "./image-file-checks.js";
import { cachePrivateAttachmentUrl } from "./signed-addresses.js";
import { clearStorageMessage, reportAttachmentStorageError } from "./storage-reports.js";
import { ATTACHMENT_BUCKET, privateAttachmentPath, storageFileExtension } from "./storage-paths.js";

export const SIGN_IN_FIRST = "Sign in before uploading an image so it can be kept private.";
export const CHOOSE_BOARD = "Choose a board before uploading an image.";
export const NOT_OPENED = "The image uploaded, but Tambry could not open it securely. Please retry.";

async function firstBytes(file) {
  return new Uint8Array(await file.slice(0, 16).arrayBuffer());
}

// Resolves { id, storagePath }; rejects with an Error whose message the user is shown.
export async function uploadPrivateImage(file, board = activeBoard()) {
  if (!hasCloudUser()) throw new Error(SIGN_IN_FIRST);
  if (!board?.id) throw new Error(CHOOSE_BOARD);
  const problem = imageFileProblem(file);
  if (problem) throw new Error(problem);
  if (!imageKindOfBytes(await firstBytes(file))) throw new Error(NOT_AN_IMAGE);
  const attachmentId = id("attachment");
  const storagePath = privateAttachmentPath(cloud.user.id, board.id, attachmentId, storageFileExtension(file));
  if (!storagePath) throw new Error(CHOOSE_BOARD);
  const files = cloud.client.storage.from(ATTACHMENT_BUCKET);
  const { error: failure } = await files
    .upload(storagePath, file, { upsert: false, contentType: file.type || "image/webp" })
    .catch((error) => ({ error: error || new Error("Upload failed.") }));
  if (failure) throw new Error(reportAttachmentStorageError(failure, "save the image", { quiet: true }));
  const address = await cachePrivateAttachmentUrl(storagePath, { quiet: false });
  if (!address) {
    await files.remove([storagePath]).catch(() => {});
    throw new Error(NOT_OPENED);
  }
  clearStorageMessage();
  return { id: attachmentId, storagePath };
}
