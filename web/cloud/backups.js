// Daily private backups of the workspace: at most one check an hour, at most one snapshot a
// day, snapshots older than 30 days removed; and the list and data the history dialog shows.
import { compactStoredState } from "../core/stored-state.js";
import { CURRENT_SCHEMA_VERSION } from "../core/constants.js";
import { state } from "../model/state.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { backupCountMessage } from "./account-rules.js";
import { cloud, hasCloudUser } from "./cloud-state.js";

export const BACKUP_CHECK_INTERVAL_MS = 3600000;
export const BACKUP_AGE_MS = 86400000;
export const BACKUP_RETENTION_MS = 2592000000;
export const BACKUPS_LISTED = 30;

export async function ensureDailyWorkspaceBackup(now = Date.now()) {
  if (!hasCloudUser() || cloud.backupCheckInFlight || now - cloud.backupCheckedAt < BACKUP_CHECK_INTERVAL_MS) return;
  cloud.backupCheckInFlight = true;
  cloud.backupCheckedAt = now;
  const userId = cloud.user.id;
  try {
    const newest = await cloud.client
      .from("board_backups")
      .select("created_at")
      .eq("user_id", userId)
      .order("created_at", { ascending: false })
      .limit(1)
      .maybeSingle();
    if (newest.error) throw newest.error;
    if (newest.data && now - Date.parse(newest.data.created_at) < BACKUP_AGE_MS) return;
    const inserted = await cloud.client
      .from("board_backups")
      .insert({ user_id: userId, data: compactStoredState(state, CURRENT_SCHEMA_VERSION) });
    if (inserted.error) throw inserted.error;
    // Old snapshots go on a best-effort basis; the next day's check tries again.
    await cloud.client
      .from("board_backups")
      .delete()
      .eq("user_id", userId)
      .lt("created_at", new Date(now - BACKUP_RETENTION_MS).toISOString());
  } catch (error) {
    recordDiagnostic("Workspace backup", "error", error?.message || "Daily backup failed.");
  } finally {
    cloud.backupCheckInFlight = false;
  }
}

// { message, backups: [{ id, created_at }] | null } — null leaves the list as it was.
export async function loadBackupHistory() {
  if (!hasCloudUser()) return { message: "Sign in to see your backups.", backups: null };
  const { data, error } = await cloud.client
    .from("board_backups")
    .select("id,created_at")
    .eq("user_id", cloud.user.id)
    .order("created_at", { ascending: false })
    .limit(BACKUPS_LISTED);
  if (error) return { message: error.message, backups: null };
  return { message: backupCountMessage(data.length), backups: data };
}

// { data } or { error: text }.
export async function readBackup(backupId) {
  if (!hasCloudUser()) return { error: "That backup is unavailable." };
  const { data, error } = await cloud.client
    .from("board_backups")
    .select("data")
    .eq("user_id", cloud.user.id)
    .eq("id", backupId)
    .single();
  if (error) return { error: error.message || "That backup is unavailable." };
  if (!data?.data) return { error: "That backup is unavailable." };
  return { data: data.data };
}
