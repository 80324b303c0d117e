// My Work: what needs attention on the active board (counters that jump to the view that
// lists it, with the filters set), a glance over the whole workspace, and four panels of rows
// that open the card editor. It ignores the board filters.
import { commit } from "../app/commit.js";
import { featureAction } from "../app/features.js";
import { cloud } from "../cloud/cloud-state.js";
import { FILTER_CRITICAL } from "../core/constants.js";
import { formatDate, pluralWord } from "../model/format.js";
import { myWorkSummary } from "../model/my-work.js";
import { session, state } from "../model/state.js";
import { openActivityTimeline } from "./activity-timeline.js";
import { element } from "./dom.js";
import { openCard } from "./open-card.js";
import { restoreViewScroll } from "./view-scroll.js";

const PANEL_ROW_LIMIT = 12;

// Shows another view; `filters` replaces the named keyword, label and priority filters.
function jumpTo(view, filters = null) {
  commit({
    change: () => {
      session.activeView = view;
      if (filters) Object.assign(session.filters, filters);
    },
    save: false,
  });
}

const CLEARED = { text: "", label: "", priority: "" };

function counter(value, label, onClick) {
  return element(
    "button",
    { className: "work-counter", attrs: { type: "button" }, dataset: { counter: label }, on: { click: onClick } },
    [element("strong", { text: String(value) }), element("span", { text: label })],
  );
}

function workRow({ card, list }) {
  let trailing;
  if (card.priority) {
    trailing = element("span", {
      className: `priority-badge priority-${card.priority}`,
      text: card.priority.toUpperCase(),
    });
  } else if (card.dueDate) {
    trailing = element("span", { className: "work-row-due", text: formatDate(card.dueDate) });
  } else {
    trailing = element("span", { className: "work-row-more", text: "›", attrs: { "aria-hidden": "true" } });
  }
  return element(
    "button",
    {
      className: "card-row-button work-row",
      attrs: { type: "button" },
      dataset: { cardId: card.id },
      on: { click: () => openCard(card.id) },
    },
    [
      element("span", { className: "work-row-text" }, [
        element("strong", { userText: card.title }),
        element("span", { className: "hint", userText: list.name }),
      ]),
      trailing,
    ],
  );
}

function panel(title, subtitle, body, className = "") {
  return element("section", { className: `work-panel ${className}`.trim(), attrs: { "aria-label": title } }, [
    element("header", {}, [element("h3", { text: title }), element("p", { className: "hint", text: subtitle })]),
    ...body,
  ]);
}

function rowsPanel(title, subtitle, entries, empty) {
  const rows = entries.slice(0, PANEL_ROW_LIMIT).map(workRow);
  return panel(
    title,
    subtitle,
    rows.length
      ? [element("div", { className: "work-rows" }, rows)]
      : [element("p", { className: "work-empty", text: empty })],
  );
}

function releasePanel({ release, finished, all, percent }) {
  return panel(
    release?.version || "Current release",
    "Release progress",
    [
      element("div", { className: "release-progress" }, [
        element("strong", { className: "release-percent", text: `${percent}%` }),
        element(
          "div",
          {
            className: "progress-track",
            attrs: {
              role: "progressbar",
              "aria-label": release?.version ? `Release progress of ${release.version}` : "Release progress",
              "aria-valuetext": `${percent}%, ${finished} of ${all} assigned cards finished`,
              "aria-valuemin": "0",
              "aria-valuemax": "100",
              "aria-valuenow": String(percent),
            },
          },
          [element("span", { className: "progress-fill", attrs: { style: `width:${percent}%` } })],
        ),
      ]),
      element("p", {
        className: "hint release-summary",
        text: `${finished} of ${all} assigned ${pluralWord(all, "card")} finished.`,
      }),
      element("button", {
        className: "button",
        text: "Open release",
        attrs: { type: "button" },
        on: { click: () => jumpTo("releases") },
      }),
    ],
    "work-release",
  );
}

function glanceItem(value, label) {
  return element("span", { className: "glance-item" }, [element("strong", { text: String(value) }), ` ${label}`]);
}

export function renderMyWork(main, board) {
  const summary = myWorkSummary(board, state.boards);
  const name = cloud.profile?.username;
  const openInbox = featureAction("triageActions", "openUnifiedInbox");
  const { glance } = summary;
  main.replaceChildren(
    element("div", { className: "my-work" }, [
      element("header", { className: "view-header work-header" }, [
        element("div", {}, [
          element("h2", { text: name ? `Welcome, ${name}` : "Welcome" }),
          element("p", { className: "hint", text: "Here is the work that needs your attention across this board." }),
        ]),
        element("div", { className: "work-header-actions" }, [
          element("button", {
            className: "button",
            text: "Activity timeline",
            attrs: { id: "openActivityTimelineButton", type: "button" },
            on: { click: openActivityTimeline },
          }),
          openInbox
            ? element("button", {
                className: "button",
                text: "Open inbox",
                attrs: { type: "button" },
                on: { click: () => openInbox() },
              })
            : null,
        ]),
      ]),
      element("p", { className: "work-glance", attrs: { "aria-label": "Workspace glance" } }, [
        glanceItem(glance.boards, pluralWord(glance.boards, "board")),
        glanceItem(glance.open, "open"),
        glanceItem(glance.critical, "P0/P1"),
        glanceItem(glance.waiting, "waiting"),
        glanceItem(glance.overdue, "overdue"),
      ]),
      element("div", { className: "work-counters" }, [
        counter(summary.raw, "Raw intake", () => jumpTo("triage", CLEARED)),
        counter(summary.critical.length, "P0 / P1 open", () =>
          jumpTo("table", { text: "", label: "", priority: FILTER_CRITICAL }),
        ),
        counter(summary.waiting, "Waiting for reporter", () => jumpTo("triage", CLEARED)),
        counter(summary.due.length, "Due within 7 days", () => jumpTo("calendar")),
      ]),
      element("div", { className: "work-panels" }, [
        rowsPanel(
          "Critical and high priority",
          "Open P0 and P1 cards",
          summary.critical,
          "Nothing critical is waiting.",
        ),
        rowsPanel("Due soon", "Overdue and next seven days", summary.due, "Nothing is due soon."),
        releasePanel(summary.release),
        rowsPanel("Recently changed", "Latest card activity", summary.recent, "No recent card activity."),
      ]),
    ]),
  );
  restoreViewScroll(main, "overview");
}

export const myWorkFeature = { id: "my-work", views: [{ id: "overview", render: renderMyWork }] };
