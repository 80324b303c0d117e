// The fixed tables that bound the workspace's values: themes, labels, priorities, change
// types, version modes, the canonical workflow stages and the schema version.

export const CURRENT_SCHEMA_VERSION = 11;
// Names this build in diagnostics reports and keeps cached splash assets from an older build.
export const APP_BUILD = "2026.08.24-workspace-upgrade";
export const REVISION_LIMIT = 25;
export const REVISION_CHECKPOINT_INTERVAL = 10;
// Edits saved within an hour of an entry's first edit are grouped into that entry.
export const REVISION_WINDOW_MS = 3600000;
// Characters of JSON text a board's whole history may take; at least REVISION_MIN_KEPT stay.
export const REVISION_HISTORY_TEXT_LIMIT = 1500000;
export const REVISION_MIN_KEPT = 3;
export const REVISION_CHANGE_LIMIT = 12;

export const THEMES = [
  { id: "foundry", caption: "Foundry Gold" },
  { id: "obsidian", caption: "Clean Slate" },
  { id: "azure", caption: "Midnight Azure" },
  { id: "ember", caption: "Ember Forge" },
  { id: "moss", caption: "Verdant Moss" },
  { id: "amethyst", caption: "Royal Amethyst" },
];
export const THEME_IDS = THEMES.map((theme) => theme.id);
export const DEFAULT_THEME = "foundry";

export function normalizeTheme(theme) {
  return THEME_IDS.includes(theme) ? theme : DEFAULT_THEME;
}

export const VALID_LABELS = ["", "blue", "purple", "green", "yellow", "red"];
export const ACCENT_LABELS = VALID_LABELS.filter(Boolean);
const LABEL_COLORS = { blue: "#579dff", purple: "#9f8fef", green: "#4bce97", yellow: "#e2b203", red: "#f87168" };

// An own-field lookup: a label such as "constructor" must not find the object's prototype.
export function labelColor(label) {
  return typeof label === "string" && Object.hasOwn(LABEL_COLORS, label) ? LABEL_COLORS[label] : "#6697ff";
}

export const VALID_PRIORITIES = ["", "p0", "p1", "p2", "p3"];
export const PRIORITY_CAPTIONS = { p0: "P0 — Critical", p1: "P1 — High", p2: "P2 — Medium", p3: "P3 — Low" };
export const CRITICAL_PRIORITIES = ["p0", "p1"];
export const PRIORITIES = VALID_PRIORITIES.filter(Boolean);

export const VALID_CHANGE_TYPES = ["ignore", "added", "changed", "fixed", "removed", "other"];
export const CHANGE_TYPE_CAPTIONS = {
  ignore: "Ignored",
  added: "Added",
  changed: "Changed",
  fixed: "Fixed",
  removed: "Removed",
  other: "Other",
};

export const VERSION_INCREMENT_MODES = ["whole", "major", "minor", "patch", "manual"];

export const TRIAGE_STAGES = [
  { id: "raw", name: "Raw Intake", accent: "blue" },
  { id: "review", name: "Needs Review", accent: "yellow" },
  { id: "info", name: "Requires More Information", accent: "yellow" },
  { id: "clean", name: "Clean Bugs", accent: "green" },
  { id: "noise", name: "Duplicate / Noise", accent: "red" },
  { id: "resolved", name: "Resolved", accent: "green" },
];

export const SUGGESTION_STAGES = [
  { id: "submissions", name: "Submissions", accent: "purple" },
  { id: "accepted", name: "Accepted", accent: "green" },
  { id: "rejected", name: "Rejected", accent: "red" },
  { id: "implemented", name: "Implemented", accent: "green" },
];

export const BOARD_STARTERS = [
  { key: "blank", caption: "Blank board", lists: [] },
  { key: "mod", caption: "Mod development", lists: ["Backlog", "In Progress", "Testing"] },
  { key: "bugs", caption: "Bug tracker", lists: ["Confirmed work", "Fix in progress", "Ready to verify"] },
  { key: "roadmap", caption: "Release roadmap", lists: ["Planned", "In Development", "Ready to release"] },
  { key: "community", caption: "Community suggestions", lists: ["Community review", "Planned", "Delivered"] },
];

// Every view of a board, declared once: the tab caption and, where the view is offered as a
// destination of the command palette, its entry there (`rank` orders the palette's entries). A view is shown only once the feature
// that draws it has been registered.
export const VIEWS = [
  {
    id: "overview",
    caption: "My Work",
    palette: { rank: 1, title: "Open My Work", detail: "Daily priorities and inbox", icon: "◎" },
  },
  { id: "board", caption: "Board", palette: { rank: 2, title: "Open Board", detail: "Main project board", icon: "▦" } },
  {
    id: "triage",
    caption: "Bug Triage",
    palette: { rank: 3, title: "Open Bug Triage", detail: "Review bug reports", icon: "⚑" },
  },
  {
    id: "suggestions",
    caption: "Suggestions",
    palette: { rank: 4, title: "Open Suggestions", detail: "Review community ideas", icon: "✦" },
  },
  {
    id: "table",
    caption: "Table",
    palette: { rank: 7, title: "Open Table", detail: "Every card in rows", icon: "☰" },
  },
  { id: "calendar", caption: "Calendar", palette: { rank: 6, title: "Open Calendar", detail: "Due dates", icon: "◷" } },
  {
    id: "releases",
    caption: "Releases",
    palette: { rank: 5, title: "Open Releases", detail: "Readiness and changelogs", icon: "⬈" },
  },
];
export const VIEW_IDS = VIEWS.map((view) => view.id);

export const FILTER_ALL_RELEASES = "__all__";
export const FILTER_UNSCHEDULED = "__unscheduled__";
export const FILTER_NONE = "__none__";
export const FILTER_CRITICAL = "__critical__";

export const CLOSED_CONTAINER_IDS = ["resolved", "noise", "implemented", "rejected"];
