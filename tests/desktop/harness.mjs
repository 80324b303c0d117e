// Runs the real desktop host under a private Xvfb display and drives it through
// WebKitWebDriver's HTTP interface with plain fetch. Everything started here is stopped by
// `stop()`; nothing talks to anything but loopback.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

export function startXvfb() {
  // -displayfd picks a free display number and writes it to the given descriptor.
  const child = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  return new Promise((resolve, reject) => {
    let text = "";
    child.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve({ child, display: `:${text.trim()}` });
    });
    child.once("exit", (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export function stopChild(child, signal = "SIGTERM") {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
    child.once("exit", () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill(signal);
  });
}

// The environment for GTK programs on the test display, with page storage under `home`.
export function displayEnv(display, home) {
  const env = {
    ...process.env,
    DISPLAY: display,
    NO_AT_BRIDGE: "1",
    GDK_BACKEND: "x11",
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_CONFIG_HOME: join(home, "config"),
  };
  delete env.DBUS_SESSION_BUS_ADDRESS; // no desktop session: notifications must fail cleanly
  return env;
}

export async function startDesktop(hostBinary, extraEnv = {}) {
  const home = mkdtempSync(join(tmpdir(), "tambry-desktop-"));
  const xvfb = await startXvfb();
  // Without a GPU, WebKit's composited frames reach the X window late and out of step with the
  // page; drawing without compositing makes window captures show what the page shows.
  const env = {
    ...displayEnv(xvfb.display, home),
    TAMBRY_AUTOMATION: "1",
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
    ...extraEnv,
  };
  const port = await freePort();
  const driver = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env,
    stdio: ["ignore", "ignore", "inherit"],
  });
  const base = `http://127.0.0.1:${port}`;

  async function call(method, path, body) {
    const response = await fetch(base + path, {
      method,
      headers: body ? { "Content-Type": "application/json" } : {},
      body: body ? JSON.stringify(body) : undefined,
    });
    const payload = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(payload.value)}`);
    return payload.value;
  }

  for (let attempt = 0; ; attempt += 1) {
    try {
      await call("GET", "/status");
      break;
    } catch (error) {
      if (attempt > 100) throw error;
      await sleep(100);
    }
  }
  const session = await call("POST", "/session", {
    capabilities: {
      alwaysMatch: {
        browserName: "Tambry",
        "webkitgtk:browserOptions": { binary: hostBinary, args: [] },
      },
    },
  });
  const id = session.sessionId;
  const inSession = (method, path, body) => call(method, `/session/${id}${path}`, body);

  return {
    display: xvfb.display,
    env,
    session: inSession,
    execute: (script, args = []) => inSession("POST", "/execute/sync", { script, args }),
    executeAsync: (script, args = []) => inSession("POST", "/execute/async", { script, args }),
    async stop() {
      try {
        await call("DELETE", `/session/${id}`);
      } catch {
        // the host may already have gone; the display is stopped below either way
      }
      await stopChild(driver);
      await stopChild(xvfb.child);
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// Runs a program on the test display and returns its standard output.
export function runOnDisplay(env, program, args, { encoding = "utf8" } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    const chunks = [];
    let errors = "";
    child.stdout.on("data", (chunk) => chunks.push(chunk));
    child.stderr.on("data", (chunk) => (errors += chunk));
    child.once("exit", (code) => {
      const output = Buffer.concat(chunks);
      if (code === 0) resolve(encoding ? output.toString(encoding) : output);
      else reject(new Error(`${program} ${args.join(" ")} failed (${code}): ${errors}`));
    });
  });
}

// A capture of the window once two in a row agree: software compositing under Xvfb reaches
// the X window late.
export async function settledCapture(env, windowId) {
  let previous = null;
  for (let attempt = 0; attempt < 40; attempt += 1) {
    const png = await runOnDisplay(env, "import", ["-window", windowId, "png:-"], { encoding: null });
    if (previous !== null && png.equals(previous)) return png;
    previous = png;
    await sleep(250);
  }
  return previous;
}
