// The shared viewer of a "#share=" link against the test's own stand-in. Shares are written
// straight into board_shares as the database owner, as an owner's device would leave them, so
// the viewer is tested on its own: which screen each link opens, the tabs, search and card dialog,
// posting comments, revocation by poll and by broadcast, and an answer made by hand to attack it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { after, before, describe, test } from "node:test";
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";
import { openApp } from "./support/actions.mjs";
import { launchApp } from "./support/browser.mjs";
import { startCloudStack } from "./support/cloud-stack.mjs";

let cloud;
let device;
let owner;

before(async () => {
  cloud = startCloudStack("sharing-viewer");
  device = await launchApp({ settings: cloud.settings });
  owner = await cloud.newAccount("share-owner");
});

after(async () => {
  await device?.close();
  cloud?.stop();
});

const newToken = () => randomBytes(32).toString("base64url");
const hashOf = (token) => createHash("sha256").update(token, "utf8").digest("hex");
const sqlText = (value) => `'${String(value).replace(/'/g, "''")}'`;

// As the database owner, with the statement on standard input: a large snapshot does not fit
// on a command line.
function runSql(sql) {
  execFileSync("psql", [cloud.stack.dbUri, "-v", "ON_ERROR_STOP=1", "-qAt"], { input: sql, encoding: "utf8" });
}

function card(id, fields = {}) {
  return {
    id,
    title: `Card ${id}`,
    description: "",
    priority: "",
    label: "",
    dueDate: "",
    completed: false,
    checklist: [],
    attachments: [],
    coverAttachmentId: "",
    version: "",
    environment: "",
    reproductionSteps: "",
    expectedResult: "",
    actualResult: "",
    ...fields,
  };
}

function snapshot(boardId, extra = {}) {
  return {
    schemaVersion: 1,
    id: boardId,
    name: "Launch plan",
    theme: "azure",
    updatedAt: "2026-05-01T10:20:00.000Z",
    scope: { releaseLabel: "1.2 · Upcoming", hasAdditionalFilters: true },
    lists: [
      {
        id: "list_doing",
        name: "Doing",
        accent: "",
        showOnMainBoard: true,
        cards: [
          card("card_save", {
            title: "Crash on save",
            description: "Saving a large board crashes",
            priority: "p1",
            label: "red",
            dueDate: "2026-05-03",
            checklist: [
              { text: "Reproduce", done: true },
              { text: "checklist-secret-word", done: false },
            ],
            attachments: [
              { id: "att_log", label: "attachment-secret-word", url: "https://example.com/log.txt", isImage: false },
            ],
            version: "2.4.1",
            environment: "Windows 11",
            reproductionSteps: "1. Open a board\n2. Save",
            expectedResult: "It saves",
            actualResult: "It crashes",
          }),
          card("card_theme", { title: "Dark theme", description: "" }),
        ],
      },
    ],
    triage: [
      {
        id: "triage_new",
        name: "New reports",
        accent: "red",
        showOnMainBoard: true,
        cards: [card("card_report", { title: "Report from a player", environment: "Linux" })],
      },
      { id: "triage_checked", name: "Checked", accent: "blue", showOnMainBoard: false, cards: [card("card_checked")] },
    ],
    suggestions: [
      {
        id: "sugg_ideas",
        name: "Ideas",
        accent: "green",
        showOnMainBoard: false,
        cards: [card("card_idea", { title: "Idea one" })],
      },
    ],
    ...extra,
  };
}

// Writes the share as the owner's device would and returns its token.
function seedShare({
  boardId = `board_${randomBytes(4).toString("hex")}`,
  mode = "comment",
  board,
  enabled = true,
} = {}) {
  const token = newToken();
  const shared = board || snapshot(boardId);
  runSql(
    `insert into public.board_shares (user_id, board_id, board_name, mode, token_hash, snapshot, enabled)
     values (${sqlText(owner.userId)}, ${sqlText(boardId)}, ${sqlText(shared.name)}, ${sqlText(mode)},
             ${sqlText(hashOf(token))}, ${sqlText(JSON.stringify(shared))}::jsonb, ${enabled})`,
  );
  return { token, boardId };
}

function setShare(boardId, assignments) {
  runSql(
    `update public.board_shares set ${assignments}, updated_at = now()
     where user_id = ${sqlText(owner.userId)} and board_id = ${sqlText(boardId)}`,
  );
}

