// The owner's side of sharing against the test's own stand-in: the "Share board" dialog through
// create, update, copy, a fresh link from a device without the token, and revoke (the table
// holds only the token's hash, and the snapshot nothing private); snapshots follow every save and
// a share whose board or card is gone is turned off; reporter status links are copied, refreshed
// and revoked; and the card editor's comment section with its groups, internal notes and viewer
// comments, which arrive live and are deleted at once.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { createClient } from "@supabase/supabase-js";
import { after, before, test } from "node:test";
import WebSocket from "ws";
import { createBoardThroughDialog, openBoardMenuFor } from "./support/actions.mjs";
import {
  freshDevice,
  launchCloudDevice,
  openCloudApp,
  renameCard,
  signInThroughDialog,
  toastsSeen,
  waitForSynced,
  waitForToastSeen,
} from "./support/cloud-page.mjs";
import { startCloudStack } from "./support/cloud-stack.mjs";

let cloud;
let device;

before(async () => {
  cloud = startCloudStack("sharing-owner");
  device = await launchCloudDevice(cloud.settings);
  await device.context.grantPermissions(["clipboard-read", "clipboard-write"]);
});

after(async () => {
  await device?.close();
  cloud?.stop();
});

const sha256 = (text) => createHash("sha256").update(text, "utf8").digest("hex");

// A viewer without an account, as the shared viewer calls the cloud.
function anonClient() {
  return createClient(cloud.stack.url, cloud.stack.publishableKey, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket },
  });
}

async function sharedBoard(token) {
  const { data, error } = await anonClient().rpc("get_shared_board", { p_token: token });
  if (error) throw error;
  return data;
}

async function postComment(token, cardId, author, body) {
  const { data, error } = await anonClient().rpc("submit_shared_comment", {
    p_token: token,
    p_card_id: cardId,
    p_author_name: author,
    p_body: body,
  });
  if (error) throw error;
  return data;
}

async function shareRows(account) {
  const { data, error } = await account.client.from("board_shares").select("*").eq("user_id", account.userId);
  if (error) throw error;
  return data;
}

async function shareRow(account, shareId) {
  return (await shareRows(account)).find((row) => row.board_id === shareId);
}

async function waitForRow(account, shareId, predicate, timeout = 15000) {
  const end = Date.now() + timeout;
  for (;;) {
    const row = await shareRow(account, shareId);
    if (row && predicate(row)) return row;
    if (Date.now() > end) throw new Error(`share ${shareId} never matched: ${JSON.stringify(row)}`);
    await new Promise((done) => setTimeout(done, 200));
  }
}

// A fresh device, signed in to a new account, with one board holding a main-board card with
// every private part and a triage report shown on the main board.
async function signedInBoard(label) {
  const account = await cloud.newAccount(label, { username: `${label}_${Date.now() % 100000}` });
  await freshDevice(device);
  await createBoardThroughDialog(device.page, `${label} board`);
  await signInThroughDialog(device.page, account);
  await waitForSynced(device.page);
  const boardId = await device.page.evaluate((userId) => {
    const { api } = globalThis.__tambryStorageFaults;
    const board = api.state.boards.find((entry) => entry.id === api.state.activeBoardId);
    board.lists.push({
      id: "list_work",
      name: "Work",
      cards: [
        {
          id: "card_private",
          title: "Card with secrets",
          targetReleaseId: board.activeReleaseId,
          description: "Public words",
          priority: "p3",
          reporter: "reporter-handle-xyz",
          comments: [
            { id: "comment_old", text: "First internal note", createdAt: "2027-01-01T09:00:00.000Z" },
            { id: "comment_new", text: "Second internal note", createdAt: "2027-01-01T10:00:00.000Z" },
          ],
          sourceUrl: "https://discord.com/channels/111/222",
          customFields: { field_secret: "custom-secret-value" },
          attachments: [
            { id: "attachment_shot", label: "Shot", url: "", storagePath: `${userId}/board/shot.webp`, isImage: true },
            { id: "attachment_inline", label: "Inline", url: "data:image/png;base64,iVBORw0KGgo=" },
            { id: "attachment_log", label: "Log", url: "https://example.com/log.txt" },
          ],
          coverAttachmentId: "attachment_shot",
        },
      ],
    });
    const raw = board.triage.find((stage) => stage.id === "raw");
    raw.showOnMainBoard = true;
    raw.cards.push({
      id: "card_report",
      targetReleaseId: board.activeReleaseId,
      title: "Crash report",
      reporter: "reporter-handle-xyz",
      priority: "p0",
    });
    api.saveState();
    api.render();
    return board.id;
  }, account.userId);
  await waitForSynced(device.page);
  return { account, boardId, boardName: `${label} board` };
}

