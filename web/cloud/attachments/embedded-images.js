// Images that older versions kept inside the workspace as inline data move into the private
// bucket when the user signs in: the workspace stays small and the image private. One image
// at a time; one that fails stays embedded for the next sign-in.
import { boardReleaseCards } from "../../model/lookups.js";
import { state } from "../../model/state.js";
import { cloud, hasCloudUser } from "../cloud-state.js";
import { attachmentPresenter, attachments } from "./attachment-state.js";
import { cachePrivateAttachmentUrl } from "./signed-addresses.js";
import { reportAttachmentStorageError } from "./storage-reports.js";
import { ATTACHMENT_BUCKET, privateAttachmentPath, storageFileExtension } from "./storage-paths.js";

const INLINE_IMAGE = /^data:image\//i;

export function plural(count) {
  return count === 1 ? "" : "s";
}

// The bytes and type of an inline "data:" address, or null when it is not one.
export function decodeInlineImage(address) {
  const match = /^data:([^;,]*)((?:;[^;,]*)*),(.*)$/is.exec(String(address));
  if (!match) return null;
  const type = match[1].toLowerCase();
  const base64 = /;base64/i.test(match[2]);
  try {
    const text = base64 ? atob(match[3].replace(/\s+/g, "")) : decodeURIComponent(match[3]);
    return { type, bytes: Uint8Array.from(text, (character) => character.charCodeAt(0)) };
  } catch {
    return null;
  }
}

function embeddedImages() {
  const found = [];
  for (const board of state.boards)
    for (const card of boardReleaseCards(board))
      for (const attachment of Array.isArray(card.attachments) ? card.attachments : [])
        if (typeof attachment?.url === "string" && INLINE_IMAGE.test(attachment.url)) found.push({ board, attachment });
  return found;
}

async function moveOne({ board, attachment }, userId) {
  const decoded = decodeInlineImage(attachment.url);
  if (!decoded?.bytes.length) throw new Error("The embedded image could not be read.");
  const type = decoded.type || "image/webp";
  const path = privateAttachmentPath(
    userId,
    board.id,
    attachment.id,
    storageFileExtension({ name: attachment.label, type }),
  );
  if (!path) throw new Error("The embedded image has no usable id.");
  const { error } = await cloud.client.storage
    .from(ATTACHMENT_BUCKET)
    .upload(path, new Blob([decoded.bytes], { type }), { upsert: false, contentType: type });
  if (error) throw error;
  return { attachment, url: attachment.url, path };
}

export async function migrateEmbeddedImagesToPrivateStorage() {
  if (!hasCloudUser() || attachments.migrationRunning) return;
  const found = embeddedImages();
  if (!found.length) return;
  attachments.migrationRunning = true;
  const userId = cloud.user.id;
  try {
    const moved = [];
    for (const entry of found) {
      try {
        moved.push(await moveOne(entry, userId));
      } catch (error) {
        reportAttachmentStorageError(error, "move an existing image to private storage", { quiet: true });
      }
    }
    // Only attachments still in the workspace unchanged take their new place.
    const still = new Set(embeddedImages().map((entry) => entry.attachment));
    const taken = moved.filter(({ attachment, url }) => still.has(attachment) && attachment.url === url);
    if (!taken.length || !hasCloudUser() || cloud.user.id !== userId) return;
    const count = taken.length;
    attachmentPresenter.commit({
      change: () => {
        for (const { attachment, path } of taken) {
          attachment.storagePath = path;
          attachment.url = "";
          attachment.isImage = true;
        }
      },
      save: {
        forceRevision: true,
        revisionChanges: [`Moved ${count} embedded image${plural(count)} to private storage`],
      },
      message: `${count} existing image${plural(count)} moved to private storage`,
    });
    await Promise.all(taken.map(({ path }) => cachePrivateAttachmentUrl(path, { refreshUi: true })));
  } finally {
    attachments.migrationRunning = false;
  }
}
