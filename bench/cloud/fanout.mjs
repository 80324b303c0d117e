// `make bench` (cloud part): realtime fan-out. 300 subscribers (30 accounts with 10 sockets each,
// from three loopback addresses, every one bound to all changes of board_states) and three bursts
// of 30 changes, one per account. Each change must reach its account's 10 sockets and no other; the
// figure is the time from each change's commit (its commit_timestamp, same machine clock) to its
// arrival at a socket, p50 and p99, against an aim of p99 under 100 ms, printed with the load
// average, since other work on the machine delays delivery too. Loopback only, bounded in count and
// time.
//
// The subscribers of each address live on a worker thread of their own. Held by one event loop,
// the 9,000 frames of a burst queued behind each other in the bench's own JavaScript (that loop
// was busy for nearly all of a burst), and that wait was counted as delivery time.
//
//   node bench/cloud/fanout.mjs STACK_JSON
import { execFileSync } from "node:child_process";
import { createHmac, randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";
import { loadavg } from "node:os";
import { Worker, isMainThread, parentPort, workerData } from "node:worker_threads";
import WebSocket from "ws";

const ACCOUNTS = 30;
const BURSTS = 3;
const SOCKETS_PER_ACCOUNT = 10;
const ADDRESSES = ["127.0.0.21", "127.0.0.22", "127.0.0.23"];

// Wall-clock milliseconds with the microseconds the commit timestamp carries (Date keeps only
// milliseconds).
const nowMs = () => performance.timeOrigin + performance.now();
const timestampMs = (text) => Date.parse(text) + Number(`0.${text.match(/\.\d{3}(\d*)Z$/)?.[1] ?? "0"}`);

// One address's subscribers: joins them, then tells the main thread when every one of them has
// received its account's change of a burst, and hands over the delays when asked.
async function subscribe({ wsUrl, address, subscribers }) {
  const latencies = [];
  const arrived = new Map(); // burst -> sockets that have its change
  let misdelivered = 0;
  const sockets = [];
  await Promise.all(
    subscribers.map(({ account, token }) => {
      const ws = new WebSocket(wsUrl, { localAddress: address });
      sockets.push(ws);
      return new Promise((resolve, reject) => {
        ws.on("error", reject);
        ws.on("message", (data) => {
          const at = nowMs();
          const [, , , event, payload] = JSON.parse(data.toString());
          if (event === "phx_reply" && payload.status === "ok") resolve();
          else if (event === "phx_reply") reject(new Error(JSON.stringify(payload)));
          else if (event === "postgres_changes") {
            const { record, commit_timestamp } = payload.data;
            if (record.user_id !== account) {
              misdelivered += 1;
              return;
            }
            latencies.push(at - timestampMs(commit_timestamp));
            const burst = record.data.burst;
            arrived.set(burst, (arrived.get(burst) ?? 0) + 1);
            if (arrived.get(burst) === subscribers.length) parentPort.postMessage({ burst });
          }
        });
        ws.on("open", () =>
          ws.send(
            JSON.stringify([
              "1",
              "1",
              "realtime:fanout",
              "phx_join",
              {
                config: { postgres_changes: [{ event: "*", schema: "public", table: "board_states" }] },
                access_token: token,
              },
            ]),
          ),
        );
      });
    }),
  );
  parentPort.on("message", () => {
    for (const ws of sockets) ws.terminate();
    parentPort.postMessage({ latencies, misdelivered });
    parentPort.close();
  });
  parentPort.postMessage({ ready: true });
}

if (!isMainThread) {
  await subscribe(workerData);
} else {
  const stack = JSON.parse(readFileSync(process.argv[2], "utf8"));
  const encode = (value) => Buffer.from(JSON.stringify(value)).toString("base64url");
  const token = (sub) => {
    const now = Math.floor(Date.now() / 1000);
    const input = `${encode({ alg: "HS256", typ: "JWT" })}.${encode({ sub, role: "authenticated", aud: "authenticated", iat: now, exp: now + 600 })}`;
    return `${input}.${createHmac("sha256", stack.jwtSecret).update(input).digest("base64url")}`;
  };
  const psql = (sql) => execFileSync("psql", ["-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", stack.dbUri], { input: sql });

  const accounts = Array.from({ length: ACCOUNTS }, () => ({ id: randomUUID() }));
  for (const account of accounts) account.token = token(account.id);
  psql(
    `insert into auth.users (id, email) values ${accounts.map((a) => `('${a.id}', 'fanout-${a.id}@example.test')`).join(",")};`,
  );

  const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
  const wsUrl = `${stack.url.replace("http", "ws")}/realtime/v1/websocket?apikey=${stack.publishableKey}&vsn=2.0.0`;
  const byAddress = ADDRESSES.map(() => []);
  accounts.forEach((account, a) => {
    for (let s = 0; s < SOCKETS_PER_ACCOUNT; s += 1)
      byAddress[(a * SOCKETS_PER_ACCOUNT + s) % ADDRESSES.length].push({ account: account.id, token: account.token });
  });
  const finished = new Map(); // burst -> workers all of whose sockets have its change
  const workers = [];
  try {
    await Promise.all(
      ADDRESSES.map((address, i) => {
        const worker = new Worker(new URL(import.meta.url), {
          workerData: { wsUrl, address, subscribers: byAddress[i] },
        });
        workers.push(worker);
        return new Promise((resolve, reject) => {
          worker.once("error", reject);
          worker.on("message", (message) => {
            if (message.ready) resolve();
            else if (message.burst) finished.set(message.burst, (finished.get(message.burst) ?? 0) + 1);
          });
        });
      }),
    );

    // Three bursts, each writing every account's row once (an insert, then updates).
    const subscribers = ACCOUNTS * SOCKETS_PER_ACCOUNT;
    const burstMs = [];
    for (let burst = 1; burst <= BURSTS; burst += 1) {
      const started = performance.now();
      const writes = await Promise.all(
        accounts.map((account) =>
          fetch(`${stack.url}/rest/v1/board_states?on_conflict=user_id`, {
            method: "POST",
            headers: {
              apikey: stack.publishableKey,
              Authorization: `Bearer ${account.token}`,
              "Content-Type": "application/json",
              Prefer: "resolution=merge-duplicates",
            },
            body: JSON.stringify({ user_id: account.id, data: { burst } }),
          }),
        ),
      );
      if (writes.some((res) => res.status !== 201)) throw new Error("a write of the burst failed");
      burstMs.push(performance.now() - started);
      const deadline = performance.now() + 30000;
      while ((finished.get(burst) ?? 0) < workers.length && performance.now() < deadline)
        await new Promise((r) => setTimeout(r, 5));
      if ((finished.get(burst) ?? 0) < workers.length)
        throw new Error(`burst ${burst} did not reach all ${subscribers} subscribers`);
    }
    // Late frames (a change reaching a socket it must not) have a moment to arrive.
    await new Promise((r) => setTimeout(r, 200));
    const reports = await Promise.all(
      workers.map(
        (worker) =>
          new Promise((resolve) => {
            worker.on("message", (message) => message.latencies && resolve(message));
            worker.postMessage("report");
          }),
      ),
    );
    const misdelivered = reports.reduce((sum, r) => sum + r.misdelivered, 0);
    if (misdelivered) throw new Error(`${misdelivered} changes reached another account's socket`);
    const latencies = reports.flatMap((r) => r.latencies).sort((x, y) => x - y);
    if (latencies.length !== BURSTS * subscribers)
      throw new Error(`${latencies.length} deliveries for ${BURSTS * subscribers} expected`);
    console.log("== cloud realtime fan-out (services/cloud)");
    console.log(
      `   ${subscribers} subscribers, ${BURSTS} bursts of ${ACCOUNTS} changes: delivery p50 ${percentile(latencies, 50).toFixed(1)} ms, ` +
        `p99 ${percentile(latencies, 99).toFixed(1)} ms from commit (aim p99 < 100 ms), ` +
        `load average ${loadavg()
          .map((l) => l.toFixed(2))
          .join(" ")}; each burst's writes took ${burstMs.map((ms) => ms.toFixed(0)).join(", ")} ms`,
    );
  } finally {
    await Promise.all(workers.map((worker) => worker.terminate()));
    psql(`delete from auth.users where id in (${accounts.map((a) => `'${a.id}'`).join(",")});`);
  }
}
