// The Releases view: the board's changelog settings and next-version rule, its drafts newest
// first with their readiness and changelog preview, the published releases in a collapsed
// history with their frozen changelogs, and the board's revision history. Which sections are
// open and which control has the focus survive the redraw after every change.
import { commit } from "../app/commit.js";
import { featureAction } from "../app/features.js";
import { CHANGE_TYPE_CAPTIONS, VERSION_INCREMENT_MODES } from "../core/constants.js";
import { countText, formatDateTime } from "../model/format.js";
import { releaseChangelog, releaseEntries, releaseReadiness, versionMode } from "../model/releases.js";
import { isHistoryLoaded, isHistoryLoading, loadBoardRevisions } from "../storage/revision-history.js";
import { byId, element } from "./dom.js";
import { openCard } from "./open-card.js";
import { copyReleaseChangelog, createRelease, exportReleaseChangelog, handleReleaseAction } from "./release-actions.js";
import { revisionHistoryList } from "./revision-history.js";

const MODE_CAPTIONS = { whole: "Whole number", major: "Major", minor: "Minor", patch: "Fix", manual: "Manual" };

// Keys of the collapsible sections the user opened, kept across redraws.
const openSections = new Set();

function collapsible(key, className, summary, fill) {
  const details = element("details", { className, dataset: { section: key } }, [summary]);
  const ensureFilled = () => {
    if (!details.dataset.filled) {
      details.dataset.filled = "true";
      details.append(...fill());
    }
  };
  if (openSections.has(key)) {
    details.open = true;
    ensureFilled();
  }
  details.addEventListener("toggle", () => {
    if (details.open) {
      openSections.add(key);
      ensureFilled();
    } else {
      openSections.delete(key);
    }
  });
  return details;
}

function setTruncation(board, enabled) {
  commit({
    change: () => {
      board.truncateChangelogComments = enabled;
    },
    save: { revisionChanges: [`${enabled ? "Enabled" : "Disabled"} title-only changelogs`] },
    message: enabled ? "Changelogs now use titles only" : "Changelog summaries restored",
  });
}

function setVersionMode(board, value) {
  const mode = VERSION_INCREMENT_MODES.includes(value) ? value : "patch";
  commit({
    change: () => {
      board.versionIncrementMode = mode;
    },
    save: { revisionChanges: [`Changed next-version mode to ${MODE_CAPTIONS[mode]}`] },
  });
}

function viewHeader(board) {
  const mode = versionMode(board);
  return element("header", { className: "view-header releases-header" }, [
    element("div", { className: "releases-title" }, [
      element("h2", { text: "Releases" }),
      element("p", {
        className: "hint",
        text: "Drafts stay ready for work. Published versions are kept in the collapsed history below.",
      }),
    ]),
    element("div", { className: "releases-controls" }, [
      element("label", { className: "switch releases-switch" }, [
        element("input", {
          attrs: {
            id: "truncateChangelogToggle",
            type: "checkbox",
            role: "switch",
            checked: Boolean(board.truncateChangelogComments),
            "aria-describedby": "truncateChangelogHint",
          },
          on: { change: (event) => setTruncation(board, event.target.checked) },
        }),
        element("span", { className: "switch-track", attrs: { "aria-hidden": "true" } }),
        element("span", { className: "switch-caption" }, [
          element("span", { text: "Truncate Comments" }),
          element("span", {
            className: "switch-detail",
            text: "Use card titles only",
            attrs: { id: "truncateChangelogHint" },
          }),
        ]),
      ]),
      element("label", { className: "releases-mode" }, [
        element("span", { text: "Next version" }),
        element(
          "select",
          { attrs: { id: "versionModeSelect" }, on: { change: (event) => setVersionMode(board, event.target.value) } },
          VERSION_INCREMENT_MODES.map((value) =>
            element("option", { text: MODE_CAPTIONS[value], attrs: { value, selected: value === mode } }),
          ),
        ),
      ]),
      element("button", {
        className: "button primary",
        text: "+ New release",
        attrs: { id: "createReleaseButton", type: "button" },
        on: { click: createRelease },
      }),
    ]),
  ]);
}

function actionButton(release, action, text, run, primary = false) {
  return element("button", {
    className: `button${primary ? " primary" : ""}`,
    text,
    attrs: { type: "button" },
    dataset: { releaseAction: action, focusKey: `${action}:${release.id}` },
    on: { click: run },
  });
}

function releaseActions(board, release, entries) {
  const draft = release.status !== "published";
  const active = board.activeReleaseId === release.id;
  const act = (action) => () => handleReleaseAction(action, release.id);
  return element("div", { className: "release-actions" }, [
    draft && !active ? actionButton(release, "activate", "Use for new cards", act("activate")) : null,
    actionButton(release, "edit", "Edit version", act("edit")),
    draft && !active && !entries.length ? actionButton(release, "delete", "Delete draft", act("delete")) : null,
    draft ? actionButton(release, "publish", "Publish release", act("publish"), true) : null,
  ]);
}

