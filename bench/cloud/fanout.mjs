// `make bench` (cloud part): realtime fan-out. 300 subscribers (30 accounts with 10 sockets each,
// from three loopback addresses, every one bound to all changes of board_states) and three bursts
// of 30 changes, one per account. Each change must reach its account's 10 sockets and no other; the
// figure is the time from each change's commit (its commit_timestamp, same machine clock) to its
// arrival at a socket, p50 and p99, against an aim of p99 under 100 ms. Loopback only, bounded
// in count and time.
//
//   node bench/cloud/fanout.mjs STACK_JSON
import { execFileSync } from "node:child_process";
import { createHmac, randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";
import WebSocket from "ws";

const ACCOUNTS = 30;
const BURSTS = 3;
const SOCKETS_PER_ACCOUNT = 10;
const ADDRESSES = ["127.0.0.21", "127.0.0.22", "127.0.0.23"];

const stack = JSON.parse(readFileSync(process.argv[2], "utf8"));
const encode = (value) => Buffer.from(JSON.stringify(value)).toString("base64url");
function token(sub) {
  const now = Math.floor(Date.now() / 1000);
  const input = `${encode({ alg: "HS256", typ: "JWT" })}.${encode({ sub, role: "authenticated", aud: "authenticated", iat: now, exp: now + 600 })}`;
  return `${input}.${createHmac("sha256", stack.jwtSecret).update(input).digest("base64url")}`;
}
const psql = (sql) => execFileSync("psql", ["-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", stack.dbUri], { input: sql });

const accounts = Array.from({ length: ACCOUNTS }, () => ({ id: randomUUID() }));
for (const account of accounts) account.token = token(account.id);
psql(
  `insert into auth.users (id, email) values ${accounts.map((a) => `('${a.id}', 'fanout-${a.id}@example.test')`).join(",")};`,
);

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
const wsUrl = `${stack.url.replace("http", "ws")}/realtime/v1/websocket?apikey=${stack.publishableKey}&vsn=2.0.0`;
const sockets = [];
try {
  const latencies = [];
  let misdelivered = 0;
  await Promise.all(
    accounts.flatMap((account, a) =>
      Array.from({ length: SOCKETS_PER_ACCOUNT }, (_, s) => {
        const ws = new WebSocket(wsUrl, { localAddress: ADDRESSES[(a * SOCKETS_PER_ACCOUNT + s) % ADDRESSES.length] });
        sockets.push(ws);
        return new Promise((resolve, reject) => {
          ws.on("error", reject);
          ws.on("message", (data) => {
            const [, , , event, payload] = JSON.parse(data.toString());
            if (event === "phx_reply" && payload.status === "ok") resolve();
            else if (event === "phx_reply") reject(new Error(JSON.stringify(payload)));
            else if (event === "postgres_changes") {
              if (payload.data.record.user_id === account.id)
                latencies.push(Date.now() - Date.parse(payload.data.commit_timestamp));
              else misdelivered += 1;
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
                  access_token: account.token,
                },
              ]),
            ),
          );
        });
      }),
    ),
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
    while (latencies.length < burst * subscribers && performance.now() < deadline)
      await new Promise((r) => setTimeout(r, 5));
    if (latencies.length < burst * subscribers)
      throw new Error(`only ${latencies.length} of ${burst * subscribers} deliveries arrived`);
  }
  await new Promise((r) => setTimeout(r, 200));
  if (misdelivered) throw new Error(`${misdelivered} changes reached another account's socket`);
  latencies.sort((x, y) => x - y);
  console.log("== cloud realtime fan-out (services/cloud)");
  console.log(
    `   ${subscribers} subscribers, ${BURSTS} bursts of ${ACCOUNTS} changes: delivery p50 ${percentile(latencies, 50).toFixed(1)} ms, ` +
      `p99 ${percentile(latencies, 99).toFixed(1)} ms from commit (aim p99 < 100 ms); ` +
      `each burst's writes took ${burstMs.map((ms) => ms.toFixed(0)).join(", ")} ms`,
  );
} finally {
  for (const ws of sockets) ws.terminate();
  psql(`delete from auth.users where id in (${accounts.map((a) => `'${a.id}'`).join(",")});`);
}
