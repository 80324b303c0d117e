// Daily private backups of the workspace: at most one check an hour, at most one snapshot a
// day; and the list and data the history dialog shows. How old a backup is, only the database
// decides, by its own clock: it says when one is due and removes those past 30 days on insert. A
// device's clock may be days off, and with it every age the device would work out.
import { compactStoredState } from "../core/stored-state.js";
import { CURRENT_SCHEMA_VERSION } from "../core/constants.js";
import { state } from "../model/state.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { backupCountMessage } from "./account-rules.js";
import { cloud, hasCloudUser } from "./cloud-state.js";

export const BACKUP_CHECK_INTERVAL_MS = 3600000;
export const BACKUPS_LISTED = 30;

export async function ensureDailyWorkspaceBackup(now = Date.now()) {
  if (!hasCloudUser() || cloud.backupCheckInFlight || now - cloud.backupCheckedAt < BACKUP_CHECK_INTERVAL_MS) return;
  cloud.backupCheckInFlight = true;
  cloud.backupCheckedAt = now;
  try {
    const due = await cloud.client.rpc("board_backup_due");
    if (due.error) throw due.error;
    if (due.data !== true) return;
    const inserted = await cloud.client
      .from("board_backups")
      .insert({ user_id: cloud.user.id, data: compactStoredState(state, CURRENT_SCHEMA_VERSION) });
    if (inserted.error) throw inserted.error;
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
