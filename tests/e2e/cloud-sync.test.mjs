// Cloud sync against the test's own stand-in: the debounced save, two devices on one account
// (live reload, conflicts and both answers), edge cases of loading, a cloud copy the page must
// not take up, a save with nothing new, a session that ends mid-save, and the stand-in going
// away in the middle of a save.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { createBoardThroughDialog, waitForToast } from "./support/actions.mjs";
import {
  addCard,
  cardTitles,
  cloudRow,
  freshDevice,
  launchCloudDevice,
  renameActiveBoard,
  signInThroughDialog,
  syncText,
  waitForSyncText,
  waitForSynced,
  toastsSeen,
  waitForToastSeen,
} from "./support/cloud-page.mjs";
import { startCloudStack } from "./support/cloud-stack.mjs";
import { signToken, userClaims } from "../cloud/jwt.mjs";

let cloud;
let deviceA;
let deviceB;

function countWorkspaceWrites(page) {
  const writes = [];
  page.on("request", (request) => {
    if (request.url().includes("/rest/v1/board_states") && ["POST", "PATCH"].includes(request.method()))
      writes.push({ at: Date.now(), method: request.method(), bytes: request.postData()?.length || 0 });
  });
  return writes;
}

before(async () => {
  cloud = startCloudStack("sync");
  deviceA = await launchCloudDevice(cloud.settings);
  deviceB = await launchCloudDevice(cloud.settings);
});

after(async () => {
  await deviceA?.close();
  await deviceB?.close();
  cloud?.stop();
});

test("first sign-in uploads the local boards; ten quick edits make one upload 1,800 ms after the last", async () => {
  const account = await cloud.newAccount("ten", { username: "ten_edits" });
  const page = deviceA.page;
  await freshDevice(deviceA);
  await createBoardThroughDialog(page, "Launch plan");
  await signInThroughDialog(page, account);
  await waitForToastSeen(page, "Local boards saved to your cloud account");
  await waitForSynced(page);
  assert.equal((await cloudRow(account.client)).data.boards[0].name, "Launch plan");

  const writes = countWorkspaceWrites(page);
  let lastEditAt = 0;
  for (let edit = 1; edit <= 10; edit += 1) {
    await addCard(page, `Quick ${edit}`);
    lastEditAt = Date.now();
    await page.waitForTimeout(80);
  }
  assert.equal(await syncText(page), "Saving");
  await waitForSynced(page);
  assert.equal(writes.length, 1, "one upload for the whole run of edits");
  assert.ok(writes[0].at - lastEditAt >= 1700, `uploaded ${writes[0].at - lastEditAt} ms after the last edit`);
  const row = await cloudRow(account.client);
  assert.equal(row.data.boards[0].lists[0].cards.length, 10);
  assert.equal(row.data.schemaVersion, 11);
  assert.equal(row.data.boards[0].revisions, undefined, "revisions travel as their own rows");
  const { data: revisions } = await account.client.from("board_revisions").select("id");
  assert.ok(revisions.length >= 1);
});

test("two devices: B reloads A's save with a notice, A does not reload its own write; offline edits meet the conflict dialog", async () => {
  const account = await cloud.newAccount("pair", { username: `pair_${Date.now() % 100000}` });
  const [a, b] = [deviceA.page, deviceB.page];
  await freshDevice(deviceA);
  await createBoardThroughDialog(a, "Shared board");
  await signInThroughDialog(a, account);
  await waitForSynced(a);
  await freshDevice(deviceB);
  await signInThroughDialog(b, account);
  await waitForSynced(b);
  assert.deepEqual(await cardTitles(b), []);
  assert.equal(await b.textContent("#activeBoardName"), "Shared board");

  await addCard(a, "From A");
  await waitForSynced(a);
  const savedAt = Date.now();
  await waitForToastSeen(b, "Updated from another device");
  assert.ok(Date.now() - savedAt < 1500, `B reloaded ${Date.now() - savedAt} ms after A's save`);
  assert.deepEqual(await cardTitles(b), ["From A"]);
  await a.waitForTimeout(800);
  assert.ok(!(await toastsSeen(a)).includes("Updated from another device"), "A never reloads its own write");

  // B edits offline while A saves: B's save matches no row and asks.
  await deviceB.context.setOffline(true);
  await addCard(b, "Offline on B");
  await waitForSyncText(b, "Offline · 1 waiting").catch(() => {});
  await addCard(a, "Second from A");
  await waitForSynced(a);
  await deviceB.context.setOffline(false);
  await b.evaluate(() => window.dispatchEvent(new Event("online")));
  await b.waitForSelector("#syncConflictDialog[open]", { timeout: 15000 });
  // The indicator follows the dialog within a moment (its save's last step).
  await waitForSyncText(b, "Review conflict");
  assert.deepEqual(
    (await cloudRow(account.client)).data.boards[0].lists[0].cards.map((card) => card.title),
    ["From A", "Second from A"],
  );
  await b.click("#syncConflictKeepDevice");
  await waitForToast(b, "This device’s version kept");
  await waitForSynced(b);
  assert.deepEqual(
    (await cloudRow(account.client)).data.boards[0].lists[0].cards.map((card) => card.title),
    ["From A", "Offline on B"],
  );

  // And the other answer: A edits offline, B saves, A takes the cloud's copy.
  // A wrote a moment before B's answer; B's write is still not A's own and is reloaded.
  await waitForToastSeen(a, "Updated from another device");
  assert.deepEqual(await cardTitles(a), ["From A", "Offline on B"]);
  await deviceA.context.setOffline(true);
  await addCard(a, "Lost on purpose");
  await addCard(b, "Kept from B");
  await waitForSynced(b);
  await deviceA.context.setOffline(false);
  await a.evaluate(() => window.dispatchEvent(new Event("online")));
  await a.waitForSelector("#syncConflictDialog[open]", { timeout: 15000 });
  await a.click("#syncConflictUseCloud");
  await waitForToast(a, "Cloud version kept");
  assert.deepEqual(await cardTitles(a), ["From A", "Offline on B", "Kept from B"]);
  assert.equal(await syncText(a), "Synced");
});

