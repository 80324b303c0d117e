// The real desktop host under Xvfb, driven through WebKitWebDriver: the page comes from the
// embedded assets, the window has its size and minimum, the page interface reaches the host
// commands, and the security policy keeps the page away from hosts it does not name.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { loadSettings } from "../../scripts/lib/settings.mjs";
import { validBoardFile } from "../../web/model/board-file-fixture.js";
import { displayEnv, runOnDisplay, settledCapture, startDesktop, startXvfb, stopChild } from "./harness.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const hostBinary = join(root, "build", "host", "tambry");
const screenshot = join(root, "build", "screenshots", "desktop-window.png");

describe("desktop host", { timeout: 120_000 }, () => {
  let desktop;
  let windowId;

  before(async () => {
    desktop = await startDesktop(hostBinary);
    // Wait until the page's own scripts have run.
    for (let attempt = 0; attempt < 100; attempt += 1) {
      if (await desktop.execute("return document.readyState === 'complete' && !!window.TambryHost")) break;
      await sleep(100);
    }
    const ids = await runOnDisplay(desktop.env, "xdotool", ["search", "--onlyvisible", "--name", "^Tambry$"]);
    windowId = ids.trim().split("\n")[0];
  });

  after(async () => {
    await desktop?.stop();
  });

  test("keeps page storage in the XDG data directory of the application identifier", async () => {
    await desktop.execute("localStorage.setItem('tambry-desktop-probe', '1');");
    const { appIdentifier } = loadSettings(process.env.PROFILE || "local", root);
    assert.ok(existsSync(join(desktop.env.XDG_DATA_HOME, appIdentifier)));
  });

  test("loads the page from the embedded assets", async () => {
    assert.equal(await desktop.session("GET", "/url"), "tambry://app/");
    assert.equal(await desktop.session("GET", "/title"), "Tambry");
    const answers = await desktop.executeAsync(`
      const done = arguments[arguments.length - 1];
      Promise.all(["/styles.css", "/no/such/page"].map(async (path) => {
        const response = await fetch(path);
        return [response.status, response.headers.get("content-type"), (await response.text()).slice(0, 15)];
      })).then(done, (error) => done(String(error)));`);
    assert.deepEqual(answers[0].slice(0, 2), [200, "text/css; charset=utf-8"]);
    assert.deepEqual(answers[1], [200, "text/html; charset=utf-8", "<!doctype html>"]);
    const logoLoaded = await desktop.execute(
      "const logo = document.querySelector('img.brand-logo'); return !!logo && logo.complete && logo.naturalWidth > 0;",
    );
    assert.equal(logoLoaded, true);
  });

  test("runs the triage analysis worker from the embedded assets", async () => {
    const answers = await desktop.executeAsync(`
      const done = arguments[arguments.length - 1];
      const worker = new Worker("worker.js?v=" + encodeURIComponent(TambryCore.APP_BUILD));
      const types = [];
      worker.onerror = () => done(["worker failed", ...types]);
      worker.onmessage = ({ data }) => {
        types.push(data.type);
        if (data.type === "progress") return;
        worker.terminate();
        done([...types, data.report?.findings?.[0]?.targetStageId ?? data.message]);
      };
      worker.postMessage({ type: "analyze", runId: 1, board: { triage: [{ id: "raw", cards: [{ id: "r1", title: "Map" }] }] } });`);
    assert.deepEqual(answers, ["progress", "result", "info"]);
  });

  test("runs the storage worker from the embedded assets", async () => {
    const answers = await desktop.executeAsync(`
      const done = arguments[arguments.length - 1];
      const worker = new Worker("storage-worker.js?v=" + encodeURIComponent(TambryCore.APP_BUILD));
      const names = [];
      worker.onerror = () => done(["worker failed", ...names]);
      worker.onmessage = ({ data }) => {
        if (data.type === "piece") {
          if (data.piece.skeleton) names.push(data.piece.skeleton.name);
          worker.postMessage({ jobId: 1, type: "more" });
          return;
        }
        worker.terminate();
        done([...names, data.type, data.report?.cardCount]);
      };
      worker.postMessage({ jobId: 1, type: "prepare", file: ${JSON.stringify(JSON.stringify(validBoardFile()))} });`);
    assert.deepEqual(answers, ["Mod work", "Mod work", "prepared", 3]);
  });

  test("shows the painted page in a 1440 × 900 window", async () => {
    const inner = await desktop.execute("return [window.innerWidth, window.innerHeight];");
    assert.deepEqual(inner, [1440, 900]);
    // Capture the working surface rather than the start-up splash.
    for (let attempt = 0; attempt < 80; attempt += 1) {
      if (await desktop.execute("return !document.getElementById('startupSplash');")) break;
      await sleep(100);
    }
    // Take settled captures until the window is not black.
    let mean = 0;
    for (let attempt = 0; attempt < 4 && mean < 0.02; attempt += 1) {
      const png = await settledCapture(desktop.env, windowId);
      mkdirSync(dirname(screenshot), { recursive: true });
      writeFileSync(screenshot, png);
      mean = Number(await runOnDisplay(desktop.env, "convert", [screenshot, "-format", "%[fx:mean]", "info:"]));
    }
    assert.ok(mean >= 0.02, `the window stayed black (mean brightness ${mean})`);
    const size = await runOnDisplay(desktop.env, "identify", ["-format", "%wx%h", screenshot]);
    assert.equal(size, "1440x900");
  });

  test("answers commands through the page interface with results and error texts", async () => {
    const results = await desktop.executeAsync(`
      const done = arguments[arguments.length - 1];
      const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error: error.message, isError: error instanceof Error }));
      Promise.all([
        settle(TambryHost.invoke("desktop_version")),
        settle(TambryHost.invoke("no_such_command", {})),
        settle(TambryHost.invoke("open_external", { url: 7 })),
        settle(TambryHost.invoke("open_external", { url: "mailto:someone@example.com" })),
        settle(TambryHost.invoke("open_external", { url: "/relative" })),
        settle(TambryHost.invoke("check_desktop_update")),
      ]).then(done);`);
    assert.deepEqual(results, [
      { value: "0.3.0" },
      { error: 'Tambry has no command named "no_such_command".', isError: true },
      { error: 'The argument "url" of open_external must be text.', isError: true },
      { error: "Only HTTP and HTTPS links can open outside Tambry.", isError: true },
      { error: "That link is invalid.", isError: true },
      // The local profile has no signing key: the check fails with a clear text and the host lives on.
      { error: "Tambry cannot check for updates: this build has no update signing key.", isError: true },
    ]);
    assert.equal(await desktop.execute("return Object.isFrozen(TambryHost) && typeof TambryHost.listen;"), "function");
  });

  test("blocks a fetch to a host outside the security policy", async () => {
    let requests = 0;
    const server = createServer((request, response) => {
      requests += 1;
      response.writeHead(200, { "Access-Control-Allow-Origin": "*" });
      response.end("reached");
    });
    await new Promise((done) => server.listen(0, "127.0.0.1", done));
    try {
      const target = `http://127.0.0.1:${server.address().port}/`;
      const outcome = await desktop.executeAsync(
        `
        const [target, done] = arguments;
        let violation = "";
        document.addEventListener("securitypolicyviolation", (event) => { violation = event.violatedDirective; });
        fetch(target).then(() => done({ fetched: true, violation }), (error) => setTimeout(() => done({ fetched: false, error: String(error), violation }), 50));`,
        [target],
      );
      assert.equal(outcome.fetched, false, JSON.stringify(outcome));
      assert.match(outcome.violation, /^connect-src/);
      assert.equal(requests, 0);
    } finally {
      server.close();
    }
  });

  test("never leaves its own page, whatever the page asks", async () => {
    let requests = 0;
    const server = createServer((request, response) => {
      requests += 1;
      response.end("<p>elsewhere</p>");
    });
    await new Promise((done) => server.listen(0, "127.0.0.1", done));
    try {
      const target = `http://127.0.0.1:${server.address().port}/`;
      // A dropped file would ask for a file:// address; a stray link for another site.
      for (const address of ["file:///etc/hostname", target]) {
        await desktop.execute("location.href = arguments[0];", [address]);
        await sleep(500);
        assert.equal(await desktop.execute("return location.href;"), "tambry://app/", address);
      }
      assert.equal(await desktop.execute("return window.open(arguments[0]);", [target]), null);
      await sleep(300);
      assert.equal(requests, 0);
    } finally {
      server.close();
    }
  });

  test("cannot be made smaller than 920 × 620", async () => {
    await runOnDisplay(desktop.env, "xdotool", ["windowsize", "--sync", windowId, "600", "400"]).catch(() => {});
    await sleep(300);
    const geometry = await runOnDisplay(desktop.env, "xwininfo", ["-id", windowId]);
    const width = Number(/Width: (\d+)/.exec(geometry)[1]);
    const height = Number(/Height: (\d+)/.exec(geometry)[1]);
    assert.ok(width >= 920 && height >= 620, `window is ${width} × ${height}`);
    await runOnDisplay(desktop.env, "xdotool", ["windowsize", "--sync", windowId, "1000", "700"]);
    const resized = await runOnDisplay(desktop.env, "xwininfo", ["-id", windowId]);
    assert.match(resized, /Width: 1000/, "the window stays resizable above its minimum");
  });
});