// A client of the real library with no account, as anyone holding a link could use it.
function anonymousClient() {
  return createClient(cloud.stack.url, cloud.stack.publishableKey, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket },
  });
}

// Opens the link and records which of the page's main scripts were fetched.
async function openLink(fragment) {
  const fetched = [];
  const listen = (request) => fetched.push(new URL(request.url()).pathname.replace(/^\//, ""));
  device.page.on("request", listen);
  await openApp(device, fragment);
  device.page.off("request", listen);
  return { fetched: (name) => fetched.includes(name) };
}

const page = () => device.page;
const columnNames = () => page().$$eval(".shared-column .list-title", (nodes) => nodes.map((node) => node.textContent));
const tileTitles = () => page().$$eval(".shared-card .card-title", (nodes) => nodes.map((node) => node.textContent));
const dialog = () => page().locator(".shared-card-dialog");

async function openTile(title) {
  await page().locator(".shared-card", { hasText: title }).first().click();
  await dialog().waitFor();
}

async function closeDialog() {
  await dialog().locator('button[aria-label="Close"]').click();
  await dialog().waitFor({ state: "detached" });
}

describe("which screen a link opens", () => {
  test("each kind of link opens the right screen, and only a well-formed one leaves the owner's app unloaded", async () => {
    const live = seedShare();
    const revoked = seedShare({ enabled: false });
    const cases = [
      ["31 characters", `#share=${"a".repeat(31)}`, "owner"],
      ["characters outside base64url", `#share=${newToken().slice(0, 40)}+/=`, "owner"],
      ["percent-encoded characters", `#share=${newToken()}%3D`, "owner"],
      ["44 characters, no such share", `#share=${newToken()}x`, "Shared link"],
      ["an unknown token", `#share=${newToken()}`, "Shared link"],
      ["a revoked token", `#share=${revoked.token}`, "Shared link"],
      ["a live token", `#share=${live.token}`, "board"],
    ];
    for (const [name, fragment, expected] of cases) {
      const { fetched } = await openLink(fragment);
      if (expected === "owner") {
        assert.ok(fetched("app.js") && !fetched("viewer.js"), `${name}: the owner's app runs`);
        assert.equal(await page().isVisible("#appShell"), true, name);
        assert.equal(await page().evaluate(() => document.body.classList.contains("shared-view-active")), false, name);
        continue;
      }
      assert.ok(fetched("viewer.js") && !fetched("app.js") && !fetched("bridge.js"), `${name}: only the viewer loads`);
      assert.equal(await page().isVisible("#appShell"), false, name);
      if (expected === "board") {
        assert.equal(await page().textContent(".shared-board-header .board-name"), "Launch plan", name);
        continue;
      }
      const screen = page().locator(".shared-unavailable");
      assert.equal(await screen.locator(".kicker").textContent(), expected, name);
      assert.equal(await screen.locator("h1").textContent(), "This link is unavailable");
      assert.equal(
        await screen.locator("p:not(.kicker):not(.hint)").textContent(),
        "The link may have been revoked, replaced, or copied incorrectly.",
      );
      assert.equal(
        await screen.locator(".hint").textContent(),
        "Check that the complete link was copied, or ask the board owner to create a new one.",
      );
      assert.equal(await screen.locator("img").getAttribute("alt"), "Tambry");
      assert.equal(await screen.locator("a").textContent(), "Open Tambry");
    }
    assert.deepEqual(device.pageErrors, []);
  });
});

describe("reading a shared board", () => {
  let share;

  before(async () => {
    share = seedShare();
    await openLink(`#share=${share.token}`);
  });

  test("the header, tabs and scope show the snapshot in its theme", async () => {
    assert.equal(await page().getAttribute("html", "data-theme"), "azure");
    assert.equal(await page().getAttribute(".shared-brand img", "alt"), "Tambry logo");
    assert.equal(await page().getAttribute("#sharedSearchInput", "placeholder"), "Search shared cards");
    assert.equal(await page().textContent(".shared-access-badge"), "Read and comment");
    assert.equal(await page().textContent(".shared-scope-label"), "1.2 · Upcoming · Filtered");
    assert.match(await page().textContent(".shared-updated"), /^Updated May 1, \d{1,2}:20/);
    assert.equal(await page().getAttribute(".shared-board-header nav", "aria-label"), "Shared board view");

    const tabs = [
      ["Board", ["New reports", "Doing"], ["Shown from Bug Triage"]],
      ["Bug Triage", ["New reports", "Checked"], []],
      ["Suggestions", ["Ideas"], []],
    ];
    for (const [tab, columns, notes] of tabs) {
      await page().click(`.shared-board-header .view-tab:text-is("${tab}")`);
      assert.equal(await page().textContent(".view-tab.active"), tab);
      assert.deepEqual(await columnNames(), columns, tab);
      assert.deepEqual(await page().$$eval(".list-note", (nodes) => nodes.map((node) => node.textContent)), notes, tab);
    }
    await page().click('.view-tab:text-is("Board")');
  });

  test("a tile shows label, priority and the meta line, and is never draggable", async () => {
    const tile = page().locator('.shared-card[data-card-id="card_save"]');
    assert.equal(await tile.getAttribute("aria-label"), "Open Crash on save");
    assert.equal(await tile.getAttribute("role"), "button");
    assert.equal(await tile.getAttribute("draggable"), "false");
    assert.equal(await tile.locator(".priority-badge").textContent(), "P1");
    assert.equal(await tile.locator(".card-label").count(), 1);
    assert.deepEqual(await tile.locator(".meta-item").allTextContents(), ["◷ May 3", "☑ 1/2", "↗ 1"]);
    assert.equal(await page().locator('.shared-card[data-card-id="card_theme"] .card-meta').count(), 0);
  });

  test("search matches title, description, version and environment only, and keeps the caret in the field", async () => {
    const cases = [
      ["crash", ["Crash on save"]],
      ["LARGE BOARD", ["Crash on save"]],
      ["2.4.1", ["Crash on save"]],
      ["linux", ["Report from a player"]],
      ["checklist-secret-word", []],
      ["attachment-secret-word", []],
      ["", ["Report from a player", "Crash on save", "Dark theme"]],
    ];
    for (const [search, titles] of cases) {
      await page().fill("#sharedSearchInput", "");
      if (search) await page().locator("#sharedSearchInput").pressSequentially(search);
      assert.deepEqual(await tileTitles(), titles, search);
      assert.deepEqual(
        await page().evaluate(() => {
          const input = document.activeElement;
          return [input.id, input.selectionStart, input.value.length];
        }),
        ["sharedSearchInput", search.length, search.length],
      );
    }
  });

  test("the card dialog shows details, attachments without referrer and the viewer comments", async () => {
    await openTile("Crash on save");
    assert.equal(await dialog().locator("h2").textContent(), "Crash on save");
    assert.equal(
      await dialog().locator(".shared-card-location").textContent(),
      "Shared Tambry card · Comments allowed",
    );
    assert.deepEqual(await dialog().locator(".shared-detail").allTextContents(), [
      "Saving a large board crashes",
      "Version: 2.4.1",
      "Environment: Windows 11",
      "Steps to reproduce:\n1. Open a board\n2. Save",
      "Expected:\nIt saves",
      "Actual:\nIt crashes",
    ]);
    const link = dialog().locator(".shared-attachment");
    assert.deepEqual(
      [await link.getAttribute("href"), await link.getAttribute("target"), await link.getAttribute("rel")],
      ["https://example.com/log.txt", "_blank", "noopener noreferrer"],
    );
    assert.equal(await link.textContent(), "attachment-secret-wordOpen attachment");
    assert.equal(
      await dialog().locator(".shared-card-section:has(h3:text-is('Viewer comments')) .hint").textContent(),
      "No viewer comments yet.",
    );
    assert.equal(
      await dialog().locator(".shared-card-side").textContent(),
      "AccessRead and commentThis shared view cannot edit or move cards.",
    );
    assert.equal(await dialog().locator('input[name="authorName"]').getAttribute("maxlength"), "80");
    await page().keyboard.press("Escape");
    await dialog().waitFor({ state: "detached" });
    assert.equal(await page().evaluate(() => document.activeElement?.dataset.cardId), "card_save");

    await openTile("Dark theme");
    assert.deepEqual(await dialog().locator(".shared-card-section:has(h3:text-is('Details')) p").allTextContents(), [
      "No additional details.",
    ]);
    assert.equal(await dialog().locator(".shared-attachment").count(), 0);
    // A click on the backdrop closes the dialog.
    await page().mouse.click(5, 5);
    await dialog().waitFor({ state: "detached" });
  });

  test("the keyboard opens a tile with Enter or Space and walks a list with the arrows", async () => {
    await page().focus('.shared-card[data-card-id="card_save"]');
    await page().keyboard.press("ArrowDown");
    assert.equal(await page().evaluate(() => document.activeElement?.dataset.cardId), "card_theme");
    for (const key of ["Enter", " "]) {
      await page().keyboard.press(key);
      await dialog().waitFor();
      assert.equal(await dialog().locator("h2").textContent(), "Dark theme");
      await closeDialog();
    }
  });

  test("a posted comment shows in the reopened card; refusals stay in the status line", async () => {
    const status = dialog().locator(".shared-comment-status");
    async function post(title, body) {
      await openTile(title);
      await dialog().locator('input[name="authorName"]').fill("Rita");
      await dialog().locator('textarea[name="body"]').fill(body);
      await dialog().locator('button:text-is("Post comment")').click();
    }
    async function refusal() {
      await page().waitForFunction(() => document.querySelector(".shared-comment-status")?.textContent !== "");
      assert.equal(await status.getAttribute("class"), "form-message shared-comment-status error");
      const text = await status.textContent();
      await closeDialog();
      return text;
    }
    // Only spaces and control characters pass the browser's own checks; the cloud refuses them.
    for (const [body, expected] of [
      ["     ", "Write a comment first."],
      ["ring \u0007 bell", "A comment cannot contain control characters."],
    ]) {
      await post("Crash on save", body);
      assert.equal(await refusal(), expected, JSON.stringify(body));
    }

    const markup = '<img src=x onerror="globalThis.__pwned=1">';
    await post("Crash on save", `  ${markup}  `);
    await page().waitForFunction(() => document.querySelector(".shared-comment"));
    assert.equal(await dialog().locator(".shared-comment-author").textContent(), "Rita");
    assert.equal(await dialog().locator(".shared-comment-body").textContent(), markup);
    assert.equal(await page().evaluate(() => globalThis.__pwned), undefined);
    await closeDialog();

    // A burst through the same link, from anyone: the next post is refused until the minute is over.
    const anonymous = anonymousClient();
    for (let index = 0; index < 9; index += 1) {
      const { data } = await anonymous.rpc("submit_shared_comment", {
        p_token: share.token,
        p_card_id: "card_theme",
        p_author_name: "Burst",
        p_body: `Post ${index}`,
      });
      assert.equal(data.ok, true);
    }
    await post("Dark theme", "One more");
    assert.equal(await refusal(), "Too many comments on this shared link right now. Try again in a minute.");

    // The share turned read-only behind the viewer's back: the cloud refuses, the dialog stays.
    setShare(share.boardId, "mode = 'read'");
    await post("Dark theme", "Still there?");
    assert.equal(await refusal(), "This shared link does not accept comments.");
    setShare(share.boardId, "mode = 'comment'");
  });

  test("a reporter status link opens on an empty Board tab; its one card shows under Bug Triage", async () => {
    const reporter = seedShare({
      boardId: `board_r:reporter:card_report`,
      board: {
        ...snapshot("board_r:reporter:card_report"),
        name: "Launch plan · Report status",
        scope: { releaseLabel: "Your report", hasAdditionalFilters: false },
        lists: [],
        triage: [
          {
            id: "triage_new",
            name: "New reports",
            accent: "red",
            cards: [card("card_report", { title: "My report" })],
          },
        ],
        suggestions: [],
      },
    });
    await openLink(`#share=${reporter.token}`);
    assert.equal(await page().textContent(".view-tab.active"), "Board");
    assert.deepEqual(await columnNames(), []);
    assert.equal(await page().textContent(".shared-scope-label"), "Your report");
    await page().click('.view-tab:text-is("Bug Triage")');
    assert.deepEqual(await columnNames(), ["New reports"]);
    assert.deepEqual(await tileTitles(), ["My report"]);
  });

  test("a read-only share shows no comment form", async () => {
    const readOnly = seedShare({ mode: "read" });
    await openLink(`#share=${readOnly.token}`);
    assert.equal(await page().textContent(".shared-access-badge"), "Read only");
    await openTile("Crash on save");
    assert.equal(await dialog().locator(".shared-card-location").textContent(), "Shared Tambry card · Read only");
    assert.equal(await dialog().locator("form").count(), 0);
    await closeDialog();
  });
});

describe("revocation", () => {
  async function broadcastRevoked(token) {
    const client = anonymousClient();
    const channel = client.channel(`tambry-share-${hashOf(token)}`, { config: { broadcast: { ack: true } } });
    await new Promise((resolve, reject) => {
      channel.subscribe((status) => {
        if (status === "SUBSCRIBED") resolve();
        else if (status !== "CLOSED") reject(new Error(status));
      });
    });
    const answer = await channel.send({
      type: "broadcast",
      event: "revoked",
      payload: { at: new Date().toISOString() },
    });
    await client.removeChannel(channel);
    assert.equal(answer, "ok");
  }

  function countLoads() {
    const loads = { count: 0 };
    const listen = (request) => {
      if (request.url().includes("/rpc/get_shared_board")) loads.count += 1;
    };
    page().on("request", listen);
    return { loads, stop: () => page().off("request", listen) };
  }

  // Opens the link and waits until the viewer has joined the share's channel: a broadcast sent
  // before that reaches nobody.
  async function openAndJoin(token) {
    const topic = `realtime:tambry-share-${hashOf(token)}`;
    let joinRef = null;
    const joined = new Promise((resolve) => {
      const watch = (socket) => {
        socket.on("framesent", ({ payload }) => {
          const frame = typeof payload === "string" ? JSON.parse(payload) : null;
          if (frame?.[2] === topic && frame[3] === "phx_join") joinRef = frame[1];
        });
        socket.on("framereceived", ({ payload }) => {
          const frame = typeof payload === "string" ? JSON.parse(payload) : null;
          if (frame?.[2] === topic && frame[3] === "phx_reply" && frame[1] === joinRef && frame[4]?.status === "ok") {
            page().off("websocket", watch);
            resolve();
          }
        });
      };
      page().on("websocket", watch);
    });
    await openLink(`#share=${token}`);
    await joined;
  }

  test("a revocation broadcast that is not true changes nothing but a re-check", async () => {
    const share = seedShare();
    await openAndJoin(share.token);
    const { loads, stop } = countLoads();
    await broadcastRevoked(share.token);
    for (let wait = 0; wait < 50 && loads.count === 0; wait += 1) await page().waitForTimeout(100);
    stop();
    assert.equal(loads.count, 1, "the broadcast makes the viewer ask again");
    await page().waitForTimeout(500);
    assert.equal(await page().textContent(".shared-board-header .board-name"), "Launch plan");
    assert.equal(await page().locator(".shared-unavailable").count(), 0);
  });

  test("a true revocation announced by broadcast ends the view at once", async () => {
    const share = seedShare();
    await openAndJoin(share.token);
    setShare(share.boardId, "enabled = false");
    await broadcastRevoked(share.token);
    await page().waitForSelector(".shared-unavailable", { timeout: 5000 });
    assert.equal(await page().textContent(".shared-unavailable .kicker"), "Shared access ended");
  });

  test("a viewer showing a board finds the revocation at its next poll", async () => {
    const share = seedShare();
    await openLink(`#share=${share.token}`);
    await openTile("Crash on save");
    setShare(share.boardId, "enabled = false");
    await page().waitForSelector(".shared-unavailable", { timeout: 25000 });
    const screen = page().locator(".shared-unavailable");
    assert.deepEqual(
      [
        await screen.locator(".kicker").textContent(),
        await screen.locator("h1").textContent(),
        await screen.locator("p:not(.kicker):not(.hint)").textContent(),
        await screen.locator(".hint").textContent(),
      ],
      [
        "Shared access ended",
        "This link is unavailable",
        "The board owner has revoked this shared link.",
        "Ask the board owner for a new link if you still need access.",
      ],
    );
    assert.equal(await page().textContent("#toastMessage"), "The owner revoked this shared link");
    assert.equal(await page().isVisible("#toast"), true);
  });
});

describe("hostile answers", () => {
  test("a hand-made answer is drawn as text, with safe addresses and known colours only", async () => {
    const share = seedShare();
    const markup = '<img src=x onerror="globalThis.__pwned=1"><script>globalThis.__pwned=2</script>';
    const answer = {
      board: {
        name: markup,
        theme: "azure; background:url(javascript:alert(1))",
        updatedAt: { toString: 1 },
        scope: { releaseLabel: markup, hasAdditionalFilters: "yes" },
        lists: [
          {
            id: "list_x",
            name: "Evil\u0000list",
            accent: "red;background:url(https://example.com/track)",
            cards: [
              {
                id: "card_x",
                title: markup,
                label: "javascript:alert(1)",
                priority: "<b>p0</b>",
                attachments: [
                  { id: "a1", label: markup, url: "javascript:globalThis.__pwned=3", isImage: true },
                  { id: "a2", label: "Fine", url: "https://example.com/fine.png", isImage: true },
                  { id: "a3", label: "Data", url: "data:text/html,<script>alert(1)</script>" },
                ],
                coverAttachmentId: "a1",
                description: "x".repeat(20000),
              },
              "not a card",
              { title: "no id" },
            ],
          },
          null,
          42,
        ],
        triage: "not a list",
      },
      mode: "comment",
      comments: [
        {
          card_id: "card_x",
          author_name: markup,
          body: `${"long ".repeat(1999)}\u0007end`,
          created_at: "2026-05-01T11:00:00Z",
        },
        { card_id: "card_x", author_name: "Spaces", body: "    " },
        { card_id: { id: "card_x" }, author_name: "Wrong", body: "dropped" },
      ],
    };
    await page().route("**/rest/v1/rpc/get_shared_board", (route) =>
      route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(answer) }),
    );
    try {
      const alerts = [];
      page().on("dialog", (event) => {
        alerts.push(event.message());
        event.dismiss();
      });
      await openLink(`#share=${share.token}`);
      assert.equal(await page().getAttribute("html", "data-theme"), "");
      assert.equal(await page().textContent(".shared-board-header .board-name"), markup);
      assert.equal(await page().textContent(".shared-scope-label"), markup);
      assert.deepEqual(await columnNames(), ["Evil\uFFFDlist"]);
      assert.equal(await page().locator(".shared-column .stage-marker").count(), 0);
      const tile = page().locator('.shared-card[data-card-id="card_x"]');
      assert.equal(await tile.locator(".card-title").textContent(), markup.slice(0, 160));
      assert.equal(await tile.locator(".priority-badge").count(), 0);
      assert.equal(await tile.locator(".card-label").count(), 0);
      assert.equal(await tile.locator("img").count(), 0, "the cover's address was not a web address");
      await openTile(markup.slice(0, 40));
      assert.deepEqual(
        await dialog()
          .locator(".shared-attachment")
          .evaluateAll((links) => links.map((link) => link.href)),
        ["https://example.com/fine.png"],
      );
      assert.equal(await dialog().locator(".shared-comment").count(), 1);
      assert.equal(await dialog().locator(".shared-comment-author").textContent(), markup.slice(0, 80));
      const body = await dialog().locator(".shared-comment-body").textContent();
      assert.deepEqual([body.length, body.slice(-9)], [9999, "long \uFFFDend"]);
      assert.equal(await page().evaluate(() => document.querySelectorAll("script:not([src])").length), 0);
      assert.equal(await page().evaluate(() => globalThis.__pwned), undefined);
      assert.deepEqual(alerts, []);
      await closeDialog();
    } finally {
      await page().unroute("**/rest/v1/rpc/get_shared_board");
    }
  });

  test("a large shared list mounts only the tiles near the visible window", async () => {
    const many = Array.from({ length: 1500 }, (_, index) => card(`card_${index}`, { title: `Bulk card ${index}` }));
    const share = seedShare({
      board: snapshot("board_large", { lists: [{ id: "list_bulk", name: "Bulk", cards: many }] }),
    });
    await openLink(`#share=${share.token}`);
    const list = page().locator('.shared-column[data-list-id="list_bulk"] .card-list');
    assert.equal(await page().textContent('.shared-column[data-list-id="list_bulk"] .list-count'), "1500");
    assert.ok((await list.locator(".shared-card").count()) < 100, "only a window of tiles is mounted");
    await list.evaluate((node) => {
      node.scrollTop = node.scrollHeight;
    });
    await page().waitForSelector('.shared-card[data-card-id="card_1499"]');
  });
});
