// Signed self-update through the real host: the desktop tests' build (its update endpoint a
// loopback server, its key made with minisign, loopback HTTP allowed) checks,
// downloads with progress events that reach the page's listener, verifies, starts the installer
// in passive mode and ends.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { startDesktop } from "./harness.mjs";
import { buildTestHost } from "./host-build.mjs";

const CHUNKS = 8;

describe("desktop host self-update", { timeout: 600_000 }, () => {
  let work;
  let server;
  let desktop;
  let installerRequests = 0;
  const marker = () => join(work, "installer-ran");

  before(async () => {
    work = mkdtempSync(join(tmpdir(), "tambry-update-"));
    // The endpoint's port is known only once the server listens; the build follows that.
    server = createServer((request, response) => serve(request, response));
    await new Promise((done) => server.listen(0, "127.0.0.1", done));
    const base = `http://127.0.0.1:${server.address().port}`;
    const host = buildTestHost(work, `${base}/desktop/latest.json`);
    const installer = `#!/bin/sh\necho "$@" > '${marker()}'\n# ${"x".repeat(4000)}\n`;
    writeFileSync(join(work, "installer"), installer);
    // The release tooling's trusted comment names the version the installer is for.
    const comment = "timestamp:0\tfile:installer\tversion:0.3.1";
    execFileSync("minisign", ["-S", "-s", host.secretKey, "-m", join(work, "installer"), "-t", comment], {
      stdio: "ignore",
    });
    const signature = readFileSync(join(work, "installer.minisig"));

    async function serve(request, response) {
      if (request.url === "/desktop/latest.json") {
        response.writeHead(200, { "Content-Type": "application/json" });
        response.end(
          JSON.stringify({
            version: "0.3.1",
            notes: "Signed test release.",
            platforms: { "linux-x86_64": { url: `${base}/installer`, signature: signature.toString("base64") } },
          }),
        );
      } else if (request.url === "/installer") {
        installerRequests += 1;
        // Paced chunks, so the page sees several progress events while the host is still running.
        response.writeHead(200, { "Content-Length": Buffer.byteLength(installer) });
        const bytes = Buffer.from(installer);
        const size = Math.ceil(bytes.length / CHUNKS);
        for (let offset = 0; offset < bytes.length; offset += size) {
          response.write(bytes.subarray(offset, offset + size));
          await sleep(150);
        }
        response.end();
      } else {
        response.writeHead(404);
        response.end();
      }
    }
    desktop = await startDesktop(host.binary, { TMPDIR: work });
    for (let attempt = 0; attempt < 100; attempt += 1) {
      if (await desktop.execute("return document.readyState === 'complete' && !!window.TambryHost")) break;
      await sleep(100);
    }
  });

  after(async () => {
    await desktop?.stop();
    server?.close();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test("checks, installs with progress events, starts the installer and ends", async () => {
    const status = await desktop.executeAsync(`
      const done = arguments[arguments.length - 1];
      TambryHost.invoke("check_desktop_update").then(done, (error) => done(error.message));`);
    assert.deepEqual(status, {
      currentVersion: "0.3.0",
      available: true,
      version: "0.3.1",
      notes: "Signed test release.",
    });
    assert.equal(installerRequests, 0, "checking downloads nothing");

    await desktop.execute(`
      window.progressEvents = [];
      TambryHost.listen("tambry-update-progress", (event) => window.progressEvents.push(event));
      TambryHost.invoke("install_desktop_update").catch((error) => { window.installError = error.message; });`);
    let events = [];
    for (let attempt = 0; attempt < 100 && !existsSync(marker()); attempt += 1) {
      try {
        events = await desktop.execute("return window.installError || window.progressEvents;");
      } catch {
        break; // the host has ended
      }
      await sleep(50);
    }
    assert.ok(Array.isArray(events), `install failed: ${events}`);
    assert.ok(events.length >= 2, `saw ${events.length} progress events`);
    const size = Buffer.byteLength(readFileSync(join(work, "installer")));
    let previous = 0;
    for (const { event, payload } of events) {
      assert.equal(event, "tambry-update-progress");
      assert.equal(payload.total, size);
      assert.ok(payload.downloaded > previous && payload.downloaded <= size);
      previous = payload.downloaded;
    }
    for (let attempt = 0; attempt < 100 && !existsSync(marker()); attempt += 1) await sleep(100);
    assert.equal(readFileSync(marker(), "utf8"), "--passive --restart\n");
    let ended = false;
    for (let attempt = 0; attempt < 50 && !ended; attempt += 1) {
      ended = await desktop.execute("return 1;").then(
        () => false,
        () => true,
      );
      if (!ended) await sleep(100);
    }
    assert.ok(ended, "the host ends after starting the installer");
  });
});
