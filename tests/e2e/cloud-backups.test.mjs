// Daily private backups against the test's own stand-in: checked at most once an hour, at most
// one snapshot a day, snapshots past 30 days pruned, and the history dialog that lists them
// (with its singular text) and restores one as the workspace and the cloud copy.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { createBoardThroughDialog, keptVersions, restoreKeptVersion, waitForToast } from "./support/actions.mjs";
import {
  cloudRow,
  freshDevice,
  launchCloudDevice,
  renameActiveBoard,
  signInThroughDialog,
  waitForSynced,
} from "./support/cloud-page.mjs";
import { runSql, startCloudStack } from "./support/cloud-stack.mjs";

let cloud;
let device;

before(async () => {
  cloud = startCloudStack("backups");
  device = await launchCloudDevice(cloud.settings);
});

after(async () => {
  await device?.close();
  cloud?.stop();
});

async function backupNames(client) {
  const { data, error } = await client.from("board_backups").select("data,created_at").order("created_at");
  if (error) throw error;
  return data.map((backup) => backup.data.boards[0]?.name ?? "(empty)");
}

// Saves an edit and waits for the backup check the save started (if any) to end.
async function saveAndSettle(page, name) {
  await renameActiveBoard(page, name);
  await waitForSynced(page);
  await page.waitForFunction(() => !globalThis.__tambryStorageFaults.api.cloud.backupCheckInFlight);
}

async function openBackupHistory(page, message) {
  await page.click("#settingsButton");
  await page.click("#backupHistoryButton");
  await page.waitForFunction((text) => document.getElementById("backupHistoryMessage").textContent === text, message);
}

test("one backup a day, checked at most hourly, pruned past 30 days; history lists and restores one", async () => {
  const account = await cloud.newAccount("backup", { username: `backup_${Date.now() % 100000}` });
  const page = device.page;
  await freshDevice(device);
  await createBoardThroughDialog(page, "Day one");
  await signInThroughDialog(page, account);
  await waitForSynced(page);
  await page.waitForFunction(() => !globalThis.__tambryStorageFaults.api.cloud.backupCheckInFlight);
  assert.deepEqual(await backupNames(account.client), ["Day one"], "the first save of the day takes a backup");

  const backupRequests = [];
  page.on("request", (request) => {
    // The image clean-up reads the backups too, in ranges of 500 rows: those reads are not the
    // backup check's.
    if (request.url().includes("/rest/v1/rpc/board_backup_due")) backupRequests.push("due?");
    else if (request.url().includes("/rest/v1/board_backups") && !request.url().includes("limit=500"))
      backupRequests.push(request.method());
  });
  const hourAgo = () =>
    page.evaluate(() => (globalThis.__tambryStorageFaults.api.cloud.backupCheckedAt = Date.now() - 3600001));
  const steps = [
    { name: "a second save within the hour", prepare: async () => {}, requests: [], backups: ["Day one"] },
    { name: "a save an hour later, same day", prepare: hourAgo, requests: ["due?"], backups: ["Day one"] },
    {
      name: "the first save of a new day, with a backup 31 days old",
      prepare: async () => {
        // A backup's time is kept by a trigger; only the database owner with triggers off can
        // move it back.
        runSql(
          cloud.stack,
          `set session_replication_role = replica;
           update board_backups set created_at = now() - interval '25 hours' where user_id = '${account.userId}';
           insert into board_backups (user_id, data, created_at)
             values ('${account.userId}', '{"boards":[{"name":"Month old"}]}', now() - interval '31 days');`,
        );
        await hourAgo();
      },
      // The database, not the page, removes the month-old backup when the new one goes in.
      requests: ["due?", "POST"],
      backups: ["Day one", "Day two"],
    },
  ];
  for (const [index, step] of steps.entries()) {
    await step.prepare();
    backupRequests.length = 0;
    await saveAndSettle(page, index === 2 ? "Day two" : `Day one, edit ${index}`);
    assert.deepEqual(backupRequests, step.requests, step.name);
    assert.deepEqual(await backupNames(account.client), step.backups, step.name);
    if (index === 0) {
      await openBackupHistory(page, "1 private daily backup available.");
      await page.click("#backupHistoryClose");
    }
  }

  // Restore the older snapshot: it becomes the workspace here and the cloud copy.
  await openBackupHistory(page, "2 private daily backups available.");
  const rows = page.locator("#backupHistoryList li");
  assert.equal(await rows.count(), 2);
  assert.equal(await rows.nth(1).locator(".backup-caption").textContent(), "Complete workspace snapshot");
  await rows.nth(1).getByRole("button", { name: "Restore" }).click();
  assert.equal(await page.textContent("#actionConfirmTitle"), "Restore this workspace backup?");
  await page.click("#actionConfirmSubmit");
  await waitForToast(page, "Workspace backup restored");
  assert.equal(await page.textContent("#activeBoardName"), "Day one");
  await waitForSynced(page);
  assert.equal((await cloudRow(account.client)).data.boards[0].name, "Day one");

  // What the restore replaced is kept on the device and comes back whole.
  const label = "Your boards from before a restore replaced them";
  assert.ok((await keptVersions(page)).some((text) => text.startsWith(label)));
  await restoreKeptVersion(page, label);
  assert.equal(await page.textContent("#activeBoardName"), "Day two");
  await waitForSynced(page);
  assert.equal((await cloudRow(account.client)).data.boards[0].name, "Day two");
});
