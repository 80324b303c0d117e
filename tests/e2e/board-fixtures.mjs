// Workspaces for the board tests, the screenshots and the rendering benchmark, written straight
// into the page's local copy. Cards are built deterministically so every run draws the same board.
import { deflateSync } from "node:zlib";

/* ---------- a small PNG encoder for cover images ---------- */

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) crc = CRC_TABLE[(crc ^ byte) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

// A diagonal two-colour gradient with soft bands, as a data address.
export function gradientPng(width, height, from, to) {
  const rows = [];
  for (let y = 0; y < height; y += 1) {
    const row = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x += 1) {
      const t = (x / width) * 0.6 + (y / height) * 0.4;
      const band = 0.06 * Math.sin((x + y * 1.7) / 23);
      for (let channel = 0; channel < 3; channel += 1) {
        const value = from[channel] + (to[channel] - from[channel]) * t + 255 * band;
        row[1 + x * 3 + channel] = Math.max(0, Math.min(255, Math.round(value)));
      }
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(Buffer.concat(rows))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
  return `data:image/png;base64,${png.toString("base64")}`;
}

/* ---------- cards ---------- */

const TITLES = [
  "Crash when loading a save with more than 40 modded items",
  "Inventory tooltip overlaps the hotbar at 125 % scaling",
  "Add keybinding for quick-stack to nearby chests",
  "Rework the crafting queue so it survives a reload",
  "Localise the settings screen",
  "Texture flicker on distant water",
  "Config file resets after update",
  "Performance: chunk generation stalls on low-end machines",
  "Write migration notes for 2.0",
  "Controller support in menus",
  "Missing icon for copper tools",
  "Villager trades ignore the difficulty setting when the world was created before 1.4",
  "Audio desync after alt-tab",
  "Server console spam when a player disconnects",
  "Compatibility with the shader pack loader",
  "Document the public API events",
  "Tooltip typo in the smelting guide",
  "Night vision potion duration is wrong",
];
const LABELS = ["", "blue", "", "green", "", "red", "purple", "", "yellow", ""];
const PRIORITIES = ["", "p2", "p1", "", "p3", "p0", "", "p2", "p1"];

function pick(list, index) {
  return list[index % list.length];
}

function dateKey(offsetDays) {
  const date = new Date();
  date.setDate(date.getDate() + offsetDays);
  const pad = (value) => String(value).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function makeCard(index, overrides = {}) {
  const card = {
    id: `card_fixture_${index}`,
    title: `${pick(TITLES, index)}`,
    label: pick(LABELS, index * 3 + 1),
    priority: pick(PRIORITIES, index * 5 + 2),
    createdAt: "2026-08-01T10:00:00.000Z",
  };
  if (index % 4 === 1) card.dueDate = dateKey((index % 9) - 3);
  if (index % 5 === 2) {
    card.checklist = Array.from({ length: 3 + (index % 3) }, (_, item) => ({
      id: `check_${index}_${item}`,
      text: `Step ${item + 1}`,
      done: item < (index % 4) + 1,
    }));
  }
  if (index % 6 === 3) {
    card.comments = [{ id: `comment_${index}`, text: "Seen on the latest build too.", createdAt: card.createdAt }];
  }
  return { ...card, ...overrides };
}

// A card with only what the test gives it: no label, priority, due date, checklist or comments
// from the generated mix, so counters and rows depend on the test's own fields alone.
export function plainCard(id, title, extra = {}) {
  return makeCard(1, { id, title, label: "", priority: "", dueDate: "", checklist: [], comments: [], ...extra });
}

function range(start, count) {
  return Array.from({ length: count }, (_, offset) => start + offset);
}

/* ---------- workspaces ---------- */

const RELEASE_ID = "release_fixture_current";

function board(id, name, lists, extra = {}) {
  return {
    id,
    name,
    theme: "foundry",
    lists,
    triage: [],
    suggestions: [],
    releases: [{ id: RELEASE_ID, version: "2.4.0", status: "draft", createdAt: "2026-08-01T10:00:00.000Z" }],
    activeReleaseId: RELEASE_ID,
    createdAt: "2026-08-01T10:00:00.000Z",
    ...extra,
  };
}

export function workspaceOf(boards, activeBoardId = boards[0]?.id ?? null) {
  return { schemaVersion: 11, boards, activeBoardId };
}

// One board with a single list of `count` cards (the virtual list and the benchmark).
export function longListWorkspace(count, { compact = false } = {}) {
  const cards = range(0, count).map((index) =>
    makeCard(index, { id: `card_long_${index}`, title: `Card ${index} · ${pick(TITLES, index)}` }),
  );
  return workspaceOf([
    board("board_long", "Long list", [{ id: "list_long", name: "Everything", cards }], { compactMode: compact }),
  ]);
}

// The showcase board of the screenshots: a few hundred cards over six lists, covers, custom
// fields shown on cards, a promoted triage stage and two saved views, plus a second board.
export function showcaseWorkspace({ theme = "foundry", compact = false } = {}) {
  const covers = [
    gradientPng(280, 196, [40, 60, 110], [190, 120, 60]),
    gradientPng(280, 196, [30, 90, 70], [200, 190, 120]),
    gradientPng(280, 196, [90, 40, 110], [230, 130, 150]),
  ];
  const listNames = ["Backlog", "Planned", "In Progress", "Review", "Ready to release", "Completed"];
  const sizes = [96, 64, 38, 22, 30, 58];
  let next = 0;
  const lists = listNames.map((name, listIndex) => ({
    id: `list_showcase_${listIndex}`,
    name,
    cards: range(0, sizes[listIndex]).map(() => {
      const index = next++;
      const overrides = {};
      if (index % 11 === 4) {
        overrides.attachments = [
          { id: `attachment_${index}`, label: "Screenshot", url: pick(covers, index), isImage: true },
        ];
      }
      if (index % 7 === 0) overrides.customFields = { field_platform: pick(["Windows", "Linux", "macOS"], index) };
      if (index % 13 === 5) overrides.customFields = { ...overrides.customFields, field_votes: 3 + (index % 40) };
      return makeCard(index, overrides);
    }),
  }));
  const rawCards = range(0, 14).map((offset) =>
    makeCard(1000 + offset, { id: `triage_fixture_${offset}`, title: `Report: ${pick(TITLES, offset + 5)}` }),
  );
  const main = board("board_showcase", "Northwind Mod", lists, {
    theme,
    compactMode: compact,
    triage: [{ id: "raw", name: "Raw Intake", accent: "blue", cards: rawCards, showOnMainBoard: true }],
    customFieldDefinitions: [
      {
        id: "field_platform",
        name: "Platform",
        type: "select",
        options: ["Windows", "Linux", "macOS"],
        showOnCard: true,
      },
      { id: "field_votes", name: "Votes", type: "number", options: [], showOnCard: true },
    ],
    savedViews: [
      {
        id: "view_critical",
        name: "Critical bugs",
        text: "",
        label: "",
        priority: "__critical__",
        releaseId: "__all__",
        view: "board",
      },
      { id: "view_red", name: "Red label", text: "", label: "red", priority: "", releaseId: "__all__", view: "board" },
    ],
  });
  const second = board(
    "board_second",
    "Launcher rewrite",
    [
      {
        id: "list_second",
        name: "Ideas",
        cards: [makeCard(5000, { id: "card_other_board", title: "Signed installer for the launcher" })],
      },
    ],
    { theme: "azure" },
  );
  return workspaceOf([main, second], main.id);
}

// Puts `workspace` in place of the page's stored one (the newer local copy wins at start-up)
// and opens the app again, as a fresh start with that data would. The stores are replaced from a
// page of the same origin that is not the app: an app page could still be saving the last
// test's edit, and on finding its database erased it reloads itself, racing our own reload.
async function replaceStoredWorkspace(page, workspace, appUrl = page.url()) {
  // The test server answers every unknown path with the app, so the blank page is made here.
  const blank = new URL("/blank-for-tests", appUrl).href;
  await page.route(blank, (route) =>
    route.fulfill({ contentType: "text/html", body: "<!doctype html><title>-</title>" }),
  );
  await page.goto(blank);
  await page.unroute(blank);
  await page.evaluate(async (text) => {
    localStorage.clear();
    sessionStorage.clear();
    await new Promise((resolve) => {
      const request = indexedDB.deleteDatabase("tambry-live-state");
      request.onsuccess = request.onerror = request.onblocked = () => resolve();
    });
    localStorage.setItem("progress-board-v1", text);
    localStorage.setItem("progress-board-storage-updated", String(Date.now()));
  }, JSON.stringify(workspace));
  await page.goto(appUrl);
  await page.waitForSelector("#startupSplash", { state: "detached", timeout: 10000 });
}

export async function seedWorkspace(app, workspace) {
  await replaceStoredWorkspace(app.page, workspace, app.url);
}

// Reading what the device stored is shared with the other browser tests.
export { storedWorkspace, waitForStored } from "./support/actions.mjs";

// Scrolls a card list from top to bottom in steps no larger than the mounted window, noting
// every card id seen and the largest number of live elements in the page at any step.
export async function scrollThrough(page, listSelector) {
  return page.evaluate(async (selector) => {
    const list = document.querySelector(selector);
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const seen = new Set();
    let maxNodes = 0;
    for (;;) {
      await frame();
      for (const tile of list.querySelectorAll(".task-card")) seen.add(tile.dataset.cardId);
      maxNodes = Math.max(maxNodes, document.getElementsByTagName("*").length);
      if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) break;
      list.scrollTop += list.clientHeight + 800;
    }
    return { seen: seen.size, maxNodes, total: Number(list.dataset.virtualTotal) };
  }, listSelector);
}

export async function visibleTitles(page) {
  return page.$$eval("#boardCanvas .task-card .card-title", (nodes) => nodes.map((node) => node.textContent));
}

export async function toastText(page) {
  await page.waitForSelector("#toast:not([hidden])");
  return page.textContent("#toastMessage");
}

// The text of the first toast `action` shows, even one that comes a moment later (after the
// clipboard or a file) while an earlier toast is still up.
export async function nextToastText(page, action) {
  await page.evaluate(() => {
    const message = document.getElementById("toastMessage");
    delete message.dataset.nextToast;
    const observer = new MutationObserver(() => {
      observer.disconnect();
      message.dataset.nextToast = message.textContent;
    });
    observer.observe(message, { childList: true, characterData: true, subtree: true });
  });
  await action();
  const shown = await page.waitForFunction(() => document.getElementById("toastMessage").dataset.nextToast);
  return shown.jsonValue();
}

// Screenshot preparation (`node scripts/dev/screenshot.mjs OUT 1440x900 tests/e2e/board-fixtures.mjs`):
// THEME and COMPACT choose the look.
export async function prepare(page) {
  const workspace = showcaseWorkspace({ theme: process.env.THEME || "foundry", compact: process.env.COMPACT === "1" });
  await replaceStoredWorkspace(page, workspace);
  await page.waitForSelector(".task-card");
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(300);
}