async function openShareDialog(page, boardName) {
  await openBoardMenuFor(page, boardName);
  await page.click('#boardMenuItems [data-board-action="share"]');
  await page.waitForSelector("#shareBoardDialog[open]", { timeout: 10000 }).catch(async (error) => {
    throw new Error(`The share dialog did not open; toasts: ${JSON.stringify(await toastsSeen(page))}`, {
      cause: error,
    });
  });
  // The dialog focuses the access choice a frame after it opens.
  await page.waitForFunction(() => document.activeElement?.id === "shareModeInput");
}

function dialogState(page) {
  return page.evaluate(() => ({
    status: document.getElementById("shareStatus").textContent,
    main: document.getElementById("shareCreateButton").textContent,
    linkShown: !document.getElementById("shareLinkBox").hidden,
    link: document.getElementById("shareLinkInput").value,
    revokeShown: !document.getElementById("shareRevokeButton").hidden,
    focus: document.activeElement?.id,
  }));
}

// Runs an action and waits for its own toast (an earlier equal toast does not count).
async function expectToast(page, text, action) {
  await page.evaluate(() => {
    globalThis.__toastsSeen = [];
  });
  await action();
  await waitForToastSeen(page, text);
}

const tokenOf = (link) => decodeURIComponent(link.split("#share=")[1] || "");

async function confirm(page, expected) {
  await page.waitForSelector("#actionConfirmDialog[open]");
  const asked = await page.evaluate(() => ({
    title: document.getElementById("actionConfirmTitle").textContent,
    intro: document.getElementById("actionConfirmIntro").textContent,
    warning: document.getElementById("actionConfirmWarning").textContent,
    note: document.getElementById("actionConfirmNote").textContent,
    confirm: document.getElementById("actionConfirmSubmit").textContent,
  }));
  for (const [field, text] of Object.entries(expected)) assert.equal(asked[field], text, field);
  await page.click("#actionConfirmSubmit");
}

