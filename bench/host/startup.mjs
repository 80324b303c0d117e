// Desktop host benchmarks under a private Xvfb display, each against a floor measured in the
// same run: start to first paint against a bare WebKitGTK window loading the same page, the
// stripped binary size, and the peak memory of all the host's processes (UI, web and network).
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { displayEnv, startXvfb, stopChild } from "../../tests/desktop/harness.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const host = join(root, "build", "host", "tambry");
const minimal = join(root, "build", "host", "tambry-bench-minimal");
const page = join(root, "build", "web", "index.html");
const RUNS = 5;
const SETTLE_MS = 4000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function timeToFirstPaint(program, args, env) {
  return new Promise((resolvePaint, reject) => {
    const started = performance.now();
    const child = spawn(program, args, { env, stdio: ["ignore", "pipe", "inherit"] });
    let output = "";
    child.stdout.on("data", (chunk) => {
      output += chunk;
      if (output.includes("first-paint")) resolvePaint(performance.now() - started);
    });
    child.once("exit", (code) => {
      if (!output.includes("first-paint")) reject(new Error(`${program} ended (${code}) before its first paint`));
    });
  });
}

// Every process descended from `pid`, itself included.
function processTree(pid) {
  const parents = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // the process ended while we looked
    }
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i += 1) {
    for (const [child, parent] of parents) if (parent === tree[i]) tree.push(child);
  }
  return tree;
}

function peakKilobytes(pid) {
  try {
    return Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
  } catch {
    return 0;
  }
}

// Runs the program for SETTLE_MS and returns the largest sum of the per-process peaks seen.
async function peakMemory(program, args, env) {
  const child = spawn(program, args, { env, stdio: ["ignore", "ignore", "inherit"] });
  let peak = 0;
  const until = performance.now() + SETTLE_MS;
  while (performance.now() < until) {
    const total = processTree(child.pid).reduce((sum, pid) => sum + peakKilobytes(pid), 0);
    peak = Math.max(peak, total);
    await sleep(100);
  }
  await stopChild(child);
  return peak / 1024;
}

function strippedSize(binary) {
  const work = mkdtempSync(join(tmpdir(), "tambry-strip-"));
  try {
    execFileSync("strip", ["-o", join(work, "stripped"), binary]);
    return statSync(join(work, "stripped")).size;
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

const home = mkdtempSync(join(tmpdir(), "tambry-bench-"));
const xvfb = await startXvfb();
const env = displayEnv(xvfb.display, home);
try {
  const paintEnv = { ...env, TAMBRY_EXIT_AFTER_FIRST_PAINT: "1" };
  const hostTimes = [];
  const floorTimes = [];
  await timeToFirstPaint(host, [], paintEnv); // warm the page cache and the storage directory
  await timeToFirstPaint(minimal, [page], env);
  for (let run = 0; run < RUNS; run += 1) {
    hostTimes.push(await timeToFirstPaint(host, [], paintEnv));
    floorTimes.push(await timeToFirstPaint(minimal, [page], env));
  }
  const hostPaint = median(hostTimes);
  const floorPaint = median(floorTimes);
  console.log(
    `host start to first paint: ${hostPaint.toFixed(0)} ms, minimal WebKitGTK window ${floorPaint.toFixed(0)} ms ` +
      `(median of ${RUNS}): ratio ${(hostPaint / floorPaint).toFixed(2)} (aim <= 1.3)`,
  );

  const hostBytes = strippedSize(host);
  const floorBytes = strippedSize(minimal);
  const pageBytes = statSync(join(root, "build", "host", "generated", "assets.bin")).size;
  console.log(
    `host stripped binary: ${(hostBytes / 1024).toFixed(0)} KB (of which the Brotli page ` +
      `${(pageBytes / 1024).toFixed(0)} KB), minimal window ${(floorBytes / 1024).toFixed(0)} KB: ` +
      `ratio ${(hostBytes / floorBytes).toFixed(2)}`,
  );

  const hostMemory = await peakMemory(host, [], env);
  const floorMemory = await peakMemory(minimal, [page, "--stay"], env);
  console.log(
    `host peak memory, UI + web + network processes: ${hostMemory.toFixed(0)} MB, minimal window ` +
      `${floorMemory.toFixed(0)} MB: ratio ${(hostMemory / floorMemory).toFixed(2)}`,
  );
} finally {
  await stopChild(xvfb.child);
  rmSync(home, { recursive: true, force: true });
}
