// Which Discord conversations a card is linked to, and what a move to a stage must tell Discord.
// Pure: the sync, the comment section and the inboxes all decide from these.
import { TRIAGE_STAGES } from "../core/constants.js";

const DIGITS = /^\d+$/;
const WHOLE_CHANNEL_ADDRESS = /^https?:\/\/(?:(?:canary|ptb)\.)?discord(?:app)?\.com\/channels\/\d+\/\d+\/?$/i;
// Only offers the reply; the service itself answers only threads it recorded for the owner.
const CONTAINS_CHANNEL_ADDRESS = /discord(?:app)?\.com\/channels\/\d+\/\d+/i;
const CANONICAL_STAGE_IDS = new Set(TRIAGE_STAGES.map((stage) => stage.id));

const digits = (value) => typeof value === "string" && DIGITS.test(value);
const sourceUrl = (card) => String(card?.sourceUrl ?? "").trim();

// The private ticket the bot can answer: a ticket thread id, or a source that is a channel address.
export function hasDiscordTicket(card) {
  return digits(card?.discordThreadId) || WHOLE_CHANNEL_ADDRESS.test(sourceUrl(card));
}

// The composer's private route is looser: a source that merely contains a channel address.
export function hasPrivateDiscordRoute(card) {
  return digits(card?.discordThreadId) || CONTAINS_CHANNEL_ADDRESS.test(sourceUrl(card));
}

// A public forum post, unless the report was submitted privately (its post must not be answered).
export function hasPublicDiscordRoute(card) {
  return digits(card?.discordForumThreadId) && card?.discordPrivateSubmission !== true;
}

export function hasForumPost(card, stageId) {
  return CANONICAL_STAGE_IDS.has(stageId) && hasPublicDiscordRoute(card);
}

// What a move of `card` to `stageId` asks of Discord:
// { clearRequest, forum, requestInfo, resolve } — clearRequest is local and happens regardless.
export function stageSyncPlan(card, stageId) {
  const ticket = hasDiscordTicket(card);
  const forum = hasForumPost(card, stageId);
  return {
    clearRequest: stageId !== "info" && Boolean(card?.moreInfoRequestedAt),
    forum,
    requestInfo: stageId === "info" && (ticket || forum) && !card?.moreInfoRequestedAt,
    resolve: stageId === "resolved" && ticket && !card?.resolvedNotifiedAt,
  };
}

export const sendsAnything = (plan) => plan.forum || plan.requestInfo || plan.resolve;

// The assistant's moves worth syncing: cards with a public forum post, or sent to "info" with a ticket.
export function triageMovesToSync(moved) {
  return moved.filter(
    ({ card, stageId }) => hasPublicDiscordRoute(card) || (stageId === "info" && hasDiscordTicket(card)),
  );
}

export function inBatches(items, size) {
  const batches = [];
  for (let start = 0; start < items.length; start += size) batches.push(items.slice(start, start + size));
  return batches;
}
