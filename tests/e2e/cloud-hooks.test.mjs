// The registry's cloud hooks against the test's own stand-in: a feature hears of the session
// it is given (and of signing out), of every cloud load and save, and of inserts of the user's
// rows of a table it names on the live channel.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { createBoardThroughDialog } from "./support/actions.mjs";
import {
  freshDevice,
  launchCloudDevice,
  renameActiveBoard,
  signInThroughDialog,
  waitForSynced,
} from "./support/cloud-page.mjs";
import { startCloudStack } from "./support/cloud-stack.mjs";

let cloud;
let device;

before(async () => {
  cloud = startCloudStack("hooks");
  device = await launchCloudDevice(cloud.settings);
});

after(async () => {
  await device?.close();
  cloud?.stop();
});

function heard(page) {
  return page.evaluate(() => globalThis.heard);
}

test("a feature hears the session, each cloud load and save, and inserts of its table; signing out ends the session", async () => {
  const account = await cloud.newAccount("hooks", { username: `hooks_${Date.now() % 100000}` });
  const other = await cloud.newAccount("hooks-other");
  const page = device.page;
  await freshDevice(device);
  await createBoardThroughDialog(page, "Hooked board");
  await page.evaluate(() => {
    globalThis.heard = [];
    const note = (entry) => globalThis.heard.push(entry);
    globalThis.__tambryStorageFaults.api.defineFeature({
      id: "hooks-under-test",
      cloudSessionChanged: (session) => note({ session: session?.user?.id ?? null }),
      cloudLoaded: (detail) => note({ loaded: detail }),
      cloudSaved: (detail) => note({ saved: typeof detail.updatedAt }),
      realtimeHandlers: [{ table: "board_revisions", onInsert: (row) => note({ inserted: row.id }) }],
    });
  });
  await signInThroughDialog(page, account);
  await waitForSynced(page);
  const atSignIn = await heard(page);
  assert.deepEqual(atSignIn[0], { session: account.userId }, "the session comes first");
  assert.ok(
    atSignIn.some((entry) => entry.saved === "string"),
    "the first upload is a cloud save",
  );
  assert.ok(
    atSignIn.some((entry) => entry.loaded && entry.loaded.quiet === false),
    "the sign-in ends with a cloud load",
  );

  await renameActiveBoard(page, "Renamed");
  await waitForSynced(page);
  const saves = (await heard(page)).filter((entry) => entry.saved).length;
  assert.ok(saves >= 2, "the edit's save is heard too");

  // The live channel is joined once the sync is ready; an insert of this user's row reaches
  // the handler, another user's never does.
  await page.waitForFunction(() => globalThis.__tambryStorageFaults.api.cloud.realtimeChannel?.state === "joined");
  const row = (userId, id) => ({ id, user_id: userId, board_id: "board_elsewhere", data: { id } });
  assert.equal((await other.client.from("board_revisions").insert(row(other.userId, "rev_other"))).error, null);
  assert.equal((await account.client.from("board_revisions").insert(row(account.userId, "rev_mine"))).error, null);
  await page.waitForFunction(() => globalThis.heard.some((entry) => entry.inserted === "rev_mine"));
  assert.ok(!(await heard(page)).some((entry) => entry.inserted === "rev_other"));

  await page.click("#syncStatusButton");
  await page.click("#signOutButton");
  await page.waitForFunction(() => globalThis.heard.some((entry) => entry.session === null));
});
