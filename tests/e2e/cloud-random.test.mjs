// Two devices on one account driven by a seeded random schedule of edits, saves, offline spells
// and restarts, bounded in steps and time. At the end both devices and the cloud row agree, and
// every edit a device saw saved is still there unless the user discarded it by a conflict
// answer. Set TAMBRY_SEED to replay a run; the seed and the conflicts met are printed.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { createBoardThroughDialog } from "./support/actions.mjs";
import {
  addCard,
  cardTitles,
  cloudRow,
  freshDevice,
  launchCloudDevice,
  openCloudApp,
  signInThroughDialog,
} from "./support/cloud-page.mjs";
import { startCloudStack } from "./support/cloud-stack.mjs";
import { seededRandom } from "../../bench/lib/seeded-random.mjs";

const SEED = Number(process.env.TAMBRY_SEED || Date.now() % 2147483647);
const STEPS = 24;
const TIME_LIMIT_MS = 150000;

let cloud;
const devices = [];

before(async () => {
  cloud = startCloudStack("random");
  for (const name of ["A", "B"]) {
    const app = await launchCloudDevice(cloud.settings);
    devices.push({ name, app, offline: false });
  }
});

after(async () => {
  for (const device of devices) await device.app.close();
  cloud?.stop();
});

async function settle(device) {
  const { page } = device.app;
  const deadline = Date.now() + 20000;
  for (;;) {
    if (await page.locator("#syncConflictDialog[open]").count()) return "conflict";
    const done = await page.evaluate(() => {
      const { cloud: record } = globalThis.__tambryStorageFaults.api;
      return !record.saveTimer && record.pendingEdits === 0 && record.syncStatus.text === "Synced";
    });
    if (done) return "synced";
    if (Date.now() > deadline) throw new Error(`device ${device.name} never settled (seed ${SEED})`);
    await page.waitForTimeout(100);
  }
}

async function answerConflict(device, random, rowTitles, discarded) {
  const { page } = device.app;
  const local = await cardTitles(page);
  if (random() < 0.5) {
    for (const title of local) if (!rowTitles.includes(title)) discarded.add(title);
    await page.click("#syncConflictUseCloud");
  } else {
    for (const title of rowTitles) if (!local.includes(title)) discarded.add(title);
    await page.click("#syncConflictKeepDevice");
  }
}

test(`two devices edit at random and lose nothing silently (seed ${SEED})`, async () => {
  const random = seededRandom(SEED);
  const account = await cloud.newAccount("random", { username: `rnd_${SEED % 1000000}` });
  const [a, b] = devices;
  await freshDevice(a.app);
  await createBoardThroughDialog(a.app.page, "Random board");
  await signInThroughDialog(a.app.page, account);
  await settle(a);
  await freshDevice(b.app);
  await signInThroughDialog(b.app.page, account);
  await settle(b);

  const acknowledged = new Set();
  const discarded = new Set();
  let conflicts = 0;
  let edits = 0;
  const started = Date.now();
  const rowTitles = async () => (await cloudRow(account.client)).data.boards[0].lists[0].cards.map((c) => c.title);
  // Settles a device, answering its conflicts. It may ask again only when the other device wrote
  // after it last asked (the answer's write then meets that newer row); never twice over one
  // version. Resolves the number of conflicts met.
  const settleAnswering = async (device) => {
    let asked = null;
    let met = 0;
    while ((await settle(device)) === "conflict") {
      const remote = await device.app.page.evaluate(
        () => globalThis.__tambryStorageFaults.api.cloud.conflictSnapshot?.remoteUpdatedAt,
      );
      if (met > 0 && remote === asked)
        throw new Error(`device ${device.name} asked twice over one version (seed ${SEED})`);
      asked = remote;
      met += 1;
      await answerConflict(device, random, await rowTitles(), discarded);
    }
    return met;
  };
  for (let step = 0; step < STEPS && Date.now() - started < TIME_LIMIT_MS; step += 1) {
    const device = devices[Math.floor(random() * 2)];
    const { page, context } = device.app;
    const roll = random();
    if (roll < 0.5) {
      edits += 1;
      await addCard(page, `${device.name}-${edits}`);
      await page.waitForTimeout(Math.floor(random() * 2500));
    } else if (roll < 0.7) {
      device.offline = !device.offline;
      await context.setOffline(device.offline);
    } else if (roll < 0.8 && !device.offline) {
      await openCloudApp(device.app);
    } else if (!device.offline) {
      conflicts += await settleAnswering(device);
      for (const title of await cardTitles(page)) acknowledged.add(title);
    }
  }
  // Everyone back online; settle both until neither has anything waiting.
  for (const device of devices) {
    device.offline = false;
    await device.app.context.setOffline(false);
  }
  for (let round = 0; round < 4; round += 1) {
    for (const device of devices) {
      await device.app.page.evaluate(() => window.dispatchEvent(new Event("online")));
      conflicts += await settleAnswering(device);
    }
  }
  for (const device of devices) await openCloudApp(device.app);
  for (const device of devices) await settle(device);
  const finalRow = await rowTitles();
  const onA = await cardTitles(a.app.page);
  const onB = await cardTitles(b.app.page);
  console.log(`seed ${SEED}: ${edits} edits, ${conflicts} conflicts met, ${discarded.size} discarded by choice`);
  assert.deepEqual(onA, finalRow, `device A and the row agree (seed ${SEED})`);
  assert.deepEqual(onB, finalRow, `device B and the row agree (seed ${SEED})`);
  for (const title of acknowledged)
    assert.ok(finalRow.includes(title) || discarded.has(title), `${title} was lost silently (seed ${SEED})`);
});
