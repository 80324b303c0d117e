// The desktop bridge on the real host: board files through the host's save and open commands
// (the dialogs answered by the test build's seam, the file really written and read), outside
// links to the default browser, bug report notifications through libnotify to a recording
// notification service, and the desktop settings sections against a loopback update manifest.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { runOnDisplay, settledCapture, startDesktop } from "./harness.mjs";
import { installRecordingBrowser, startNotificationService } from "./stand-ins.mjs";
import { buildTestHost } from "./host-build.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const screenshot = join(root, "build", "screenshots", "desktop-settings.png");

describe("desktop bridge on the host", { timeout: 600_000 }, () => {
  let work;
  let server;
  let host;
  let notifications;
  let browser;
  let desktop;
  let boardFile;
  let offeredVersion = "0.3.0";
  let manifestRequests = 0;

  // Polls a page expression until it yields something true, and returns that.
  async function until(expression, what) {
    for (let attempt = 0; attempt < 100; attempt += 1) {
      const value = await desktop.execute(`return ${expression};`);
      if (value) return value;
      await sleep(100);
    }
    assert.fail(`timed out waiting for ${what}`);
  }

  // A real pointer click through WebDriver, as a person's click would arrive.
  async function clickElement(selector) {
    const found = await desktop.session("POST", "/element", { using: "css selector", value: selector });
    await desktop.session("POST", `/element/${Object.values(found)[0]}/click`, {});
  }

  const click = (selector) => desktop.execute(`document.querySelector(${JSON.stringify(selector)}).click();`);

  before(async () => {
    work = mkdtempSync(join(tmpdir(), "tambry-bridge-"));
    boardFile = join(work, "exported board.json");
    server = createServer((request, response) => {
      if (request.url !== "/desktop/latest.json") {
        response.writeHead(404);
        response.end();
        return;
      }
      manifestRequests += 1;
      response.writeHead(200, { "Content-Type": "application/json" });
      response.end(
        JSON.stringify({
          version: offeredVersion,
          notes: "Signed test release.",
          platforms: { "linux-x86_64": { url: "http://127.0.0.1:1/never", signature: "unused" } },
        }),
      );
    });
    await new Promise((done) => server.listen(0, "127.0.0.1", done));
    host = buildTestHost(work, `http://127.0.0.1:${server.address().port}/desktop/latest.json`);
    notifications = await startNotificationService(host.notifier, work);
    browser = installRecordingBrowser(work);
    desktop = await startDesktop(host.binary, {
      TMPDIR: work,
      TAMBRY_TEST_SAVE_PATH: boardFile,
      TAMBRY_TEST_PICK_PATH: boardFile,
      ...notifications.env,
      ...browser.env,
    });
    await until("document.readyState === 'complete' && !document.getElementById('startupSplash')", "the page");
  });

  after(async () => {
    await desktop?.stop();
    await notifications?.stop();
    server?.close();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test("exports a board through the host's save dialog and imports the written file through its open dialog", async () => {
    await click("#boardSwitcherButton");
    await click("#createBoardButton");
    await desktop.execute(`
      document.getElementById("createBoardName").value = "Desk board";
      document.querySelector('#createBoardDialog button[type="submit"]').click();`);
    await until("document.getElementById('activeBoardName').textContent === 'Desk board'", "the new board");

    await click("#boardMenuButton");
    await click('[data-board-action="export"]');
    for (let attempt = 0; attempt < 100 && !existsSync(boardFile); attempt += 1) await sleep(100);
    const exported = JSON.parse(readFileSync(boardFile, "utf8"));
    assert.deepEqual([exported.name, exported.exportFormat, exported.exportVersion], ["Desk board", "tambry-board", 2]);

    await click("#boardSwitcherButton");
    await click("#importBoardButton");
    await until("document.getElementById('importResultDialog').open", "the import report");
    const report = await desktop.execute(`return [
      document.getElementById("importResultTitle").textContent,
      document.getElementById("importResultStatus").textContent,
      [...document.querySelectorAll("#importResultFigures dd")].map((figure) => figure.textContent)];`);
    assert.deepEqual(report.slice(0, 2), ["Board imported", "Validation passed · 0 cards dropped"]);
    assert.equal(report[2][1], String(exported.lists.length));
    await click("#importResultDone");
    const boards = await desktop.executeAsync(`
      const done = arguments[arguments.length - 1];
      const request = indexedDB.open("tambry-live-state");
      request.onsuccess = () => {
        const read = request.result.transaction("state").objectStore("state").get("current");
        read.onsuccess = () => done(read.result.data.boards.map((board) => [board.id, board.name]));
      };`);
    assert.equal(boards.length, 2);
    // The copy takes a name of its own, so the switcher can tell the two apart.
    assert.deepEqual(
      boards.map(([, name]) => name),
      ["Desk board", "Desk board (imported)"],
    );
    assert.notEqual(boards[0][0], boards[1][0]);
  });

  test("a click on an outside link and window.open reach the default browser and open no page window", async () => {
    await desktop.execute(`
      const link = Object.assign(document.createElement("a"), {
        id: "outsideLink", href: "https://example.org/tambry?from=desktop", textContent: "Outside" });
      const same = Object.assign(document.createElement("a"), { id: "sameLink", href: "#same-page", textContent: "Same" });
      for (const [index, node] of [link, same].entries()) {
        node.style.cssText = "position:fixed;left:" + (200 + index * 120) + "px;top:300px;z-index:99999;padding:8px;background:#fff";
        document.body.append(node);
      }`);
    await clickElement("#outsideLink");
    assert.equal(await desktop.execute('return window.open("https://example.com/second");'), null);
    assert.deepEqual(await browser.opened(2), [
      "https://example.org/tambry?from=desktop",
      "https://example.com/second",
    ]);
    await clickElement("#sameLink");
    await until("location.hash === '#same-page'", "the same-page link to be followed");
    assert.deepEqual(await desktop.session("GET", "/window/handles").then((handles) => handles.length), 1);
    assert.equal(await desktop.session("GET", "/url"), "tambry://app/#same-page");
    await sleep(300);
    assert.equal((await browser.opened(0)).length, 2, "the same-page link stays in the page");
    await desktop.execute(`history.replaceState(null, "", "/"); document.getElementById("outsideLink").remove();
      document.getElementById("sameLink").remove();`);
  });

  test("three new bug reports in one event give one notification with the count, each report once", async () => {
    await click("#settingsButton");
    await click("#desktopBugNotificationsToggle");
    const [enabled] = await notifications.waitFor(1);
    assert.deepEqual(enabled, {
      summary: "Tambry notifications enabled",
      body: "New remote bug reports will appear here.",
      desktopEntry: host.appIdentifier,
    });
    const raise = (items) =>
      desktop.execute(
        `document.dispatchEvent(new CustomEvent("tambry:remote-bugs", { detail: ${JSON.stringify(items)} }));`,
      );
    const three = ["r1", "r2", "r3"].map((id) => ({ id, title: `Report ${id}`, boardName: "Desk board" }));
    await raise(three);
    await raise(three);
    await raise([{ id: "r4", title: "Crash <b>on</b> save", boardName: "Desk board" }]);
    const shown = await notifications.waitFor(3);
    assert.deepEqual(
      shown.slice(1).map(({ summary, body }) => [summary, body]),
      [
        ["New bug report", "3 new reports arrived in Tambry."],
        ["New bug report", "Crash <b>on</b> save · Desk board"],
      ],
    );
    await sleep(300);
    assert.equal(notifications.shown.length, 3);
  });

  test("the settings show the desktop sections with the version and check the loopback manifest", async () => {
    await desktop.execute(`if (document.getElementById("settingsPopover").hidden)
      document.getElementById("settingsButton").click();`);
    const sections = await desktop.execute(`return [
      document.querySelector("#desktopNotificationSettings h3").textContent,
      [...document.querySelectorAll("#desktopNotificationSettings .switch-caption > span:first-child")].map((node) => node.textContent),
      document.getElementById("desktopVersionLabel").textContent,
      document.documentElement.classList.contains("tambry-desktop")];`);
    assert.deepEqual(sections, [
      "Windows notifications",
      ["New bug reports", "Calendar reminders"],
      "Version 0.3.0",
      true,
    ]);
    // The silent check after start-up found the running version offered.
    await until(
      "document.getElementById('desktopUpdateMessage').textContent === 'You have the latest desktop version.'",
      "the silent check",
    );
    const before = manifestRequests;
    offeredVersion = "0.3.1";
    await clickElement("#desktopUpdateSettings > summary");
    await clickElement("#desktopUpdateButton");
    await until("document.getElementById('desktopUpdateButton').textContent === 'Install Tambry 0.3.1'", "the offer");
    assert.equal(
      await desktop.execute("return document.getElementById('desktopUpdateMessage').textContent;"),
      "Signed test release. Save any open edits before installing.",
    );
    assert.equal(manifestRequests, before + 1);

    const windowId = (
      await runOnDisplay(desktop.env, "xdotool", ["search", "--onlyvisible", "--name", "^Tambry$"])
    ).split("\n")[0];
    mkdirSync(dirname(screenshot), { recursive: true });
    writeFileSync(screenshot, await settledCapture(desktop.env, windowId));
  });
});