describe("desktop host start-up", { timeout: 60_000 }, () => {
  test("ends with the error when it cannot start", async () => {
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const child = spawn(hostBinary, [], { env, stdio: ["ignore", "ignore", "pipe"] });
    let errors = "";
    child.stderr.on("data", (chunk) => (errors += chunk));
    const code = await new Promise((done) => child.once("exit", done));
    assert.equal(code, 1);
    assert.match(errors, /^error while running Tambry: cannot open the display$/m);
  });

  test("shows black, never the theme's light grey or white, while the page loads", async () => {
    const home = mkdtempSync(join(tmpdir(), "tambry-first-paint-"));
    const xvfb = await startXvfb();
    const env = { ...displayEnv(xvfb.display, home), WEBKIT_DISABLE_COMPOSITING_MODE: "1" };
    const host = spawn(hostBinary, [], { env, stdio: "ignore" });
    try {
      // Capture the window as soon as it is mapped, and a few times after, while the page loads.
      let windowId = "";
      while (!windowId) {
        windowId = await runOnDisplay(env, "xdotool", ["search", "--onlyvisible", "--name", "^Tambry$"])
          .then((ids) => ids.trim().split("\n")[0])
          .catch(() => "");
      }
      for (let capture = 0; capture < 5; capture += 1) {
        const png = await runOnDisplay(env, "import", ["-window", windowId, "png:-"], { encoding: null });
        const file = join(home, "capture.png");
        writeFileSync(file, png);
        const mean = Number(await runOnDisplay(env, "convert", [file, "-format", "%[fx:mean]", "info:"]));
        assert.ok(mean < 0.2, `capture ${capture} is light (mean brightness ${mean})`);
      }
    } finally {
      await stopChild(host);
      await stopChild(xvfb.child);
      rmSync(home, { recursive: true, force: true });
    }
  });
});