test("the share dialog creates, updates, copies, makes a fresh link and revokes; the cloud keeps only the hash", async () => {
  const { page } = device;
  const { account, boardId, boardName } = await signedInBoard("share");

  await openShareDialog(page, boardName);
  assert.deepEqual(await dialogState(page), {
    status: "The link will include Board, Bug Triage, and Suggestions using the filters currently applied.",
    main: "Create link",
    linkShown: false,
    link: "",
    revokeShown: false,
    focus: "shareModeInput",
  });
  await page.selectOption("#shareModeInput", "comment");
  await expectToast(page, "Share link created", () => page.click("#shareCreateButton"));
  const created = await dialogState(page);
  assert.equal(created.focus, "shareCreateButton", "the focus stays on the main button");
  // The view shows the board's active release, a draft.
  assert.match(created.status, /^\S+ · Upcoming is shared across Board, Bug Triage, and Suggestions\.$/);
  assert.equal(created.main, "Update shared view");
  assert.ok(created.linkShown && created.revokeShown);
  const token = tokenOf(created.link);
  assert.match(token, /^[A-Za-z0-9_-]{43}$/);

  const row = await shareRow(account, boardId);
  assert.equal(row.token_hash, sha256(token));
  assert.equal(row.mode, "comment");
  assert.equal(row.enabled, true);
  const rowText = JSON.stringify(row);
  assert.ok(!rowText.includes(token), "the token is not in the table");
  for (const secret of [
    "reporter-handle-xyz",
    "internal note",
    "discord.com",
    "custom-secret-value",
    "storagePath",
    "shot.webp",
    "data:image",
  ])
    assert.ok(!rowText.includes(secret), `the snapshot holds no ${secret}`);
  const shared = row.snapshot.lists.flatMap((list) => list.cards).find((card) => card.id === "card_private");
  assert.deepEqual(
    shared.attachments.map((attachment) => attachment.id),
    ["attachment_log"],
  );
  assert.equal(shared.coverAttachmentId, "");
  assert.equal(row.snapshot.scope.hasAdditionalFilters, false);
  assert.equal((await sharedBoard(token)).board.id, boardId);

  // Updating keeps the token and says so; copying puts the link on the clipboard.
  await expectToast(page, "Shared view updated", () => page.click("#shareCreateButton"));
  assert.equal((await dialogState(page)).link, created.link);
  await expectToast(page, "Share link copied", () => page.click("#shareCopyButton"));
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), created.link);
  await page.keyboard.press("Escape");

  // Another device of the owner has no token: it offers a fresh link, which ends the old one.
  await page.evaluate((key) => localStorage.removeItem(key), `tambry-share-token:${account.userId}:${boardId}`);
  await openShareDialog(page, boardName);
  assert.deepEqual(
    { ...(await dialogState(page)), focus: undefined },
    {
      status: "This board is shared. Create a fresh link on this device to copy it.",
      main: "Create fresh link",
      linkShown: false,
      link: "",
      revokeShown: true,
      focus: undefined,
    },
  );
  assert.equal(await page.inputValue("#shareModeInput"), "comment");
  await expectToast(page, "Share link created", () => page.click("#shareCreateButton"));
  const freshToken = tokenOf((await dialogState(page)).link);
  assert.notEqual(freshToken, token);
  assert.equal((await sharedBoard(token)).board, null, "the old link is dead");
  assert.equal((await sharedBoard(freshToken)).board.id, boardId);

  await page.click("#shareRevokeButton");
  await confirm(page, {
    title: "Revoke this share link?",
    warning: "Anyone using the current link will immediately lose access.",
    note: "You can create another link later.",
    confirm: "Revoke link",
  });
  await waitForToastSeen(page, "Share link revoked");
  await page.waitForSelector("#shareBoardDialog:not([open])", { state: "attached" });
  assert.equal((await shareRow(account, boardId)).enabled, false);
  assert.equal((await sharedBoard(freshToken)).board, null);
  await openShareDialog(page, boardName);
  assert.equal((await dialogState(page)).main, "Create link");
  await page.keyboard.press("Escape");
});

test("snapshots follow each save, and a deleted board's share is turned off", async () => {
  const { page } = device;
  const { account, boardId, boardName } = await signedInBoard("refresh");
  await openShareDialog(page, boardName);
  await expectToast(page, "Share link created", () => page.click("#shareCreateButton"));
  const token = tokenOf((await dialogState(page)).link);
  await page.keyboard.press("Escape");

  await renameCard(page, "Card with secrets", "Renamed after sharing");
  await waitForRow(account, boardId, (row) => JSON.stringify(row.snapshot).includes("Renamed after sharing"));
  const before = await shareRow(account, boardId);
  assert.equal(before.token_hash, sha256(token), "a refresh keeps the token");

  // A refresh the cloud refuses is noted under "Board sharing"; the save itself goes on.
  await page.route("**/rest/v1/board_shares**", (route) =>
    route.request().method() === "PATCH"
      ? route.fulfill({ status: 500, contentType: "application/json", body: '{"message":"snapshot store down"}' })
      : route.continue(),
  );
  await renameCard(page, "Renamed after sharing", "Renamed while refused");
  await page.waitForFunction(() =>
    JSON.parse(sessionStorage.getItem("tambry-diagnostics-v1") || "[]").some(
      (event) => event.area === "Board sharing" && event.message.includes("snapshot store down"),
    ),
  );
  await waitForSynced(page);
  await page.unroute("**/rest/v1/board_shares**");

  await page.evaluate((id) => {
    const { api } = globalThis.__tambryStorageFaults;
    api.state.boards = api.state.boards.filter((board) => board.id !== id);
    api.state.activeBoardId = api.state.boards[0]?.id || null;
    api.saveState();
    api.render();
  }, boardId);
  await waitForRow(account, boardId, (row) => row.enabled === false);
  assert.equal((await sharedBoard(token)).board, null, "the deleted board's link shows nothing");
});