test("signing in where a different cloud copy exists keeps this device's boards aside and says where", async () => {
  const account = await cloud.newAccount("keep", { username: `keep_${Date.now() % 100000}` });
  await account.client.from("board_states").upsert(
    {
      user_id: account.userId,
      data: {
        schemaVersion: 10,
        boards: [{ id: "board_cloud", name: "Cloud board", lists: [{ id: "l1", name: "Todo", cards: [] }] }],
        activeBoardId: "board_cloud",
      },
    },
    { onConflict: "user_id" },
  );
  const page = deviceA.page;
  await freshDevice(deviceA);
  await createBoardThroughDialog(page, "Only on this device");
  await signInThroughDialog(page, account);
  await waitForToastSeen(
    page,
    "Signed in and synced. This device’s earlier boards were kept: export them from Settings › Diagnostics.",
  );
  assert.equal(await page.textContent("#activeBoardName"), "Cloud board");
  const kept = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const request = indexedDB.open("tambry-live-state");
        request.onsuccess = () => {
          const read = request.result.transaction("state").objectStore("state").getAll();
          read.onsuccess = () => resolve(read.result.filter((row) => String(row.key).startsWith("recovery:")));
        };
      }),
  );
  assert.equal(kept.length, 1);
  assert.equal(kept[0].content.boards[0].name, "Only on this device");
  // The schema-10 copy was migrated on load and saved back at once.
  await waitForSynced(page);
  const row = await cloudRow(account.client);
  assert.equal(row.data.schemaVersion, 11);
  assert.equal(row.data.boards[0].name, "Cloud board");
});

test("a cloud row that is no workspace, or of a newer schema, is neither loaded nor written over", async () => {
  for (const [data, message] of [
    [
      { hello: "world" },
      "The cloud copy is not a Tambry workspace, so it was not loaded. This device’s boards were kept.",
    ],
    [
      { schemaVersion: 99, boards: [] },
      "The cloud copy was saved by a newer version of Tambry. Update Tambry to sync; this device’s boards were kept.",
    ],
  ]) {
    const account = await cloud.newAccount("bad", { username: `bad_${Math.floor(Math.random() * 1e6)}` });
    await account.client.from("board_states").upsert({ user_id: account.userId, data }, { onConflict: "user_id" });
    const page = deviceA.page;
    await freshDevice(deviceA);
    await createBoardThroughDialog(page, "Device work");
    await signInThroughDialog(page, account);
    await page.waitForFunction((text) => document.getElementById("accountMessage").textContent === text, message);
    assert.equal(await syncText(page), "Sync error");
    await addCard(page, "Still local");
    await page.waitForTimeout(2200);
    assert.deepEqual((await cloudRow(account.client)).data, data, "the cloud row is untouched");
    assert.equal(await page.textContent("#activeBoardName"), "Device work");
  }
});

test("after a failed read at sign-in (Setup needed), Save to cloud now writes and later edits sync again", async () => {
  const account = await cloud.newAccount("setup", { username: `setup_${Date.now() % 100000}` });
  const page = deviceA.page;
  await freshDevice(deviceA);
  await createBoardThroughDialog(page, "Setup board");
  let failReads = true;
  await page.route("**/rest/v1/board_states?select=data*", (route) =>
    failReads && route.request().method() === "GET"
      ? route.fulfill({
          status: 500,
          contentType: "application/json",
          body: '{"code":"XX000","message":"table missing"}',
        })
      : route.fallback(),
  );
  await signInThroughDialog(page, account);
  await waitForSyncText(page, "Setup needed");
  failReads = false;
  await page.click("#syncStatusButton");
  await page.click("#syncNowButton");
  await waitForToast(page, "Saved to cloud");
  assert.equal((await cloudRow(account.client)).data.boards[0].name, "Setup board");
  await renameActiveBoard(page, "Renamed later");
  await waitForSynced(page);
  assert.equal((await cloudRow(account.client)).data.boards[0].name, "Renamed later");
  await page.unroute("**/rest/v1/board_states?select=data*");
});

