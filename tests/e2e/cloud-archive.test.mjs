// Cold storage against the test's own stand-in: "Archive all" moves a stage into the cloud
// archive in chunks of 100 with one time stamp (a chunk that fails leaves the stage whole), the
// "Archived and recently deleted" dialog pages the archive with its exact count and restores or
// deletes for good, a hand-written row that is not a card is listed but never restored, a deleted
// card leaves one row that is listed once beside this device's copy, a deleted board takes its
// rows with it, and signed out the archive's controls open sign-in.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { createBoardThroughDialog } from "./support/actions.mjs";
import {
  freshDevice,
  launchCloudDevice,
  signInThroughDialog,
  waitForSynced,
  waitForToastSeen,
} from "./support/cloud-page.mjs";
import { startCloudStack } from "./support/cloud-stack.mjs";

const ARCHIVE_REST = "**/rest/v1/board_card_archive**";

let cloud;
let device;

before(async () => {
  cloud = startCloudStack("archive");
  device = await launchCloudDevice(cloud.settings);
});

after(async () => {
  await device?.close();
  cloud?.stop();
});

// A fresh device with one board, signed in to a new account.
async function signedInBoard(label) {
  const account = await cloud.newAccount(label, { username: `${label}_${Date.now() % 100000}` });
  await freshDevice(device);
  await createBoardThroughDialog(device.page, `${label} board`);
  await signInThroughDialog(device.page, account);
  await waitForSynced(device.page);
  return account;
}

// Puts `count` reports into a triage stage of the active board through the page's save; the
// second report carries a private image of the owner's folder.
function seedStage(page, stageId, count, userId = "") {
  return page.evaluate(
    ([stageId, count, userId]) => {
      const { api } = globalThis.__tambryStorageFaults;
      const board = api.state.boards.find((entry) => entry.id === api.state.activeBoardId);
      const stage = board.triage.find((entry) => entry.id === stageId);
      for (let index = 0; index < count; index += 1) {
        const number = String(index).padStart(3, "0");
        const card = { id: `card_${stageId}_${number}`, title: `Report ${number}` };
        if (index === 1 && userId)
          card.attachments = [{ id: "attachment_shot", label: "Shot", url: "", storagePath: `${userId}/shot.webp` }];
        stage.cards.push(card);
      }
      api.saveState();
      api.render();
      return board.id;
    },
    [stageId, count, userId],
  );
}

function stageCardIds(page, stageId) {
  return page.evaluate((stageId) => {
    const { api } = globalThis.__tambryStorageFaults;
    const board = api.state.boards.find((entry) => entry.id === api.state.activeBoardId);
    return board.triage.find((entry) => entry.id === stageId).cards.map((card) => card.id);
  }, stageId);
}

function allCardIds(page) {
  return page.evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    const board = api.state.boards.find((entry) => entry.id === api.state.activeBoardId);
    return [...board.lists, ...board.triage, ...board.suggestions].flatMap((list) => list.cards.map((card) => card.id));
  });
}

async function archiveRows(client) {
  const { data, error } = await client
    .from("board_card_archive")
    .select("card_id,stage_id,archived_at")
    .order("card_id");
  if (error) throw error;
  return data;
}

async function openTriage(page) {
  await page.click('.view-tab[data-view="triage"]');
  await page.waitForSelector('#mainContent[data-view="triage"] .workflow-canvas');
}

async function archiveAll(page, stageId) {
  await page.click(`[data-stage-menu="${stageId}"]`);
  await page.click('[data-workflow-action="archive"]');
}

async function openArchive(page) {
  await page.click("#openCardArchiveButton");
  await page.waitForSelector("#recentlyDeletedDialog[open]");
  await page.waitForFunction(
    () => !document.getElementById("recentlyDeletedMessage").textContent.startsWith("Loading"),
  );
}

function archiveList(page) {
  return page.$$eval("#recentlyDeletedList .deleted-row", (nodes) =>
    nodes.map((node) => ({
      title: node.querySelector(".deleted-title").textContent,
      where: node.querySelector(".deleted-where").textContent,
      time: node.querySelector(".deleted-time").textContent,
      restore: Boolean(node.querySelector(".deleted-restore")),
    })),
  );
}

