// Sharing from end to end on the test's own stand-in, with two independent browsers: the owner
// signed in on one, a viewer with no account on the other. The owner shares a board read-and-
// comment, the viewer sees the filtered cards and nothing private and comments, the owner's open
// card shows the comment live, a fresh link and a revocation end the old links; a reporter
// status link follows its card's stage and ends when the card is deleted.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { createBoardThroughDialog, openApp, openBoardMenuFor } from "./support/actions.mjs";
import { launchApp } from "./support/browser.mjs";
import { freshDevice, launchCloudDevice, signInThroughDialog, waitForSynced } from "./support/cloud-page.mjs";
import { startCloudStack } from "./support/cloud-stack.mjs";

let cloud;
let ownerDevice;
let viewerDevice;
let account;

before(async () => {
  cloud = startCloudStack("sharing-live");
  ownerDevice = await launchCloudDevice(cloud.settings);
  viewerDevice = await launchApp({ settings: cloud.settings });
  account = await cloud.newAccount("sharer", { username: `sharer_${Date.now() % 100000}` });
});

after(async () => {
  await ownerDevice?.close();
  await viewerDevice?.close();
  cloud?.stop();
});

const owner = () => ownerDevice.page;
const viewer = () => viewerDevice.page;
const POLL_MS = 20000;

// The owner's board: a card the share filter lets through with private parts, a card it hides,
// and a triage card for the reporter link.
function seedBoard(page) {
  return page.evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    const board = api.state.boards.find((entry) => entry.id === api.state.activeBoardId);
    board.lists[0].cards.push(
      {
        id: "card_public",
        title: "Visible crash on save",
        description: "Saving crashes",
        reporter: "reporter-secret@example.com",
        comments: [{ id: "note_1", text: "internal-note-secret", createdAt: new Date().toISOString() }],
        attachments: [
          { id: "att_private", label: "private-image-secret", storagePath: "private/shot.png", isImage: true },
          { id: "att_log", label: "Public log", url: "https://example.com/log.txt" },
        ],
        coverAttachmentId: "att_private",
      },
      { id: "card_hidden", title: "Filtered-out chore" },
    );
    board.triage[0].cards.push({ id: "card_report", title: "Report from a player" });
    api.saveState({ revisionChanges: ["Seeded the shared board"] });
    api.render();
    return { boardId: board.id, firstStage: board.triage[0].name, secondStage: board.triage[1].name };
  });
}

function tokenOf(link) {
  return decodeURIComponent(link.slice(link.indexOf("#share=") + "#share=".length));
}

async function openShareDialog(boardName) {
  await openBoardMenuFor(owner(), boardName);
  await owner().click('#boardMenuPopover [data-board-action="share"], #boardMenuPopover :text-is("Share board")');
  await owner().waitForSelector("#shareBoardDialog[open]");
}

async function openViewer(token) {
  await openApp(viewerDevice, `#share=${token}`);
}

const viewerTitles = () =>
  viewer().$$eval(".shared-card .card-title", (nodes) => nodes.map((node) => node.textContent));