test("a share the cloud refuses is told and changes nothing", async () => {
  const { page } = device;
  const { account, boardId, boardName } = await signedInBoard("refusal");
  const refuse = (method) =>
    page.route("**/rest/v1/board_shares**", (route) =>
      route.request().method() === method
        ? route.fulfill({ status: 500, contentType: "application/json", body: '{"message":"share store down"}' })
        : route.continue(),
    );

  await refuse("GET");
  await expectToast(page, "Sharing setup is unavailable: share store down", () =>
    openBoardMenuFor(page, boardName).then(() => page.click('#boardMenuItems [data-board-action="share"]')),
  );
  assert.equal(await page.evaluate(() => document.getElementById("shareBoardDialog").open), false);
  await page.unroute("**/rest/v1/board_shares**");

  await openShareDialog(page, boardName);
  await refuse("POST");
  await expectToast(page, "Could not create share link: share store down", () => page.click("#shareCreateButton"));
  assert.deepEqual(
    { ...(await dialogState(page)), focus: undefined },
    {
      status: "The link will include Board, Bug Triage, and Suggestions using the filters currently applied.",
      main: "Create link",
      linkShown: false,
      link: "",
      revokeShown: false,
      focus: undefined,
    },
  );
  assert.equal(await shareRow(account, boardId), undefined);
  assert.equal(
    await page.evaluate((key) => localStorage.getItem(key), `tambry-share-token:${account.userId}:${boardId}`),
    null,
    "no token is kept for a share the cloud does not hold",
  );
  await page.unroute("**/rest/v1/board_shares**");
  await page.keyboard.press("Escape");
});

async function openCard(page, cardId) {
  await page.click(`.task-card[data-card-id="${cardId}"] .card-title`);
  await page.waitForSelector("#cardDialog[open]");
}

function editorActions(page) {
  return page.$$eval("#cardFeatureActions button", (buttons) => buttons.map((button) => button.textContent));
}

test("a reporter status link is copied, refreshed, revoked, and turned off when its card goes", async () => {
  const { page } = device;
  const { account, boardId } = await signedInBoard("reporter");
  const shareId = `${boardId}:reporter:card_report`;
  await openCard(page, "card_private");
  assert.deepEqual(await editorActions(page), [], "no reporter link on a main-board card");
  // Without a board share: the internal notes, the (empty) ticket conversation its Discord
  // source address links, and the shared viewer, drawn as the editor opens.
  assert.deepEqual(
    (await commentGroups(page)).map((group) => [group.id, group.open, group.count]),
    [
      ["internal", true, "2"],
      ["private", false, "0"],
      ["shared", false, "0"],
    ],
  );
  await page.click("#cardDialogClose");

  await openCard(page, "card_report");
  assert.deepEqual(await editorActions(page), ["Copy reporter status link"]);
  await expectToast(page, "Reporter status link copied", () => page.click('[data-editor-action="copy-reporter-link"]'));
  const link = await page.evaluate(() => navigator.clipboard.readText());
  const token = tokenOf(link);
  // The link exists now, so the editor offers to revoke it without being opened again.
  await page.waitForSelector('[data-editor-action="revoke-reporter-link"]');
  const row = await shareRow(account, shareId);
  assert.equal(row.token_hash, sha256(token));
  assert.equal(row.mode, "comment");
  assert.deepEqual(
    [
      row.snapshot.lists,
      row.snapshot.suggestions,
      row.snapshot.triage.map((list) => list.cards.map((card) => card.id)),
    ],
    [[], [], [["card_report"]]],
  );
  assert.ok(!JSON.stringify(row).includes("reporter-handle-xyz"));
  await expectToast(page, "Reporter status link refreshed and copied", () =>
    page.click('[data-editor-action="copy-reporter-link"]'),
  );
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
  await page.click("#cardDialogClose");

  // After a reload the owner's enabled shares are read from the cloud again.
  await openCloudApp(device);
  await waitForSynced(page);
  await openCard(page, "card_report");
  assert.deepEqual(await editorActions(page), ["Copy reporter status link", "Revoke reporter link"]);
  // The board has no board share: comments through the reporter link are not loaded here.
  assert.equal((await postComment(token, "card_report", "Reporter", "Any news?")).ok, true);
  await page.click("#cardDialogClose");
  await openCard(page, "card_report");
  await page.waitForTimeout(500);
  assert.equal((await commentGroups(page)).find((group) => group.id === "shared").count, "0");
  await page.click('[data-editor-action="revoke-reporter-link"]');
  await confirm(page, { title: "Revoke this reporter link?", confirm: "Revoke link" });
  await waitForToastSeen(page, "Reporter link revoked");
  await page.waitForSelector('[data-editor-action="revoke-reporter-link"]', { state: "detached" });
  assert.equal((await shareRow(account, shareId)).enabled, false);
  assert.equal((await sharedBoard(token)).board, null);

  // A new copy is a new link; deleting the card then turns it off.
  await expectToast(page, "Reporter status link copied", () => page.click('[data-editor-action="copy-reporter-link"]'));
  const second = tokenOf(await page.evaluate(() => navigator.clipboard.readText()));
  assert.notEqual(second, token);
  await page.click("#cardDialogClose");
  await page.evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    const board = api.state.boards.find((entry) => entry.id === api.state.activeBoardId);
    const raw = board.triage.find((stage) => stage.id === "raw");
    raw.cards = raw.cards.filter((card) => card.id !== "card_report");
    api.saveState();
    api.render();
  });
  await waitForRow(account, shareId, (candidate) => candidate.enabled === false);
  assert.equal((await sharedBoard(second)).board, null);
});