const message = (page) => page.textContent("#recentlyDeletedMessage");

function rowButton(page, title, className) {
  return page.locator("#recentlyDeletedList .deleted-row", { hasText: title }).locator(className);
}

function waitForRevision(page, text) {
  return page.waitForFunction((text) => {
    const { api } = globalThis.__tambryStorageFaults;
    const board = api.state.boards.find((entry) => entry.id === api.state.activeBoardId);
    return (board.revisions || []).some((revision) => revision.changes?.includes(text));
  }, text);
}

test("250 Resolved reports go to cold storage in three chunks; the dialog pages them, restores one once and deletes one", async () => {
  const account = await signedInBoard("archive");
  const { page } = device;
  await seedStage(page, "resolved", 250, account.userId);
  // The image hand-off of a permanent delete, watched in place of the image storage.
  await page.evaluate(() => {
    globalThis.cleanedPaths = [];
    globalThis.__tambryStorageFaults.api.defineFeature({
      id: "image-clean-up-under-test",
      attachmentCleanup: (paths) => globalThis.cleanedPaths.push(...paths),
    });
  });
  const chunks = [];
  const watch = (request) => {
    if (request.url().includes("/rest/v1/board_card_archive") && request.method() === "POST")
      chunks.push(JSON.parse(request.postData()));
  };
  page.on("request", watch);
  await openTriage(page);
  await archiveAll(page, "resolved");
  assert.equal(await page.textContent("#actionConfirmTitle"), "Archive Resolved?");
  assert.equal(await page.textContent("#actionConfirmWarning"), "Move 250 items out of the live board.");
  assert.equal(await page.textContent("#actionConfirmSubmit"), "Archive all");
  await page.click("#actionConfirmSubmit");
  await waitForToastSeen(page, "250 reports moved to cold storage");
  page.off("request", watch);
  assert.deepEqual(
    chunks.map((chunk) => chunk.length),
    [100, 100, 50],
  );
  assert.equal(new Set(chunks.flat().map((row) => row.archived_at)).size, 1, "one time stamp for every row");
  assert.deepEqual(await stageCardIds(page, "resolved"), []);
  await waitForRevision(page, "Archived 250 Resolved cards");
  const rows = await archiveRows(account.client);
  assert.equal(rows.length, 250);
  assert.deepEqual(new Set(rows.map((row) => row.stage_id)), new Set(["resolved"]));

  await openArchive(page);
  assert.equal(await page.textContent("#recentlyDeletedTitle"), "Archived and recently deleted");
  assert.equal(await message(page), "250 archived reports for this board.");
  const firstPage = await archiveList(page);
  assert.equal(firstPage.length, 100);
  assert.deepEqual(
    { title: firstPage[0].title, where: firstPage[0].where, restore: firstPage[0].restore },
    { title: "Report 000", where: "archive board · Resolved", restore: true },
  );
  assert.ok(firstPage[0].time, "when it was archived");
  for (const expected of [200, 250]) {
    await page.click("#recentlyDeletedMore");
    await page.waitForFunction(
      (count) => document.querySelectorAll("#recentlyDeletedList .deleted-row").length === count,
      expected,
    );
  }
  const titles = (await archiveList(page)).map((row) => row.title);
  assert.equal(new Set(titles).size, 250, "no row twice across the pages");
  assert.equal(await page.isVisible("#recentlyDeletedMore"), false);

  await rowButton(page, "Report 007", ".deleted-restore").click();
  await waitForToastSeen(page, "Archived card restored");
  assert.deepEqual(await stageCardIds(page, "resolved"), ["card_resolved_007"]);
  await waitForRevision(page, "Restored archived report Report 007");
  assert.equal(await message(page), "249 archived reports for this board.");
  assert.equal((await archiveRows(account.client)).length, 249);

  await rowButton(page, "Report 001", ".deleted-erase").click();
  assert.equal(await page.textContent("#actionConfirmTitle"), "Delete archived report?");
  assert.equal(await page.textContent("#actionConfirmWarning"), "“Report 001” will be permanently deleted.");
  await page.click("#actionConfirmSubmit");
  await waitForToastSeen(page, "Archived report permanently deleted");
  assert.equal(await message(page), "248 archived reports for this board.");
  const left = await archiveRows(account.client);
  assert.equal(left.length, 248);
  assert.ok(!left.some((row) => row.card_id === "card_resolved_001"));
  assert.deepEqual(await page.evaluate(() => globalThis.cleanedPaths), [`${account.userId}/shot.webp`]);

  // The list starts again from the top: the restored and the deleted report are gone from it.
  await page.click("#recentlyDeletedDone");
  await openArchive(page);
  assert.equal(await message(page), "248 archived reports for this board.");
  assert.deepEqual(await stageCardIds(page, "resolved"), ["card_resolved_007"], "restored once");
});

