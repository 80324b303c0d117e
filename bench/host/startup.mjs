// Desktop host benchmarks under a private Xvfb display, each against a floor measured in the
// same run: start to first paint against a bare WebKitGTK window loading the same page; process
// start to the first card visible and clickable on a stored board, step by step, against a bare
// window's first paint of a static page with as many tiles; the stripped binary size; and the
// peak memory of all the host's processes (UI, web and network).
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { showcaseWorkspace } from "../../tests/e2e/board-fixtures.mjs";
import { displayEnv, startDesktop, startXvfb, stopChild } from "../../tests/desktop/harness.mjs";
import { startupSteps, stepLines } from "./startup-steps.mjs";
import { staticTilesPage } from "./static-tiles.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const host = join(root, "build", "host", "tambry");
const minimal = join(root, "build", "host", "tambry-bench-minimal");
const page = join(root, "build", "web", "index.html");
const RUNS = 5;
const SETTLE_MS = 4000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Starts `program` and answers the time until it prints a line starting with `label`, and the
// rest of that line.
function timeToReport(program, args, env, label = "first-paint") {
  return new Promise((resolveReport, reject) => {
    const started = performance.now();
    const startedAt = performance.timeOrigin + started;
    const child = spawn(program, args, { env, stdio: ["ignore", "pipe", "inherit"] });
    let output = "";
    child.stdout.on("data", (chunk) => {
      output += chunk;
      const line = output.split("\n").find((text, index, all) => index < all.length - 1 && text.startsWith(label));
      if (line) resolveReport({ ms: performance.now() - started, startedAt, report: line.slice(label.length + 1) });
    });
    child.once("exit", (code) => {
      if (!output.includes(label)) reject(new Error(`${program} ended (${code}) before reporting ${label}`));
    });
  });
}

const timeToFirstPaint = async (program, args, env) => (await timeToReport(program, args, env)).ms;

// Stores a board of a few hundred cards in the host's page storage under `env`'s data directory:
// written as the legacy key-value copy, then taken up into the object database by one start.
async function seedBoard(env) {
  const desktop = await startDesktop(host, {
    XDG_DATA_HOME: env.XDG_DATA_HOME,
    XDG_CACHE_HOME: env.XDG_CACHE_HOME,
    XDG_CONFIG_HOME: env.XDG_CONFIG_HOME,
  });
  try {
    const usable = "return performance.getEntriesByName('tambry:usable').length > 0";
    const waitFor = async (script) => {
      for (let attempt = 0; attempt < 200 && !(await desktop.execute(script)); attempt += 1) await sleep(50);
    };
    await waitFor(usable);
    await desktop.execute(
      `localStorage.setItem("progress-board-v1", arguments[0]);
       localStorage.setItem("progress-board-storage-updated", String(Date.now()));
       setTimeout(() => location.reload(), 0);`,
      [JSON.stringify(showcaseWorkspace())],
    );
    await sleep(500);
    await waitFor(usable);
    await sleep(1000); // the start-up write of the live copy has settled by now
  } finally {
    await desktop.stop();
  }
}

// Process start to the first card visible and clickable, against a bare window's first paint
// of a static page with as many tiles.
async function startToUsable(env, work) {
  await seedBoard(env);
  const usableEnv = { ...env, TAMBRY_EXIT_WHEN_USABLE: "1" };
  const first = await timeToReport(host, [], usableEnv, "usable"); // warm the page cache
  const tiles = JSON.parse(first.report).cards;
  if (tiles < 1) throw new Error("the stored board showed no card");
  const floorPage = join(work, "tiles.html");
  writeFileSync(floorPage, staticTilesPage(tiles));
  await timeToFirstPaint(minimal, [floorPage], env);
  const runs = [];
  const floorTimes = [];
  for (let run = 0; run < RUNS; run += 1) {
    const { ms, startedAt, report } = await timeToReport(host, [], usableEnv, "usable");
    runs.push({ ms, ...startupSteps(JSON.parse(report), startedAt) });
    floorTimes.push(await timeToFirstPaint(minimal, [floorPage], env));
  }
  const usable = median(runs.map((run) => run.ms));
  const floor = median(floorTimes);
  console.log(
    `host start to first card visible and clickable (${tiles} tiles drawn): ${usable.toFixed(0)} ms, minimal ` +
      `WebKitGTK window painting a static page of ${tiles} tiles ${floor.toFixed(0)} ms (median of ${RUNS}): ` +
      `ratio ${(usable / floor).toFixed(2)} (aim <= 1.5)`,
  );
  for (const line of stepLines(runs, median)) console.log(`   ${line}`);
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
const work = mkdtempSync(join(tmpdir(), "tambry-bench-floor-"));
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

  await startToUsable(env, work);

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
  rmSync(work, { recursive: true, force: true });
}