function commentGroups(page) {
  return page.$$eval("#cardFeatureSections details.comment-group", (groups) =>
    groups.map((group) => ({
      id: group.dataset.commentGroup,
      open: group.open,
      count: group.querySelector(".comment-group-count").textContent,
      entries: [...group.querySelectorAll(".comment-body")].map((body) => body.textContent),
    })),
  );
}

test("the comment section: groups, internal notes with delete-and-save, viewer comments live and deleted at once", async () => {
  const { page } = device;
  const { account, boardId, boardName } = await signedInBoard("comments");
  await openShareDialog(page, boardName);
  await page.selectOption("#shareModeInput", "comment");
  await expectToast(page, "Share link created", () => page.click("#shareCreateButton"));
  const token = tokenOf((await dialogState(page)).link);
  await page.keyboard.press("Escape");
  const markup = '<img src=x onerror="globalThis.__owned=1">';
  assert.equal((await postComment(token, "card_private", "Vera <b>", markup)).ok, true);

  await openCard(page, "card_private");
  await page.waitForFunction(() => document.querySelector('[data-comment-group="shared"] .comment-body'));
  assert.deepEqual(await commentGroups(page), [
    { id: "internal", open: true, count: "2", entries: ["Second internal note", "First internal note"] },
    { id: "private", open: false, count: "0", entries: [] },
    { id: "shared", open: false, count: "1", entries: [markup] },
  ]);
  assert.equal(await page.$('[data-comment-group="shared"] img'), null, "viewer markup stays text");
  assert.equal(await page.textContent('[data-comment-group="shared"] .comment-author'), "Vera <b> · Shared viewer");

  // Opening one group closes the other; the card remembers it.
  await page.click('[data-comment-group="shared"] summary');
  await page.waitForFunction(() => !document.querySelector('[data-comment-group="internal"]').open);
  // A new viewer comment shows while the card is open.
  assert.equal((await postComment(token, "card_private", "Walt", "Live comment")).ok, true);
  await page.waitForFunction(
    () => document.querySelector('[data-comment-group="shared"] .comment-body')?.textContent === "Live comment",
  );

  // Deleting a viewer comment takes effect at once.
  await page.click('[data-comment-group="shared"] [aria-label="Delete shared comment"]');
  await confirm(page, {
    title: "Delete this viewer comment?",
    warning: "“Walt” will no longer see this comment on the shared card.",
    note: "This takes effect immediately.",
    confirm: "Delete comment",
  });
  await waitForToastSeen(page, "Shared comment deleted");
  const { data: left } = await account.client.from("board_share_comments").select("body").eq("board_id", boardId);
  assert.deepEqual(
    left.map((comment) => comment.body),
    [markup],
  );

  // An internal note deleted in the draft comes back when the editor closes without saving.
  await page.click('[data-comment-group="internal"] summary');
  await page.click('[data-comment-group="internal"] [aria-label="Delete comment"]');
  await confirm(page, {
    title: "Delete this comment?",
    intro: "Second internal note",
    warning: "This comment will be removed from the card.",
    note: "Use Save changes on the card to commit the deletion.",
    confirm: "Delete comment",
  });
  await waitForToastSeen(page, "Comment removed. Save changes to keep it.");
  assert.deepEqual((await commentGroups(page))[0].entries, ["First internal note"]);
  await page.click("#cardDialogClose");
  await confirm(page, { title: "Discard changes?" });
  await page.waitForSelector("#cardDialog:not([open])", { state: "attached" });
  await openCard(page, "card_private");
  const reopened = await commentGroups(page);
  assert.deepEqual(reopened[0].entries, ["Second internal note", "First internal note"]);
  assert.deepEqual(
    reopened.map((group) => group.open),
    [true, false, false],
    "the groups open as the user left them",
  );

  // A note added with Enter is part of the draft and is kept by Save changes.
  await page.fill("#newCommentInput", "  Third note  ");
  await page.press("#newCommentInput", "Enter");
  assert.deepEqual((await commentGroups(page))[0].entries, [
    "Third note",
    "Second internal note",
    "First internal note",
  ]);
  assert.equal(await page.textContent("#addCommentButton"), "Add comment");
  assert.equal(await page.textContent("#commentDestinationHint"), "Only you can see internal Tambry notes.");
  await page.click("#cardSaveButton");
  await page.waitForSelector("#cardDialog:not([open])", { state: "attached" });
  const notes = await page.evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    const board = api.state.boards.find((entry) => entry.id === api.state.activeBoardId);
    return board.lists.find((list) => list.id === "list_work").cards[0].comments.map((comment) => comment.text);
  });
  assert.deepEqual(notes, ["First internal note", "Second internal note", "Third note"]);
  assert.equal(await page.evaluate(() => globalThis.__owned), undefined);
});