test("a second chunk that fails leaves all 250 cards on the board; archiving again overwrites the written rows", async () => {
  const account = await signedInBoard("chunk");
  const { page } = device;
  await seedStage(page, "noise", 250);
  let posts = 0;
  await page.route(ARCHIVE_REST, (route) => {
    if (route.request().method() !== "POST") return route.continue();
    posts += 1;
    if (posts !== 2) return route.continue();
    return route.fulfill({
      status: 503,
      contentType: "application/json",
      body: JSON.stringify({ code: "XX000", message: "The archive is busy", details: null, hint: null }),
    });
  });
  await openTriage(page);
  await archiveAll(page, "noise");
  await page.click("#actionConfirmSubmit");
  await waitForToastSeen(page, "Archive failed: The archive is busy");
  assert.equal(posts, 2, "no chunk after the failing one");
  assert.equal((await stageCardIds(page, "noise")).length, 250);
  assert.equal((await archiveRows(account.client)).length, 100);
  await page.unroute(ARCHIVE_REST);
  // Rows whose cards are still on the board have nothing to restore: they are not listed.
  await openArchive(page);
  assert.deepEqual(await archiveList(page), []);
  await page.click("#recentlyDeletedDone");

  await archiveAll(page, "noise");
  await page.click("#actionConfirmSubmit");
  await waitForToastSeen(page, "250 reports moved to cold storage");
  assert.equal((await archiveRows(account.client)).length, 250);
  assert.deepEqual(await stageCardIds(page, "noise"), []);

  // One undo point brings the stage back; the rows stay, hidden while their cards are live.
  await page.click("#toastActionButton");
  await page.waitForFunction(
    () => document.querySelectorAll('.workflow-column[data-container-id="noise"] .task-card').length > 0,
  );
  assert.equal((await stageCardIds(page, "noise")).length, 250);
  await openArchive(page);
  assert.deepEqual(await archiveList(page), []);
  assert.equal((await archiveRows(account.client)).length, 250);
  await page.click("#recentlyDeletedDone");
});

test("a hand-written row that is not a card is listed as unreadable and cannot be restored; nothing else is lost", async () => {
  const account = await signedInBoard("rest");
  const { page } = device;
  const boardId = await seedStage(page, "noise", 0);
  const row = (cardId, data) => ({
    user_id: account.userId,
    board_id: boardId,
    card_id: cardId,
    stage_id: "noise",
    data,
    archived_at: "2027-01-02T10:00:00.000Z",
  });
  const { error } = await account.client
    .from("board_card_archive")
    .insert([
      row("card_text", "just some text"),
      row("card_other", { id: "card_somebody_else", title: "Not this one" }),
      row("card_good", { id: "card_good", title: "Good report" }),
    ]);
  if (error) throw error;
  await openTriage(page);
  await openArchive(page);
  assert.equal(await message(page), "3 archived reports for this board.");
  const listed = await archiveList(page);
  assert.deepEqual(listed.map(({ title, restore }) => [title, restore]).sort(), [
    ["Good report", true],
    ["Unreadable archived report", false],
    ["Unreadable archived report", false],
  ]);
  await rowButton(page, "Good report", ".deleted-restore").click();
  await waitForToastSeen(page, "Archived card restored");
  assert.deepEqual(await stageCardIds(page, "noise"), ["card_good"]);
  assert.equal(await message(page), "2 archived reports for this board.");
  assert.deepEqual(
    (await archiveRows(account.client)).map((entry) => entry.card_id),
    ["card_other", "card_text"],
    "the unreadable rows stay",
  );
  await page.locator("#recentlyDeletedList .deleted-erase").first().click();
  assert.equal(await page.textContent("#actionConfirmWarning"), "“This archived report” will be permanently deleted.");
  await page.click("#actionConfirmSubmit");
  await waitForToastSeen(page, "Archived report permanently deleted");
  assert.equal((await archiveRows(account.client)).length, 1);
  assert.deepEqual(await stageCardIds(page, "noise"), ["card_good"]);
});

