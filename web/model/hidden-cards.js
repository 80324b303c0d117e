// The words that tell what the view filters hide: the line above a view's cards with the filters
// a "Show all" would lift, and the note of an edit that took its card out of the filters. Both
// are built from the tallies and misses of filters.js, never from another walk over the cards.
import { FILTER_CRITICAL, FILTER_NONE, FILTER_UNSCHEDULED, PRIORITY_CAPTIONS } from "../core/constants.js";
import { textOf } from "../core/json.js";

function counted(count, noun) {
  return `${count} ${noun}${count === 1 ? "" : "s"}`;
}

function capitalized(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function releaseVersion(board, releaseId) {
  const release = (Array.isArray(board?.releases) ? board.releases : []).find((item) => item?.id === releaseId);
  return release ? textOf(release.version) : "";
}

function releaseFilterName(board, release) {
  if (release === FILTER_UNSCHEDULED) return "Unscheduled";
  const version = releaseVersion(board, release);
  return version ? `Release ${version}` : "Another release";
}

function labelFilterName(label) {
  return label === FILTER_NONE ? "No label" : `Label ${capitalized(label)}`;
}

function priorityFilterName(priority) {
  if (priority === FILTER_NONE) return "No priority";
  if (priority === FILTER_CRITICAL) return "Priority P0 and P1";
  return PRIORITY_CAPTIONS[priority] ? `Priority ${priority.toUpperCase()}` : "Priority";
}

// What the release filter alone leaves out, said by where those cards are.
function outsideReleaseText(result, release) {
  const count = result.hiddenBy.release;
  if (release === FILTER_UNSCHEDULED) return `${counted(count, "card")} in releases`;
  if (result.unscheduledOutside === count) return counted(count, "unscheduled card");
  if (result.unscheduledOutside === 0) return `${counted(count, "card")} in other releases`;
  return `${counted(count, "card")} in other releases or unscheduled`;
}

// result: applyViewFilters' answer; filters and release: the filters in force; board: for the
// release's version. Null while nothing is hidden. Otherwise { text, clears, noMatch }: `clears`
// names the filters that hide cards (the ones "Show all" lifts); `noMatch` is set when the
// keyword matches no card at all, whatever the other filters, and the way out is clearing it.
export function hiddenCardsSummary(result, filters, release, board) {
  const query = textOf(filters.text).trim();
  if (query && result.hiddenBy.text === result.total) {
    return { text: `No cards match “${query}”`, clears: ["text"], noMatch: true };
  }
  const hidden = result.total - result.entries.length;
  if (!hidden) return null;
  const clears = ["release", "text", "label", "priority"].filter((kind) => result.hiddenBy[kind] > 0);
  const names = {
    release: () => releaseFilterName(board, release),
    text: () => `Search “${query}”`,
    label: () => labelFilterName(filters.label),
    priority: () => priorityFilterName(filters.priority),
  };
  const parts = clears.map((kind) => names[kind]());
  const count =
    clears.length === 1 && clears[0] === "release"
      ? outsideReleaseText(result, release)
      : `${counted(hidden, "card")} hidden`;
  return { text: [...parts, count].join(" · "), clears, noMatch: false };
}

function joinedPhrases(phrases) {
  if (phrases.length < 2) return phrases.join("");
  return `${phrases.slice(0, -1).join(", ")} and ${phrases.at(-1)}`;
}

// misses: filterMisses of a card that an edit took out of the filters in force. Says where the
// card went and which filters now hide it: "now in Unscheduled, hidden by the release filter".
export function filterExitNote(card, misses, filters, board) {
  if (!misses.length) return "";
  const phrases = misses.map((kind) =>
    kind === "text" ? `the search “${textOf(filters.text).trim()}”` : `the ${kind} filter`,
  );
  const hiddenBy = `hidden by ${joinedPhrases(phrases)}`;
  if (!misses.includes("release")) return hiddenBy;
  const version = card.targetReleaseId ? releaseVersion(board, card.targetReleaseId) : "";
  const place = !card.targetReleaseId ? "Unscheduled" : version ? `release ${version}` : "another release";
  return `now in ${place}, ${hiddenBy}`;
}
