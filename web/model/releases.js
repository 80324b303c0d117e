// Releases as plain rules: the next version number by a board's mode, the cards a release
// holds, the readiness of a draft and the Markdown changelog. The Releases view and its
// actions (web/ui) draw and change them.
import { CRITICAL_PRIORITIES, VERSION_INCREMENT_MODES } from "../core/constants.js";
import { isRecord, textOf } from "../core/json.js";
import { isCardOverdue } from "./card-front.js";
import { allBoardEntries, isOpenWorkEntry } from "./lookups.js";

// The board's releases as every release choice offers them: newest first, which is the reverse
// of the order they were added in, each named "{version} · Published" or "{version} · Upcoming".
export function releasesNewestFirst(board) {
  return (Array.isArray(board?.releases) ? board.releases : []).filter(isRecord).reverse();
}

export function releaseCaption(release) {
  return `${release.version} · ${release.status === "published" ? "Published" : "Upcoming"}`;
}

const VERSION_START = /^v?(\d+)(?:\.(\d+))?(?:\.(\d+))?/i;

// The next version text. Whole numbers of any size are counted exactly; a leading "v" and any
// suffix are not carried over (V7.4-beta in mode "patch" gives 7.4.1).
export function incrementVersion(version, mode = "patch") {
  const match = VERSION_START.exec(textOf(version).trim());
  if (!match) return mode === "whole" ? "1" : "1.0.0";
  const [major, minor, patch] = [match[1], match[2], match[3]].map((part) => BigInt(part ?? 0));
  if (mode === "whole") return String(major + 1n);
  if (mode === "major") return `${major + 1n}.0.0`;
  if (mode === "minor") return `${major}.${minor + 1n}.0`;
  return `${major}.${minor}.${patch + 1n}`;
}

function releasesOf(board) {
  return Array.isArray(board?.releases) ? board.releases.filter(isRecord) : [];
}

export function versionMode(board) {
  return VERSION_INCREMENT_MODES.includes(board?.versionIncrementMode) ? board.versionIncrementMode : "patch";
}

// True when a release of the board other than `exceptId` has the version, ignoring case.
export function versionTaken(board, version, exceptId = null) {
  const wanted = textOf(version).trim().toLowerCase();
  return releasesOf(board).some(
    (release) => release.id !== exceptId && textOf(release.version).trim().toLowerCase() === wanted,
  );
}

// The first increment of the version that no release of the board uses; "manual" counts as
// "patch".
export function nextAvailableVersion(board, version, mode = versionMode(board)) {
  const step = mode === "manual" ? "patch" : mode;
  let candidate = incrementVersion(version, step);
  while (versionTaken(board, candidate)) candidate = incrementVersion(candidate, step);
  return candidate;
}

export function suggestedNextVersion(board) {
  const releases = releasesOf(board);
  return nextAvailableVersion(board, releases.length ? releases[releases.length - 1].version : "0.0.0");
}

// The release's card entries: every card of the board targeted at it, from the lists, then the
// triage stages, then the suggestion stages, each card once.
export function releaseEntries(board, releaseId) {
  const seen = new Set();
  return allBoardEntries(board).filter(({ card }) => {
    if (card.targetReleaseId !== releaseId || seen.has(card.id)) return false;
    seen.add(card.id);
    return true;
  });
}

// The four release checks of a draft: open critical work, reports waiting for information,
// open cards past their due day, and finished cards that would be left out of the changelog.
export function releaseReadiness(entries, now = new Date()) {
  let blockers = 0;
  let needInfo = 0;
  let overdue = 0;
  let missingChangelog = 0;
  for (const entry of entries) {
    const open = isOpenWorkEntry(entry);
    const { card } = entry;
    if (open && CRITICAL_PRIORITIES.includes(card.priority)) blockers += 1;
    if (entry.type === "triage" && entry.list?.id === "info") needInfo += 1;
    if (open && isCardOverdue(card, now)) overdue += 1;
    if (!open && (card.changeType ?? "ignore") === "ignore") missingChangelog += 1;
  }
  const ready = blockers + needInfo + overdue + missingChangelog === 0;
  return { ready, blockers, needInfo, overdue, missingChangelog };
}

export const CHANGELOG_GROUPS = [
  ["added", "Added"],
  ["changed", "Changed"],
  ["fixed", "Fixed"],
  ["removed", "Removed"],
  ["other", "Other"],
];
export const CHANGELOG_SUMMARY_LIMIT = 180;

export function changelogSummary(description) {
  const text = textOf(description).replace(/\s+/g, " ").trim();
  return text.length > CHANGELOG_SUMMARY_LIMIT ? `${text.slice(0, CHANGELOG_SUMMARY_LIMIT)}…` : text;
}

// The Markdown changelog of the release's cards, without a trailing newline.
export function generateChangelog(board, releaseId) {
  const release = releasesOf(board).find((candidate) => candidate.id === releaseId);
  const groups = new Map(CHANGELOG_GROUPS.map(([category]) => [category, []]));
  for (const { card } of releaseEntries(board, releaseId)) {
    const category = card.changeType ?? "ignore";
    if (category === "ignore") continue;
    const summary = board.truncateChangelogComments ? "" : changelogSummary(card.description);
    const line = `- ${textOf(card.title)}${summary ? ` — ${summary}` : ""}`;
    (groups.get(category) || groups.get("other")).push(line);
  }
  const lines = [`# Version ${textOf(release?.version)}`, ""];
  const sections = CHANGELOG_GROUPS.filter(([category]) => groups.get(category).length).map(([category, name]) =>
    [`## ${name}`, "", ...groups.get(category)].join("\n"),
  );
  lines.push(sections.length ? sections.join("\n\n") : "No user-facing changes recorded.");
  return lines.join("\n");
}

// What a release shows and copies: the frozen text once published, else the text generated now.
export function releaseChangelog(board, release) {
  if (release.status === "published" && typeof release.changelog === "string") return release.changelog;
  return generateChangelog(board, release.id);
}