test("a card deleted signed in is listed once and restored to its list; a deleted board takes its rows, unless that fails", async () => {
  const account = await signedInBoard("delete");
  const { page } = device;
  await page.evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    const board = api.state.boards.find((entry) => entry.id === api.state.activeBoardId);
    board.lists.push({ id: "list_todo", name: "Todo", cards: [{ id: "card_gone", title: "Gone soon" }] });
    api.saveState();
    api.render();
  });
  await page.locator(".task-card", { hasText: "Gone soon" }).click({ button: "right" });
  await page.locator("#cardContextMenu button", { hasText: "Delete" }).click();
  await page.click("#actionConfirmSubmit");
  await waitForToastSeen(page, "Card moved to Recently deleted");
  assert.deepEqual(await archiveRows(account.client).then((rows) => rows.map((entry) => entry.stage_id)), [
    "list:list_todo",
  ]);
  await openTriage(page);
  await openArchive(page);
  const listed = await archiveList(page);
  assert.deepEqual(
    listed.map(({ title, where }) => [title, where]),
    [["Gone soon", "delete board · Todo"]],
    "this device's copy and the cloud row are one item",
  );
  await rowButton(page, "Gone soon", ".deleted-restore").click();
  await waitForToastSeen(page, "Restored to Todo");
  assert.ok((await allCardIds(page)).includes("card_gone"));
  assert.deepEqual(await archiveRows(account.client), [], "the cloud row goes with this device's copy");
  await page.click("#recentlyDeletedDone");

  await seedStage(page, "resolved", 3);
  await archiveAll(page, "resolved");
  await page.click("#actionConfirmSubmit");
  await waitForToastSeen(page, "3 reports moved to cold storage");
  const deleteBoard = async () => {
    await page.click("#boardMenuButton");
    await page.click('[data-board-action="delete"]');
    await page.click("#actionConfirmSubmit");
  };
  await page.route(ARCHIVE_REST, (route) =>
    route.request().method() === "DELETE"
      ? route.fulfill({ status: 503, contentType: "application/json", body: JSON.stringify({ message: "Try later" }) })
      : route.continue(),
  );
  await deleteBoard();
  await waitForToastSeen(page, "Board delete failed: Try later");
  assert.equal(await page.evaluate(() => globalThis.__tambryStorageFaults.api.state.boards.length), 1);
  assert.equal((await archiveRows(account.client)).length, 3);
  await page.unroute(ARCHIVE_REST);
  await deleteBoard();
  await waitForToastSeen(page, "Board deleted");
  assert.deepEqual(await archiveRows(account.client), []);
});

test("signed out, Archive all and Archived reports open sign-in", async () => {
  const { page } = device;
  await freshDevice(device);
  await createBoardThroughDialog(page, "Offline board");
  await seedStage(page, "resolved", 2);
  await openTriage(page);
  for (const open of [() => archiveAll(page, "resolved"), () => page.click("#openCardArchiveButton")]) {
    await open();
    await page.waitForSelector("#authDialog[open]");
    assert.equal(await page.isVisible("#actionConfirmDialog"), false, "nothing asked before signing in");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.getElementById("authDialog").open);
  }
  assert.equal((await stageCardIds(page, "resolved")).length, 2);
});
