// Cloud sync against the test's own stand-in: the debounced save, two devices on one account
// (live reload, conflicts and both answers), edge cases of loading, a cloud copy the page must
// not take up, a save with nothing new, a session that ends mid-save, and the stand-in going
// away in the middle of a save.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { createBoardThroughDialog, keptVersions, restoreKeptVersion, waitForToast } from "./support/actions.mjs";
import {
  addCard,
  cardTitles,
  cloudRow,
  freshDevice,
  launchCloudDevice,
  openCloudApp,
  renameActiveBoard,
  renameCard,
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

test("two devices: B reloads A's save with a notice, A does not reload its own write; offline edits of different cards merge without a dialog", async () => {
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

  // Both devices edit different cards while offline. A comes back first and saves; B's save then
  // finds the row changed, merges both, and writes the merged copy without asking.
  await deviceA.context.setOffline(true);
  await deviceB.context.setOffline(true);
  await addCard(b, "Offline on B");
  await renameCard(a, "From A", "From A, renamed");
  await waitForSyncText(b, "Offline · 1 waiting").catch(() => {});
  await deviceA.context.setOffline(false);
  await a.evaluate(() => window.dispatchEvent(new Event("online")));
  await waitForSynced(a);
  await deviceB.context.setOffline(false);
  await b.evaluate(() => window.dispatchEvent(new Event("online")));
  await waitForToastSeen(b, "Merged changes from another device");
  await waitForSynced(b);
  assert.equal(await b.locator("#syncConflictDialog[open]").count(), 0);
  const expected = ["From A, renamed", "Offline on B"];
  assert.deepEqual(await cardTitles(b), expected);
  assert.deepEqual(
    (await cloudRow(account.client)).data.boards[0].lists[0].cards.map((card) => card.title),
    expected,
  );
  await a.waitForFunction(
    (titles) =>
      JSON.stringify(globalThis.__tambryStorageFaults.api.state.boards[0].lists[0].cards.map((card) => card.title)) ===
      JSON.stringify(titles),
    expected,
    { timeout: 15000 },
  );
});

// Two devices with the same card, both renamed while B is offline. Resolves when B shows the
// conflict dialog.
async function sameFieldOnBoth(account, { onA, onB, extraOnB }) {
  const [a, b] = [deviceA.page, deviceB.page];
  await freshDevice(deviceA);
  await createBoardThroughDialog(a, "Plans");
  await addCard(a, "Plan");
  await signInThroughDialog(a, account);
  await waitForSynced(a);
  await freshDevice(deviceB);
  await signInThroughDialog(b, account);
  await waitForSynced(b);
  await deviceB.context.setOffline(true);
  await renameCard(b, "Plan", onB);
  if (extraOnB) await addCard(b, extraOnB);
  await renameCard(a, "Plan", onA);
  await waitForSynced(a);
  await deviceB.context.setOffline(false);
  await b.evaluate(() => window.dispatchEvent(new Event("online")));
  await b.waitForSelector("#syncConflictDialog[open]", { timeout: 15000 });
  await waitForSyncText(b, "Review conflict");
}

test("the same field on both devices: the dialog lists that card with both values; keeping this device keeps the cloud's version, and the other device keeps its own before reloading", async () => {
  const account = await cloud.newAccount("clash", { username: `clash_${Date.now() % 100000}` });
  const [a, b] = [deviceA.page, deviceB.page];
  await sameFieldOnBoth(account, { onA: "Plan A", onB: "Plan B", extraOnB: "Only on B" });
  const rows = await b.$$eval("#syncConflictList li", (items) => items.map((item) => item.innerText));
  assert.equal(rows.length, 1, "only the card both devices changed is listed");
  for (const text of ["Plan B", "Title", "This device", "Cloud", "Plan A"]) assert.ok(rows[0].includes(text), rows[0]);
  assert.ok(!rows[0].includes("Only on B"));
  assert.match(await b.textContent("#syncConflictDialog"), /kept on this device: Settings › Diagnostics › Kept aside/);

  await b.click("#syncConflictKeepDevice");
  await waitForToastSeen(b, "This device’s version kept");
  await waitForSynced(b);
  assert.deepEqual(await cardTitles(b), ["Plan B", "Only on B"]);
  const row = await cloudRow(account.client);
  assert.deepEqual(
    row.data.boards[0].lists[0].cards.map((card) => card.title),
    ["Plan B", "Only on B"],
  );

  // A takes B's version quietly; what A held is kept aside there first.
  await waitForToastSeen(a, "Updated from another device");
  assert.deepEqual(await cardTitles(a), ["Plan B", "Only on B"]);
  assert.ok(
    (await keptVersions(a)).some((label) =>
      label.startsWith("This device’s boards from before another device’s version replaced them"),
    ),
  );
  await restoreKeptVersion(a, "This device’s boards from before another device’s version replaced them");
  assert.deepEqual(await cardTitles(a), ["Plan A"]);
  await waitForSynced(a);

  // B's kept copy of the version it did not choose restores completely too.
  await waitForToastSeen(b, "Updated from another device");
  assert.ok(
    (await keptVersions(b)).some((label) => label.startsWith("The cloud’s version, not chosen in a sync conflict")),
  );
  await restoreKeptVersion(b, "The cloud’s version, not chosen in a sync conflict");
  assert.deepEqual(await cardTitles(b), ["Plan A"]);
});

test("using the cloud's value keeps this device's version, which restores completely and syncs", async () => {
  const account = await cloud.newAccount("usecloud", { username: `usecloud_${Date.now() % 100000}` });
  const b = deviceB.page;
  await sameFieldOnBoth(account, { onA: "Theirs", onB: "Mine", extraOnB: "Also mine" });
  await b.click("#syncConflictUseCloud");
  await waitForToastSeen(b, "Cloud version kept");
  await waitForSynced(b);
  // Only the field both changed took the cloud's value; B's other edit is merged in.
  assert.deepEqual(await cardTitles(b), ["Theirs", "Also mine"]);
  assert.ok(
    (await keptVersions(b)).some((label) => label.startsWith("This device’s version, not chosen in a sync conflict")),
  );
  await restoreKeptVersion(b, "This device’s version, not chosen in a sync conflict");
  assert.deepEqual(await cardTitles(b), ["Mine", "Also mine"]);
  await waitForSynced(b);
  assert.deepEqual(
    (await cloudRow(account.client)).data.boards[0].lists[0].cards.map((card) => card.title),
    ["Mine", "Also mine"],
  );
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
  assert.equal(JSON.parse(kept[0].content).boards[0].name, "Only on this device");
  // The schema-10 copy was migrated on load and saved back at once.
  await waitForSynced(page);
  const row = await cloudRow(account.client);
  assert.equal(row.data.schemaVersion, 11);
  assert.equal(row.data.boards[0].name, "Cloud board");
});

test("after Forget this device, signing in again brings the cloud copy back and writes nothing over it", async () => {
  const account = await cloud.newAccount("forget", { username: `forget_${Date.now() % 100000}` });
  const page = deviceA.page;
  await freshDevice(deviceA);
  await createBoardThroughDialog(page, "Kept in the cloud");
  await addCard(page, "Still there");
  await signInThroughDialog(page, account);
  await waitForSynced(page);
  const before = await cloudRow(account.client);

  await page.click("#settingsButton");
  await page.click("#forgetDeviceButton");
  await Promise.all([page.waitForEvent("load"), page.click("#actionConfirmSubmit")]);
  await page.waitForSelector("#startupSplash", { state: "detached", timeout: 10000 });
  await openCloudApp(deviceA);
  assert.equal(await page.textContent("#activeBoardName"), "No board selected");
  await signInThroughDialog(page, account);
  await waitForSynced(page);
  assert.equal(await page.textContent("#activeBoardName"), "Kept in the cloud");
  assert.deepEqual(await cardTitles(page), ["Still there"]);
  const after = await cloudRow(account.client);
  assert.equal(after.updated_at, before.updated_at, "the cloud row was not written");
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
    // The page refreshes the session and tries again before it gives up on it.
    await page.waitForFunction((text) => document.getElementById("accountMessage").textContent === text, sessionEnded, {
      timeout: 25000,
    });
    assert.equal(await syncText(page), "Sync error", name);
    await page.waitForTimeout(800);
    assert.deepEqual(await cardTitles(page), ["Kept on this device"], `${name}: the local copy is kept`);
    assert.equal((await cloudRow(account.client)).data.boards[0].name, "Newer elsewhere", `${name}: nothing written`);
    // With a working session again, the save meets the other device's version and merges.
    await page.unroute("**/rest/v1/**");
    await page.click("#syncStatusButton");
    await page.click("#syncNowButton");
    await waitForToastSeen(page, "Merged changes from another device");
    await waitForSynced(page);
    const merged = (await cloudRow(account.client)).data.boards[0];
    assert.equal(merged.name, "Newer elsewhere", name);
    assert.deepEqual(
      merged.lists[0].cards.map((card) => card.title),
      ["Kept on this device"],
      name,
    );
  }
});

test("a token refused while the session is still good: the session is refreshed and the save retried, without asking to sign in", async () => {
  const account = await cloud.newAccount("refresh", { username: `refresh_${Date.now() % 100000}` });
  const page = deviceA.page;
  await freshDevice(deviceA);
  await createBoardThroughDialog(page, "Refresh board");
  await signInThroughDialog(page, account);
  await waitForSynced(page);
  let refused = 0;
  await page.route("**/rest/v1/board_states**", (route) => {
    if (route.request().method() !== "PATCH" || refused > 0) return route.continue();
    refused += 1;
    return route.fulfill({
      status: 401,
      contentType: "application/json",
      body: JSON.stringify({ code: "PGRST301", message: "JWT expired" }),
    });
  });
  await addCard(page, "After the refusal");
  await waitForSynced(page, 20000);
  assert.equal(refused, 1);
  assert.ok(!(await page.textContent("#accountMessage")).includes("Sign in again"));
  assert.deepEqual(
    (await cloudRow(account.client)).data.boards[0].lists[0].cards.map((card) => card.title),
    ["After the refusal"],
  );
  await page.unroute("**/rest/v1/board_states**");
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
