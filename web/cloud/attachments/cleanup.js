// Removing private images nothing refers to: at once when an edit drops them, and in a
// periodic clean-up of the user's folder that spares files younger than 24 hours (an upload
// into another device's unsaved draft). Only paths in the user's own folder are ever removed,
// in batches of 100; a failed removal removes nothing more, and the files wait for the next run.
import { cloud, hasCloudUser } from "../cloud-state.js";
import { attachmentClock, attachments } from "./attachment-state.js";
import { protectedPrivateAttachmentPaths } from "./references.js";
import { clearStorageMessage, reportAttachmentStorageError } from "./storage-reports.js";
import { ATTACHMENT_BUCKET, isOwnAttachmentPath } from "./storage-paths.js";

export const ATTACHMENT_ORPHAN_GRACE_MS = 24 * 60 * 60 * 1000;
export const REMOVAL_BATCH_SIZE = 100;
export const LISTING_PAGE_SIZE = 100;
export const FIRST_CLEANUP_DELAY_MS = 2500;

// Each candidate once, only the user's own paths.
export function ownCandidates(paths, userId) {
  return [...new Set((paths || []).filter((path) => isOwnAttachmentPath(path, userId)))];
}

function storedTime(object) {
  const time = Date.parse(object.created_at || object.updated_at || "");
  return Number.isFinite(time) ? time : NaN;
}

// The listed objects nothing refers to that may go: all of them when forced, else those
// stored at least the grace period ago (an object without a readable time stays).
export function orphanedObjects(objects, references, { force = false, now }) {
  return objects.filter((object) => {
    if (references.has(object.path)) return false;
    if (force) return true;
    const time = storedTime(object);
    return Number.isFinite(time) && time <= now - ATTACHMENT_ORPHAN_GRACE_MS;
  });
}

function files() {
  return cloud.client.storage.from(ATTACHMENT_BUCKET);
}

export async function removeUnreferencedPrivateAttachments(paths, { quiet = true, protectedPaths } = {}) {
  if (!hasCloudUser()) return { removed: 0, retained: 0 };
  const candidates = ownCandidates(paths, cloud.user.id);
  if (!candidates.length) return { removed: 0, retained: 0 };
  try {
    const references = protectedPaths || (await protectedPrivateAttachmentPaths());
    const removable = candidates.filter((path) => !references.has(path));
    if (!removable.length) return { removed: 0, retained: candidates.length };
    let removed = 0;
    for (let start = 0; start < removable.length; start += REMOVAL_BATCH_SIZE) {
      const batch = removable.slice(start, start + REMOVAL_BATCH_SIZE);
      const { error } = await files().remove(batch);
      if (error) throw error;
      removed += batch.length;
      for (const path of batch) {
        attachments.urlCache.delete(path);
        attachments.urlExpiresAt.delete(path);
      }
    }
    clearStorageMessage();
    return { removed, retained: candidates.length - removed };
  } catch (error) {
    reportAttachmentStorageError(error, "remove unused private images", { quiet });
    return { removed: 0, retained: candidates.length, error };
  }
}

async function listFolder(prefix) {
  const entries = [];
  for (let offset = 0; ; offset += LISTING_PAGE_SIZE) {
    const { data, error } = await files().list(prefix, {
      limit: LISTING_PAGE_SIZE,
      offset,
      sortBy: { column: "name", order: "asc" },
    });
    if (error) throw error;
    const page = Array.isArray(data) ? data : [];
    entries.push(...page);
    if (page.length < LISTING_PAGE_SIZE) return entries;
  }
}

// The user's stored files: those right in the folder and those one board folder down.
export async function listPrivateAttachmentObjects() {
  const userId = cloud.user.id;
  const objects = [];
  for (const entry of await listFolder(userId)) {
    if (entry.id) {
      objects.push({ ...entry, path: `${userId}/${entry.name}` });
      continue;
    }
    for (const inner of await listFolder(`${userId}/${entry.name}`))
      if (inner.id) objects.push({ ...inner, path: `${userId}/${entry.name}/${inner.name}` });
  }
  return objects;
}

export async function cleanupOrphanedPrivateAttachments({ force = false, quiet = true, dryRun = false } = {}) {
  if (!hasCloudUser() || attachments.cleanupRunning) return { removed: 0 };
  attachments.cleanupRunning = true;
  try {
    const [objects, references] = await Promise.all([
      listPrivateAttachmentObjects(),
      protectedPrivateAttachmentPaths(),
    ]);
    const orphans = orphanedObjects(objects, references, { force, now: attachmentClock.now() });
    if (dryRun) {
      attachments.cleanupCompleted = true;
      return { removed: 0, retained: references.size, orphaned: orphans.length, scanned: objects.length, dryRun: true };
    }
    const result = await removeUnreferencedPrivateAttachments(
      orphans.map((object) => object.path),
      { quiet, protectedPaths: references },
    );
    attachments.cleanupCompleted = true;
    return { ...result, scanned: objects.length };
  } catch (error) {
    reportAttachmentStorageError(error, "check private image storage", { quiet });
    return { removed: 0, error };
  } finally {
    attachments.cleanupRunning = false;
  }
}

// The first clean-up after a cloud load comes soon, then one a day; a failed run is retried
// after the short delay.
export function scheduleOrphanedAttachmentCleanup() {
  if (!hasCloudUser() || attachments.cleanupRunning || attachments.cleanupTimer) return;
  const delay = attachments.cleanupCompleted ? ATTACHMENT_ORPHAN_GRACE_MS : FIRST_CLEANUP_DELAY_MS;
  attachments.cleanupTimer = setTimeout(async () => {
    attachments.cleanupTimer = null;
    attachments.cleanupCompleted = false;
    await cleanupOrphanedPrivateAttachments({ quiet: true });
    scheduleOrphanedAttachmentCleanup();
  }, delay);
}