test("a save with no change writes no workspace row but still uploads dirty revisions", async () => {
  const account = await cloud.newAccount("nochange", { username: `nochange_${Date.now() % 100000}` });
  const page = deviceA.page;
  await freshDevice(deviceA);
  await createBoardThroughDialog(page, "History board");
  await renameActiveBoard(page, "History board, renamed");
  await signInThroughDialog(page, account);
  await waitForSynced(page);
  const { data: uploaded } = await account.client.from("board_revisions").select("id");
  assert.ok(uploaded.length >= 1, "the first save uploads the history");
  // The cloud lost a revision row and this page marks it for upload again; the workspace is
  // as last saved.
  const revisionId = uploaded[0].id;
  await account.client.from("board_revisions").delete().eq("id", revisionId);
  await page.evaluate((id) => globalThis.__tambryStorageFaults.api.cloud.revisionDirtyIds.add(id), revisionId);
  const writes = countWorkspaceWrites(page);
  await page.click("#syncStatusButton");
  await page.click("#syncNowButton");
  await waitForToast(page, "Saved to cloud");
  assert.deepEqual(writes, [], "no workspace write");
  const { data: back } = await account.client.from("board_revisions").select("id").eq("id", revisionId);
  assert.equal(back.length, 1, "the dirty revision went up");
});

test("a session that ends mid-save says so, keeps the local copy and writes nothing over a newer row", async () => {
  const now = () => Math.floor(Date.now() / 1000);
  const sessionEnded =
    "Your cloud session has ended. Sign in again; this device’s changes are kept and will sync after you sign in.";
  for (const [name, token] of [
    ["refused", (userId) => signToken(userClaims(userId), "a secret the service never used, long enough")],
    ["expired", (userId) => signToken(userClaims(userId, { exp: now() - 60 }), cloud.stack.jwtSecret)],
  ]) {
    const account = await cloud.newAccount("session", { username: `session_${Date.now() % 100000}` });
    const page = deviceA.page;
    await freshDevice(deviceA);
    await createBoardThroughDialog(page, "Session board");
    await signInThroughDialog(page, account);
    await waitForSynced(page);
    // From here every request of the page carries a token the service does not take.
    const dead = `Bearer ${token(account.userId)}`;
    await page.route("**/rest/v1/**", (route) =>
      route.continue({ headers: { ...route.request().headers(), authorization: dead } }),
    );
    await addCard(page, "Kept on this device");
    // Another device saves before this page's debounce fires.
    const row = await cloudRow(account.client);
    const newer = { ...row.data, boards: [{ ...row.data.boards[0], name: "Newer elsewhere" }] };
    await account.client
      .from("board_states")
      .update({ data: newer, updated_at: new Date().toISOString() })
      .eq("user_id", account.userId);
    await page.waitForFunction((text) => document.getElementById("accountMessage").textContent === text, sessionEnded, {
      timeout: 10000,
    });
    assert.equal(await syncText(page), "Sync error", name);
    await page.waitForTimeout(800);
    assert.deepEqual(await cardTitles(page), ["Kept on this device"], `${name}: the local copy is kept`);
    assert.equal((await cloudRow(account.client)).data.boards[0].name, "Newer elsewhere", `${name}: nothing written`);
    // With a working session again, the save meets the other device's version and asks.
    await page.unroute("**/rest/v1/**");
    await page.click("#syncStatusButton");
    await page.click("#syncNowButton");
    await page.waitForSelector("#syncConflictDialog[open]");
    assert.equal((await cloudRow(account.client)).data.boards[0].name, "Newer elsewhere", name);
  }
});

test("the stand-in stopped mid-save: edits wait as Offline · n waiting and arrive once it is back, without duplicate revisions", async () => {
  const account = await cloud.newAccount("fault", { username: `fault_${Date.now() % 100000}` });
  const page = deviceA.page;
  await freshDevice(deviceA);
  await createBoardThroughDialog(page, "Fault board");
  await signInThroughDialog(page, account);
  await waitForSynced(page);
  // Hold the next write until the service is gone, so the save is cut off in the middle.
  let release;
  const held = new Promise((resolve) => {
    release = resolve;
  });
  await page.route("**/rest/v1/board_states*", async (route) => {
    if (route.request().method() === "PATCH") await held;
    await route.fallback();
  });
  await addCard(page, "Before the cut");
  await page.waitForTimeout(2000);
  cloud.stopService();
  release();
  await waitForSyncText(page, "Offline · 1 waiting");
  await addCard(page, "During the cut");
  await page.waitForFunction(() => document.getElementById("syncStatusText").textContent.startsWith("Offline · "));
  await page.unroute("**/rest/v1/board_states*");
  await cloud.startService();
  await waitForSynced(page, 40000);
  const row = await cloudRow(account.client);
  assert.deepEqual(
    row.data.boards[0].lists[0].cards.map((card) => card.title),
    ["Before the cut", "During the cut"],
  );
  const { data: revisions } = await account.client.from("board_revisions").select("id");
  assert.equal(new Set(revisions.map((entry) => entry.id)).size, revisions.length);
  assert.equal(await page.locator("#syncConflictDialog[open]").count(), 0, "its own landed write is no conflict");
});
