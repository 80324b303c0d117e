// A cloud stand-in of the test's own (scripts/dev-stack with a state directory and settings
// file per test file), so a developer's running stack and settings/dev.json are left alone.
// The stack is stopped when the test file ends, failing or not, and the service alone can be
// stopped and started again on the same port to cut the page off mid-save.
import { execFileSync, spawn } from "node:child_process";
import { randomUUID } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";

const ROOT = resolve(import.meta.dirname, "..", "..", "..");

function readEnvFile(path) {
  const env = {};
  for (const line of readFileSync(path, "utf8").split("\n")) {
    const match = /^([A-Z_]+)='(.*)'$/.exec(line);
    if (match) env[match[1]] = match[2];
  }
  return env;
}

export function startCloudStack(name) {
  const dir = join(ROOT, "build", `e2e-stack-${name}`);
  const settingsPath = `${dir}-settings.json`;
  const env = { ...process.env, DEV_STACK_DIR: dir, DEV_STACK_SETTINGS: settingsPath };
  const run = (command) =>
    execFileSync(join(ROOT, "scripts", "dev-stack"), [command], {
      cwd: ROOT,
      env,
      stdio: ["ignore", "ignore", "inherit"],
    });
  run("start");
  let stopped = false;
  const stop = () => {
    if (stopped) return;
    stopped = true;
    run("stop");
  };
  // A test that throws, or a runner that ends the file, still takes the stack down.
  process.once("exit", stop);
  const stack = JSON.parse(readFileSync(join(dir, "stack.json"), "utf8"));
  const settings = JSON.parse(readFileSync(settingsPath, "utf8"));
  const port = new URL(stack.url).port;
  const pidFile = join(dir, "cloud.pid");
  return {
    stack,
    settings,
    stop,
    // The service goes away like a dropped connection; PostgreSQL keeps every row.
    stopService() {
      const pid = Number(readFileSync(pidFile, "utf8"));
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // Already gone.
      }
    },
    async startService() {
      const serviceEnv = { ...process.env, ...readEnvFile(join(dir, "cloud.env")), CLOUD_PORT: port };
      const child = spawn(join(ROOT, "build", "cloud", "cloud", "tambry-cloud"), [], {
        env: serviceEnv,
        detached: true,
        stdio: "ignore",
      });
      child.unref();
      writeFileSync(pidFile, String(child.pid));
      for (let attempt = 0; attempt < 100; attempt += 1) {
        try {
          if ((await fetch(`${stack.url}/auth/v1/settings`, { headers: { apikey: stack.publishableKey } })).ok) return;
        } catch {
          // Not listening yet.
        }
        await new Promise((done) => setTimeout(done, 100));
      }
      throw new Error("the cloud service did not come back");
    },
    // A client of the real library for reading rows the way the page cannot show them.
    async userClient(email, password) {
      const client = createClient(stack.url, stack.publishableKey, {
        auth: { persistSession: false, autoRefreshToken: false, storageKey: `tambry-e2e-${randomUUID()}` },
        realtime: { transport: WebSocket },
      });
      const { error } = await client.auth.signInWithPassword({ email, password });
      if (error) throw error;
      return client;
    },
    async newAccount(label = "user", { username } = {}) {
      const email = `${label}-${randomUUID().slice(0, 8)}@example.test`;
      const password = `pw-${randomUUID()}`;
      const client = createClient(stack.url, stack.publishableKey, {
        auth: { persistSession: false, autoRefreshToken: false, storageKey: `tambry-e2e-${randomUUID()}` },
        realtime: { transport: WebSocket },
      });
      const { data, error } = await client.auth.signUp({
        email,
        password,
        options: { data: username ? { username } : {} },
      });
      if (error) throw error;
      return { email, password, client, userId: data.user.id };
    },
  };
}

// Runs SQL as the database owner (rows the service would never let a user touch, such as the
// time a backup was taken).
export function runSql(stack, sql) {
  return execFileSync("psql", [stack.dbUri, "-v", "ON_ERROR_STOP=1", "-qAtc", sql], { encoding: "utf8" });
}
