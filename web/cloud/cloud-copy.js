// Judging the workspace a cloud row holds before the page takes it up, and comparing two
// copies by content. jsonb does not keep field order, so a row read back never has the text
// this device sent; comparing content tells this device's own write from another device's.
import { CURRENT_SCHEMA_VERSION } from "../core/constants.js";
import { isRecord } from "../core/json.js";

// { verdict: "workspace" | "none" | "not-workspace" | "newer", schemaVersion, old }.
// "none": the row holds no data (an account without a saved workspace yet).
export function judgeCloudCopy(data) {
  if (data === null || data === undefined) return { verdict: "none", schemaVersion: 0, old: false };
  if (!isRecord(data) || !Array.isArray(data.boards)) return { verdict: "not-workspace", schemaVersion: 0, old: false };
  const raw = data.schemaVersion === undefined ? 1 : Number(data.schemaVersion);
  if (!Number.isFinite(raw)) return { verdict: "not-workspace", schemaVersion: 0, old: false };
  if (raw > CURRENT_SCHEMA_VERSION) return { verdict: "newer", schemaVersion: raw, old: false };
  return { verdict: "workspace", schemaVersion: raw, old: raw < CURRENT_SCHEMA_VERSION };
}

export const CLOUD_COPY_MESSAGES = Object.freeze({
  "not-workspace": "The cloud copy is not a Tambry workspace, so it was not loaded. This device’s boards were kept.",
  newer:
    "The cloud copy was saved by a newer version of Tambry. Update Tambry to sync; this device’s boards were kept.",
});