function readinessBlock(entries) {
  const readiness = releaseReadiness(entries);
  const counts = [
    [readiness.blockers, countText(readiness.blockers, "blocker")],
    [readiness.needInfo, countText(readiness.needInfo, "needs info", "need info")],
    [readiness.overdue, `${readiness.overdue} overdue`],
    [readiness.missingChangelog, `${readiness.missingChangelog} missing changelog`],
  ]
    .filter(([count]) => count > 0)
    .map(([, text]) => text);
  return element("div", { className: "release-readiness", dataset: { ready: String(readiness.ready) } }, [
    element("strong", { text: readiness.ready ? "Ready to publish" : "Needs attention" }),
    element("span", {
      text: readiness.ready ? "No release blockers detected" : "Clear the outstanding release checks below",
    }),
    counts.length ? element("span", { className: "release-checks", text: counts.join(" · ") }) : null,
  ]);
}

// Card titles open the card editor where there is one; without it they are plain text.
function cardItem({ card }) {
  const category = CHANGE_TYPE_CAPTIONS[card.changeType] || CHANGE_TYPE_CAPTIONS.ignore;
  const open = featureAction("tileActions", "openCard");
  const title = open
    ? element("button", {
        className: "release-card-link",
        userText: card.title,
        attrs: { type: "button" },
        on: { click: () => openCard(card.id) },
      })
    : element("span", { className: "release-card-title", userText: card.title });
  return element("li", { className: "release-card" }, [
    title,
    element("span", { className: "release-card-type", text: category }),
  ]);
}

function releaseCardList(release, entries) {
  return collapsible(
    `cards:${release.id}`,
    "release-cards",
    element("summary", { text: countText(entries.length, "card") }),
    () => [
      entries.length
        ? element("ul", { className: "release-card-list" }, entries.map(cardItem))
        : element("p", { className: "hint", text: "No cards assigned to this release." }),
    ],
  );
}

function changelogBox(board, release) {
  const published = release.status === "published";
  return element("section", { className: "release-changelog" }, [
    element("header", { className: "release-changelog-header" }, [
      element("h4", { text: published ? "Generated changelog" : "Changelog preview" }),
      element("div", { className: "release-changelog-actions" }, [
        actionButton(release, "copy", "Copy Markdown", () => copyReleaseChangelog(release.id)),
        actionButton(release, "export", "Export Markdown", () => exportReleaseChangelog(release.id)),
      ]),
    ]),
    element("pre", { className: "release-changelog-text", text: releaseChangelog(board, release) }),
  ]);
}

function statusTag(board, release) {
  if (release.status === "published") return "Published";
  return board.activeReleaseId === release.id ? "Next release" : "Draft";
}

export function renderReleaseCard(board, entries, release) {
  const published = release.status === "published";
  const tag = statusTag(board, release);
  return element("article", { className: "release-panel", dataset: { releaseId: release.id } }, [
    element("header", { className: "release-panel-header" }, [
      element("div", { className: "release-heading" }, [
        element("h3", { className: "release-version", text: release.version }),
        element("span", { className: "release-status", text: tag, dataset: { status: tag } }),
        element("span", {
          className: "release-time",
          text: published
            ? `Published ${formatDateTime(release.publishedAt)}`
            : `Created ${formatDateTime(release.createdAt)}`,
        }),
      ]),
      releaseActions(board, release, entries),
    ]),
    published ? null : readinessBlock(entries),
    releaseCardList(release, entries),
    changelogBox(board, release),
  ]);
}

function panelsOf(board, releases) {
  return [...releases].reverse().map((release) => renderReleaseCard(board, releaseEntries(board, release.id), release));
}

function publishedHistory(board, published) {
  if (!published.length) return null;
  const latest = published[published.length - 1];
  return collapsible(
    "published",
    "releases-section",
    element("summary", {}, [
      element("span", { className: "releases-section-title", text: "Published release history" }),
      element("span", {
        className: "releases-section-detail",
        text: `${countText(published.length, "release")} · Latest ${latest.version}`,
      }),
    ]),
    () => panelsOf(board, published),
  );
}

function revisionSection(board) {
  return collapsible(
    "history",
    "releases-section",
    element("summary", {}, [element("span", { className: "releases-section-title", text: "Board revision history" })]),
    () => [revisionHistoryList(board)],
  );
}

export function renderReleases(main, board) {
  if (!isHistoryLoaded(board) && !isHistoryLoading(board)) loadBoardRevisions(board);
  const focusKey = main.contains(document.activeElement) ? document.activeElement.dataset.focusKey : null;
  const focusId = main.contains(document.activeElement) ? document.activeElement.id : "";
  const releases = Array.isArray(board.releases) ? board.releases : [];
  const drafts = releases.filter((release) => release.status !== "published");
  const published = releases.filter((release) => release.status === "published");
  main.replaceChildren(
    element("section", { className: "releases-view", attrs: { "aria-label": "Releases" } }, [
      viewHeader(board),
      element("div", { className: "release-drafts" }, panelsOf(board, drafts)),
      publishedHistory(board, published),
      revisionSection(board),
    ]),
  );
  // A redraw replaces every control; the one that had the focus gets it back, or the view.
  if (!focusKey && !focusId) return;
  const again = focusKey
    ? [...main.querySelectorAll("[data-focus-key]")].find((node) => node.dataset.focusKey === focusKey)
    : byId(focusId);
  (again || main).focus();
}

export const releasesFeature = {
  id: "releases",
  views: [{ id: "releases", render: renderReleases }],
};