test("a later feature's conversation group and reply route plug into the comment section", async () => {
  const { page } = device;
  await signedInBoard("plugin");
  await page.evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    globalThis.__repliesSent = [];
    api.defineFeature({
      id: "test-ticket",
      commentGroups: [
        {
          id: "ticket",
          title: "Test ticket",
          hint: "A conversation of a later feature",
          shown: (card) => card.id === "card_private",
          entries: () => [],
          reply: {
            value: "ticket",
            caption: "Reply to test ticket",
            hint: "Sends immediately to the test ticket.",
            available: (card) => card.id === "card_private",
            send: async (card, text) => {
              globalThis.__repliesSent.push([card.id, text]);
              return text === "refuse me" ? { error: "The ticket is closed" } : {};
            },
          },
        },
      ],
    });
  });
  const destinations = () =>
    page.$$eval("#commentDestinationInput option", (options) =>
      options.filter((option) => !option.hidden).map((option) => option.value),
    );

  // A card without the route: no group, no choice of destination.
  await openCard(page, "card_report");
  assert.deepEqual(
    (await commentGroups(page)).map((group) => group.id),
    ["internal", "shared"],
  );
  assert.deepEqual(await destinations(), ["internal"]);
  assert.equal(await page.isVisible("#commentDestinationInput"), false);
  await page.click("#cardDialogClose");

  // Drawn after the Discord ticket group its source address brings.
  await openCard(page, "card_private");
  assert.deepEqual(
    (await commentGroups(page)).map((group) => group.id),
    ["internal", "private", "ticket", "shared"],
  );
  assert.deepEqual(await destinations(), ["internal", "private", "ticket"]);
  await page.selectOption("#commentDestinationInput", "ticket");
  assert.equal(await page.textContent("#addCommentButton"), "Send reply");
  assert.equal(await page.textContent("#commentDestinationHint"), "Sends immediately to the test ticket.");
  await page.fill("#newCommentInput", "refuse me");
  await expectToast(page, "The ticket is closed", () => page.click("#addCommentButton"));
  assert.equal(await page.inputValue("#newCommentInput"), "refuse me", "a refused reply keeps its text");
  await page.fill("#newCommentInput", "Fixed in 1.2");
  await page.click("#addCommentButton");
  await page.waitForFunction(() => document.getElementById("newCommentInput").value === "");
  assert.deepEqual(await page.evaluate(() => globalThis.__repliesSent), [
    ["card_private", "refuse me"],
    ["card_private", "Fixed in 1.2"],
  ]);
  assert.equal((await commentGroups(page))[0].count, "2", "a reply is no internal note");
  await page.click("#cardDialogClose");
});
