// What the desktop tests put where the desktop would be: a private session bus with a
// notification service that records what it is asked to show, and a default browser that
// records the addresses it is asked to open. The host reaches both through the system's own
// paths (libnotify over D-Bus, GIO's default handler for https), untouched.
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { setTimeout as sleep } from "node:timers/promises";
import { stopChild } from "./harness.mjs";

function firstLine(child) {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once("line", resolve);
    child.once("exit", (code) => reject(new Error(`${child.spawnfile} ended with ${code}`)));
  });
}

export async function startNotificationService(notifierBinary, work) {
  const daemon = spawn(
    "dbus-daemon",
    ["--session", "--nofork", "--nosyslog", `--address=unix:path=${join(work, "bus")}`, "--print-address=1"],
    { stdio: ["ignore", "pipe", "ignore"] },
  );
  const address = (await firstLine(daemon)).trim();
  const recorder = spawn(notifierBinary, [], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const shown = [];
  const lines = createInterface({ input: recorder.stdout });
  const ready = new Promise((resolve) => lines.once("line", resolve));
  lines.on("line", (line) => line.startsWith("{") && shown.push(JSON.parse(line)));
  await ready;
  return {
    env: { DBUS_SESSION_BUS_ADDRESS: address },
    shown,
    async waitFor(count) {
      for (let attempt = 0; attempt < 100 && shown.length < count; attempt += 1) await sleep(50);
      return shown.slice();
    },
    async stop() {
      await stopChild(recorder);
      await stopChild(daemon);
    },
  };
}

// A desktop entry that handles http and https, made the default in a data directory placed first.
export function installRecordingBrowser(work) {
  const data = join(work, "opener-data");
  const log = join(work, "opened.txt");
  mkdirSync(join(data, "applications"), { recursive: true });
  const script = join(work, "record-opened.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  writeFileSync(
    join(data, "applications", "tambry-test-browser.desktop"),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=Recording browser",
      `Exec=${script} %u`,
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;",
      "",
    ].join("\n"),
  );
  writeFileSync(
    join(data, "applications", "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=tambry-test-browser.desktop\nx-scheme-handler/https=tambry-test-browser.desktop\n",
  );
  const systemDirs = process.env.XDG_DATA_DIRS || "/usr/local/share:/usr/share";
  return {
    env: { XDG_DATA_DIRS: `${data}:${systemDirs}` },
    async opened(count) {
      for (let attempt = 0; attempt < 100; attempt += 1) {
        const lines = existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : [];
        if (lines.length >= count) return lines;
        await sleep(50);
      }
      return existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : [];
    },
  };
}
