// Discord channel addresses as the owner pastes them, and the connection row a filled-in set-up
// form becomes. Pure: the dialog reads its fields into `values` and writes the row it gets.
import { DISCORD_WEB_URL } from "./provider-addresses.js";

const CHANNEL_LINK = /^https?:\/\/(?:(?:canary|ptb)\.)?discord(?:app)?\.com\/channels\/(\d+)\/(\d+)\/?$/i;

// { guildId, channelId }, or null when the text is not a channel's web address.
export function parseDiscordChannelLink(value) {
  const match = CHANNEL_LINK.exec(String(value ?? "").trim());
  return match ? { guildId: match[1], channelId: match[2] } : null;
}

export function discordChannelAddress(guildId, channelId) {
  return `${DISCORD_WEB_URL}/channels/${guildId}/${channelId}`;
}

// A whole number entered in a field, the default when empty or unreadable, kept within bounds.
export function boundedNumber(text, fallback, lowest, highest) {
  const trimmed = String(text ?? "").trim();
  const number = trimmed === "" ? fallback : Math.round(Number(trimmed));
  if (!Number.isFinite(number)) return fallback;
  return Math.min(highest, Math.max(lowest, number));
}

const SAME_SERVER = "Paste valid channel links from the same Discord server.";
const PROMPT_LIMIT = 45;

// values: { userId, boardId, forumMode, formType, reportLink, ticketLink, forumLink, staffLink,
// reviewerRole, prompts: { title, version, details, steps }, bridge: { conversationSync,
// autoReview, notifyComments, dailyDigest, notifyOnShip }, importDays, autoImportMinutes,
// importAll, autoImport, excludedTag }. Gives { row } or { error }.
export function discordConfigRow(values, now = new Date()) {
  const forumMode = values.forumMode === true;
  const forum = values.forumLink?.trim() ? parseDiscordChannelLink(values.forumLink) : null;
  const staff = values.staffLink?.trim() ? parseDiscordChannelLink(values.staffLink) : null;
  const report = forumMode ? forum : parseDiscordChannelLink(values.reportLink);
  const ticket = forumMode ? forum : parseDiscordChannelLink(values.ticketLink);
  const formType = forumMode ? "bug" : values.formType === "suggestion" ? "suggestion" : "bug";
  const guildId = report?.guildId;
  const onServer = (link, parsed) => !link?.trim() || parsed?.guildId === guildId;
  if (!report || !ticket || ticket.guildId !== guildId) return { error: SAME_SERVER };
  if (!onServer(values.forumLink, forum) || !onServer(values.staffLink, staff)) return { error: SAME_SERVER };
  if (formType === "bug" && !forum) return { error: "Add the public Discord forum channel for bug reports." };
  const role = String(values.reviewerRole ?? "").trim();
  if (role && !/^\d+$/.test(role)) return { error: "Reviewer role ID must be the numeric Discord role ID." };
  const prompt = (text) =>
    String(text ?? "")
      .trim()
      .slice(0, PROMPT_LIMIT);
  const bridge = values.bridge || {};
  return {
    row: {
      user_id: values.userId,
      guild_id: guildId,
      report_channel_id: forumMode ? `forum_import_${forum.channelId}` : report.channelId,
      ticket_channel_id: ticket.channelId,
      forum_channel_id: forum ? forum.channelId : null,
      board_id: values.boardId,
      triage_stage_id: formType === "suggestion" ? "suggestions" : "raw",
      form_type: formType,
      intake_mode: forumMode ? "forum_import" : "panel",
      import_days: boundedNumber(values.importDays, 30, 1, 3650),
      import_all: forumMode && values.importAll === true,
      excluded_tag_name: forumMode
        ? String(values.excludedTag ?? "")
            .trim()
            .slice(0, 20)
        : "",
      auto_import_enabled: forumMode && values.autoImport === true,
      auto_import_minutes: boundedNumber(values.autoImportMinutes, 5, 1, 1440),
      staff_channel_id: staff ? staff.channelId : "",
      reviewer_role_id: role,
      conversation_sync_enabled: bridge.conversationSync !== false,
      auto_review_on_reply: bridge.autoReview !== false,
      notify_forum_comments: bridge.notifyComments !== false,
      daily_digest_enabled: bridge.dailyDigest !== false,
      notify_on_ship: bridge.notifyOnShip !== false,
      intake_title_label: prompt(values.prompts?.title),
      intake_version_label: prompt(values.prompts?.version),
      intake_details_label: prompt(values.prompts?.details),
      intake_steps_label: prompt(values.prompts?.steps),
      handled_tag_name: "Tracked",
      enabled: true,
      updated_at: now.toISOString(),
    },
  };
}
