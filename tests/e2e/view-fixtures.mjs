// A realistic board for the workflow and secondary views (tests, screenshots, the view-switch
// benchmark): main lists, every triage and suggestion stage, reports created over two months
// with activity, due dates around today, releases, and a second board. Deterministic per day.
import { makeCard, workspaceOf } from "./board-fixtures.mjs";

const REPORT_TITLES = [
  "Crash when loading a modded save",
  "Crash on startup after the update",
  "Inventory tooltip overlaps the hotbar",
  "Texture flicker on distant water",
  "Audio desync after alt-tab",
  "Server console spam on disconnect",
  "Loading screen freezes at 90 percent",
  "Shader loader conflict crash",
  "Controller input lost in menus",
  "Chunk generation stalls",
  "Config resets after update",
  "Villager trades ignore difficulty",
];
const IDEAS = [
  "Quick-stack to nearby chests",
  "Colour-blind friendly ore textures",
  "Search box in the recipe book",
  "Per-world keybinding profiles",
  "Map markers shared with friends",
];
const TRIAGE = [
  ["raw", 46],
  ["review", 28],
  ["info", 14],
  ["clean", 34],
  ["noise", 18],
  ["resolved", 40],
];
const SUGGESTIONS = [
  ["submissions", 22],
  ["accepted", 12],
  ["rejected", 6],
  ["implemented", 9],
];
const DAY_MS = 86400000;

function isoDaysAgo(now, days, hour = 10) {
  return new Date(now - days * DAY_MS + hour * 3600000).toISOString();
}

function dueKey(offsetDays) {
  const date = new Date();
  date.setDate(date.getDate() + offsetDays);
  const pad = (value) => String(value).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

function report(index, stageName, now, titles, prefix) {
  const days = (index * 7) % 60;
  const createdAt = isoDaysAgo(now, days, index % 12);
  const card = makeCard(index, {
    id: `${prefix}_${index}`,
    title: titles[index % titles.length],
    createdAt,
    targetReleaseId: index % 3 === 0 ? "release_views_next" : index % 3 === 1 ? "release_views_current" : null,
    activity: [
      { id: `${prefix}_a_${index}`, text: "Created report", createdAt },
      {
        id: `${prefix}_b_${index}`,
        text: `Moved from Raw Intake to ${stageName}`,
        createdAt: isoDaysAgo(now, days / 2),
      },
    ],
  });
  delete card.dueDate;
  if (index % 9 === 2) card.dueDate = dueKey((index % 21) - 6);
  return card;
}

export function viewsWorkspace({ theme = "foundry", now = Date.now() } = {}) {
  let next = 0;
  const triage = TRIAGE.map(([id, count]) => ({
    id,
    cards: Array.from({ length: count }, () => report(next++, id, now, REPORT_TITLES, "report")),
  }));
  triage.push({
    id: "custom_triage_hot",
    name: "Hotfix candidates",
    accent: "blue",
    custom: true,
    showOnMainBoard: false,
    cards: Array.from({ length: 6 }, () => report(next++, "Hotfix candidates", now, REPORT_TITLES, "report")),
  });
  const suggestions = SUGGESTIONS.map(([id, count]) => ({
    id,
    cards: Array.from({ length: count }, () => ({
      ...report(next++, id, now, IDEAS, "idea"),
      label: "purple",
    })),
  }));
  const listNames = ["Backlog", "In Progress", "Testing", "Completed"];
  const lists = listNames.map((name, listIndex) => ({
    id: `list_views_${listIndex}`,
    name,
    cards: Array.from({ length: [42, 16, 12, 30][listIndex] }, (_, offset) => {
      const index = 3000 + listIndex * 100 + offset;
      const card = makeCard(index, {
        id: `card_views_${index}`,
        targetReleaseId: offset % 2 ? "release_views_current" : null,
        activity: [{ id: `act_views_${index}`, text: "Created card", createdAt: isoDaysAgo(now, offset % 50) }],
      });
      if (card.dueDate) card.dueDate = dueKey((offset % 25) - 8);
      return card;
    }),
  }));
  const main = {
    id: "board_views",
    name: "Northwind Mod",
    theme,
    lists,
    triage,
    suggestions,
    releases: [
      { id: "release_views_old", version: "2.3.0", status: "published", createdAt: isoDaysAgo(now, 50) },
      { id: "release_views_current", version: "2.4.0", status: "draft", createdAt: isoDaysAgo(now, 20) },
      { id: "release_views_next", version: "2.5.0", status: "draft", createdAt: isoDaysAgo(now, 5) },
    ],
    activeReleaseId: "release_views_current",
    createdAt: isoDaysAgo(now, 60),
  };
  const second = {
    id: "board_views_second",
    name: "Launcher rewrite",
    theme: "azure",
    lists: [
      {
        id: "list_views_second",
        name: "Ideas",
        cards: [makeCard(9000, { id: "card_views_second", title: "Signed installer" })],
      },
    ],
    triage: [{ id: "info", cards: [makeCard(9001, { id: "report_views_second", title: "Installer hangs" })] }],
    suggestions: [],
    createdAt: isoDaysAgo(now, 30),
  };
  return workspaceOf([main, second], main.id);
}
