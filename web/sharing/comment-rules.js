// The comment section's rules: which groups are drawn open, how a user's toggle is remembered,
// and how a note is quoted when its deletion is asked about.
import { textOf } from "../core/json.js";

const INTRO_LIMIT = 120;

// Key "{cardId}:{groupId}" → true (open) or false (closed), for the life of the page.
export const commentGroupOpenState = new Map();

// groups: [{ id, count }] in order. → the set of group ids drawn open.
export function openGroupIds(cardId, groups, openState = commentGroupOpenState) {
  const remembered = groups.some((group) => openState.has(`${cardId}:${group.id}`));
  if (!remembered) {
    const first = groups.find((group) => group.count > 0);
    return new Set(first ? [first.id] : []);
  }
  return new Set(groups.filter((group) => openState.get(`${cardId}:${group.id}`) === true).map((group) => group.id));
}

export function recordGroupToggle(cardId, groupIds, toggledId, open, openState = commentGroupOpenState) {
  for (const groupId of groupIds) {
    if (groupId === toggledId) openState.set(`${cardId}:${groupId}`, open);
    else if (open) openState.set(`${cardId}:${groupId}`, false);
  }
}

// An internal note's text as the deletion question quotes it.
export function noteIntro(text) {
  const value = textOf(text);
  return value.length > INTRO_LIMIT ? `${value.slice(0, INTRO_LIMIT - 3)}...` : value;
}
