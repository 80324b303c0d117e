// What the connection list says about one `discord_channel_configs` row.
export const forumMode = (row) => row?.intake_mode === "forum_import";

export function connectionHeading(row, boardName) {
  const type = forumMode(row) ? "Forum import" : row?.form_type === "suggestion" ? "Suggestions" : "Bug reports";
  return `${boardName || "Missing board"} · ${type}`;
}

export function connectionLocation(row) {
  return forumMode(row) ? `Forum ${row.forum_channel_id || "missing"}` : `Channel ${row.report_channel_id}`;
}

export function connectionDetails(row) {
  if (!forumMode(row)) return row.forum_channel_id ? "Public Forum linked" : "No public Forum";
  const range = row.import_all ? "All posts" : `Last ${row.import_days || 30} days`;
  const exclusion = row.excluded_tag_name ? ` · Excluding ${row.excluded_tag_name}` : "";
  const schedule = row.auto_import_enabled === false ? "Manual only" : `Every ${row.auto_import_minutes || 5} min`;
  return `${range}${exclusion} · ${schedule}`;
}

// The row's buttons, in order: [action, label, danger].
export function connectionActions(row) {
  const enabled = row.enabled !== false;
  return [
    ["edit", "Edit", false],
    forumMode(row) && enabled ? ["import", "Import now", false] : null,
    !forumMode(row) && enabled ? ["panel", "Post panel", false] : null,
    ["toggle", enabled ? "Pause" : "Enable", false],
    forumMode(row) ? ["unassociate", "Unassociate Tambry", true] : ["remove", "Remove", true],
  ].filter(Boolean);
}
