import assert from "node:assert/strict";
import test from "node:test";
import { boundedNumber, discordChannelAddress, discordConfigRow, parseDiscordChannelLink } from "./discord-links.js";

test("parseDiscordChannelLink takes only a channel's web address", () => {
  const cases = [
    ["https://discord.com/channels/111/222", { guildId: "111", channelId: "222" }],
    ["  http://discord.com/channels/111/222/  ", { guildId: "111", channelId: "222" }],
    ["HTTPS://DISCORDAPP.COM/channels/1/2", { guildId: "1", channelId: "2" }],
    ["https://canary.discord.com/channels/1/2", { guildId: "1", channelId: "2" }],
    ["https://ptb.discordapp.com/channels/1/2", { guildId: "1", channelId: "2" }],
    ["https://discord.com/channels/1/2/333", null],
    ["https://discord.com/channels/@me/2", null],
    ["https://discord.com/channels/1/abc", null],
    ["https://evil.com/discord.com/channels/1/2", null],
    ["https://discord.com.evil.com/channels/1/2", null],
    ["https://beta.discord.com/channels/1/2", null],
    ["ftp://discord.com/channels/1/2", null],
    ["https://discord.com/channels/1/2?x=1", null],
    ["", null],
    [undefined, null],
  ];
  for (const [text, expected] of cases) assert.deepEqual(parseDiscordChannelLink(text), expected, String(text));
});

test("an edited connection's address parses back to its ids", () => {
  assert.deepEqual(parseDiscordChannelLink(discordChannelAddress("9", "8")), { guildId: "9", channelId: "8" });
});

test("numbers are bounded and empty fields take the default", () => {
  const cases = [
    ["0", 30, 1, 3650, 1],
    ["5000", 30, 1, 3650, 3650],
    ["", 30, 1, 3650, 30],
    ["abc", 5, 1, 1440, 5],
    ["2000", 5, 1, 1440, 1440],
    [" 12 ", 5, 1, 1440, 12],
  ];
  for (const [text, fallback, low, high, expected] of cases)
    assert.equal(boundedNumber(text, fallback, low, high), expected, `${text}`);
});

const link = (guild, channel) => `https://discord.com/channels/${guild}/${channel}`;
const panel = (extra = {}) => ({
  userId: "u1",
  boardId: "b1",
  forumMode: false,
  formType: "bug",
  reportLink: link(1, 10),
  ticketLink: link(1, 11),
  forumLink: link(1, 12),
  ...extra,
});

test("a set-up form is refused with the message the owner must act on", () => {
  const cases = [
    [
      "forum on another server",
      panel({ forumLink: link(2, 12) }),
      "Paste valid channel links from the same Discord server.",
    ],
    [
      "ticket on another server",
      panel({ ticketLink: link(2, 11) }),
      "Paste valid channel links from the same Discord server.",
    ],
    [
      "unreadable staff link",
      panel({ staffLink: "general" }),
      "Paste valid channel links from the same Discord server.",
    ],
    ["no report link", panel({ reportLink: "" }), "Paste valid channel links from the same Discord server."],
    ["bug form without forum", panel({ forumLink: "" }), "Add the public Discord forum channel for bug reports."],
    ["role with letters", panel({ reviewerRole: "12a" }), "Reviewer role ID must be the numeric Discord role ID."],
    [
      "forum mode without forum",
      { forumMode: true, reportLink: link(1, 10), ticketLink: link(1, 10) },
      "Paste valid channel links from the same Discord server.",
    ],
  ];
  for (const [name, values, error] of cases) assert.deepEqual(discordConfigRow(values), { error }, name);
  assert.ok(discordConfigRow(panel({ formType: "suggestion", forumLink: "" })).row, "a suggestion form needs no forum");
});

test("forum mode reads only the forum link and keys the row by it", () => {
  const { row } = discordConfigRow({
    userId: "u1",
    boardId: "b1",
    forumMode: true,
    formType: "suggestion",
    reportLink: "not a link",
    forumLink: link(7, 70),
    staffLink: link(7, 71),
    importDays: "0",
    autoImportMinutes: "2000",
    importAll: true,
    autoImport: true,
    excludedTag: " Resolved ",
    bridge: { dailyDigest: false },
  });
  assert.deepEqual(
    [row.guild_id, row.report_channel_id, row.ticket_channel_id, row.forum_channel_id, row.staff_channel_id],
    ["7", "forum_import_70", "70", "70", "71"],
  );
  assert.deepEqual(
    [row.form_type, row.triage_stage_id, row.intake_mode, row.import_days, row.auto_import_minutes],
    ["bug", "raw", "forum_import", 1, 1440],
  );
  assert.deepEqual([row.import_all, row.auto_import_enabled, row.excluded_tag_name], [true, true, "Resolved"]);
  assert.deepEqual([row.daily_digest_enabled, row.notify_on_ship, row.enabled], [false, true, true]);
});

test("panel mode keeps forum-only options off and trims the prompts", () => {
  const { row } = discordConfigRow(
    panel({
      formType: "suggestion",
      importAll: true,
      autoImport: true,
      excludedTag: "Resolved",
      prompts: { title: ` ${"t".repeat(60)} `, steps: "Steps" },
    }),
  );
  assert.deepEqual([row.report_channel_id, row.ticket_channel_id, row.forum_channel_id], ["10", "11", "12"]);
  assert.deepEqual([row.form_type, row.triage_stage_id, row.intake_mode], ["suggestion", "suggestions", "panel"]);
  assert.deepEqual([row.import_all, row.auto_import_enabled, row.excluded_tag_name], [false, false, ""]);
  assert.equal(row.intake_title_label.length, 45);
  assert.equal(row.intake_steps_label, "Steps");
  assert.equal(row.import_days, 30);
});