test("a board shared read-and-comment shows only what the filter lets through, takes comments live, and ends with a fresh link or a revocation", async () => {
  await freshDevice(ownerDevice);
  await signInThroughDialog(owner(), account);
  await waitForSynced(owner());
  await createBoardThroughDialog(owner(), "Shared release", "Bug tracker");
  const { boardId } = await seedBoard(owner());
  await waitForSynced(owner());
  await owner().fill("#searchInput", "Visible");
  await owner().waitForSelector('.task-card[data-card-id="card_hidden"]', { state: "detached" });

  await openShareDialog("Shared release");
  await owner().selectOption("#shareModeInput", "comment");
  await owner().click("#shareCreateButton");
  await owner().waitForFunction(() => document.getElementById("shareLinkInput")?.value.includes("#share="));
  const firstToken = tokenOf(await owner().inputValue("#shareLinkInput"));
  await owner().keyboard.press("Escape");

  await openViewer(firstToken);
  assert.deepEqual(await viewerTitles(), ["Visible crash on save"]);
  const shownText = await viewer().evaluate(() => document.body.innerText);
  for (const secret of ["Filtered-out chore", "internal-note-secret", "reporter-secret", "private-image-secret"]) {
    assert.ok(!shownText.includes(secret), secret);
  }
  await viewer().click('.shared-card[data-card-id="card_public"]');
  await viewer().waitForSelector(".shared-card-dialog");
  assert.deepEqual(await viewer().locator(".shared-attachment-label").allTextContents(), ["Public log"]);
  assert.equal(await viewer().locator(".shared-card img").count(), 0, "no private cover");
  const dialogText = await viewer().locator(".shared-card-dialog").innerText();
  for (const secret of ["internal-note-secret", "reporter-secret", "private-image-secret"]) {
    assert.ok(!dialogText.includes(secret), secret);
  }

  // The owner has the card open while the viewer comments.
  await owner().fill("#searchInput", "");
  await owner().click('.task-card[data-card-id="card_public"]');
  await owner().waitForSelector("#cardDialog[open]");
  await viewer().fill('.shared-card-dialog input[name="authorName"]', "Rita");
  await viewer().fill('.shared-card-dialog textarea[name="body"]', "Same crash here on 2.4");
  await viewer().click('.shared-card-dialog button:text-is("Post comment")');
  await viewer().waitForSelector('.shared-comment-body:text-is("Same crash here on 2.4")');
  await owner().waitForFunction(
    () => document.getElementById("cardDialog").textContent.includes("Same crash here on 2.4"),
    null,
    { timeout: 15000 },
  );
  await owner().keyboard.press("Escape");
  await viewer().keyboard.press("Escape");

  // Another device of the owner has no token: its fresh link replaces the hash, the old link dies.
  await owner().evaluate(({ userId, id }) => localStorage.removeItem(`tambry-share-token:${userId}:${id}`), {
    userId: account.userId,
    id: boardId,
  });
  await openShareDialog("Shared release");
  assert.equal(await owner().textContent("#shareCreateButton"), "Create fresh link");
  await owner().click("#shareCreateButton");
  await owner().waitForFunction(() => document.getElementById("shareLinkInput")?.value.includes("#share="));
  const freshToken = tokenOf(await owner().inputValue("#shareLinkInput"));
  assert.notEqual(freshToken, firstToken);
  await owner().keyboard.press("Escape");
  await openViewer(firstToken);
  assert.equal(await viewer().textContent(".shared-unavailable .kicker"), "Shared link");

  // The fresh link captured the filters applied now (none); its open viewer sees the revocation
  // within its poll.
  await openViewer(freshToken);
  assert.deepEqual(await viewerTitles(), ["Visible crash on save", "Filtered-out chore"]);
  await openShareDialog("Shared release");
  await owner().click("#shareRevokeButton");
  await owner().click("#actionConfirmSubmit");
  await viewer().waitForSelector(".shared-unavailable", { timeout: POLL_MS + 5000 });
  assert.equal(await viewer().textContent(".shared-unavailable .kicker"), "Shared access ended");
  assert.equal(await viewer().textContent("#toastMessage"), "The owner revoked this shared link");
});

test("a reporter status link follows its card's stage and ends when the card is deleted", async () => {
  await owner().context().grantPermissions(["clipboard-read", "clipboard-write"]);
  const stages = await owner().evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    const board = api.state.boards.find((entry) => entry.id === api.state.activeBoardId);
    return { boardId: board.id, first: board.triage[0].name, second: board.triage[1].name };
  });
  await owner().evaluate(() => {
    document.querySelector('[data-view="triage"]')?.click();
  });
  await owner().click('.task-card[data-card-id="card_report"]');
  await owner().waitForSelector("#cardDialog[open]");
  await owner().click('#cardDialog :text-is("Copy reporter status link")');
  await owner().waitForFunction(() =>
    document.getElementById("toastMessage").textContent.includes("Reporter status link"),
  );
  const link = await owner().evaluate(() => navigator.clipboard.readText());
  await owner().keyboard.press("Escape");

  await openViewer(tokenOf(link));
  await viewer().click('.view-tab:text-is("Bug Triage")');
  const stageOfReport = () =>
    viewer().$$eval(".shared-column", (columns) =>
      columns
        .filter((column) => column.querySelector(".shared-card"))
        .map((column) => column.querySelector(".list-title").textContent),
    );
  assert.deepEqual(await stageOfReport(), [stages.first]);

  await owner().evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    const board = api.state.boards.find((entry) => entry.id === api.state.activeBoardId);
    const [card] = board.triage[0].cards.splice(
      board.triage[0].cards.findIndex((entry) => entry.id === "card_report"),
      1,
    );
    board.triage[1].cards.push(card);
    api.saveState({ revisionChanges: ["Moved the report"] });
    api.render();
  });
  await waitForSynced(owner());
  await viewer().waitForFunction(
    (stage) =>
      [...document.querySelectorAll(".shared-column")].some(
        (column) => column.querySelector(".shared-card") && column.querySelector(".list-title").textContent === stage,
      ),
    stages.second,
    { timeout: POLL_MS + 5000 },
  );

  await owner().evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    const board = api.state.boards.find((entry) => entry.id === api.state.activeBoardId);
    board.triage[1].cards = board.triage[1].cards.filter((entry) => entry.id !== "card_report");
    api.saveState({ revisionChanges: ["Deleted the report"] });
    api.render();
  });
  await waitForSynced(owner());
  await viewer().waitForSelector(".shared-unavailable", { timeout: POLL_MS + 5000 });
  assert.equal(await viewer().textContent(".shared-unavailable h1"), "This link is unavailable");
});
