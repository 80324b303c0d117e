// `make bench` (intake part): a forum import of 5,000 simulated posts through the page's loop
// (batches of 50, alternating between the two intake instances), against the floor of the same
// number of inserts into `board_states` rows sent directly to the database, one statement each.
// Aim: at most 2x. Also prints the intake instances' peak memory (VmHWM) after importing 1,000
// and after 5,000 posts, which should stay flat: a batch holds one workspace and 50 posts.
//
//   DEV_STACK_DIR=... node bench/intake/forum-import.mjs
import { execFileSync } from "node:child_process";
import { randomUUID } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { claimServer, discordServer, importAll, ownerOf, sim } from "../../tests/intake/discord-support.mjs";
import { stack, stackDir } from "../../tests/intake/stack.mjs";

const POSTS = 5000;

function peakMemoryKb() {
  return ["intake", "intake2"].map((name) => {
    const pid = readFileSync(join(stackDir, `${name}.pid`), "utf8").trim();
    const status = readFileSync(`/proc/${pid}/status`, "utf8");
    return Number(/VmHWM:\s+(\d+)/.exec(status)[1]);
  });
}

// The posts are archived, as most of an established forum's are: Discord lists those in pages.
async function importedForum(count) {
  const server = await discordServer("Bench");
  await sim("POST", `/channels/${server.forum.id}/posts`, {
    count,
    title_prefix: "Crash report",
    content: "The game crashes when I open the inventory after loading a save. Steps: load, open, crash.",
    author: { id: "4242", username: "reporter" },
    archived: true,
  });
  const owner = await ownerOf(server);
  await claimServer(owner, server);
  const started = performance.now();
  const rounds = await importAll(owner);
  const ms = performance.now() - started;
  const imported = rounds.reduce((total, round) => total + round.imported, 0);
  if (imported !== count) throw new Error(`imported ${imported} of ${count} posts`);
  return ms;
}

function directInsertsMs(count) {
  const users = Array.from({ length: count }, () => randomUUID());
  const card = JSON.stringify({ id: "card_1", title: "Crash report", description: "The game crashes." });
  const setup = join(stackDir, "bench-users.sql");
  writeFileSync(
    setup,
    `insert into auth.users (id, email) select u::uuid, u || '@bench.test' from unnest(array[${users.map((u) => `'${u}'`).join(",")}]) u;\n`,
  );
  execFileSync("psql", ["-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", stack.dbUri, "-f", setup]);
  const inserts = join(stackDir, "bench-inserts.sql");
  writeFileSync(
    inserts,
    users
      .map((u) => `insert into public.board_states (user_id, data) values ('${u}', '{"boards":[${card}]}');`)
      .join("\n"),
  );
  const started = performance.now();
  execFileSync("psql", ["-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", stack.dbUri, "-f", inserts]);
  return performance.now() - started;
}

const floor = directInsertsMs(POSTS);
await importedForum(1000);
const afterThousand = peakMemoryKb();
const importMs = await importedForum(POSTS);
const afterAll = peakMemoryKb();

const ratio = importMs / floor;
console.log(
  `intake forum import of ${POSTS} posts: ${importMs.toFixed(0)} ms vs ${POSTS} direct board_states inserts ` +
    `${floor.toFixed(0)} ms = ${ratio.toFixed(2)}x (aim <= 2x)`,
);
console.log(
  `intake peak memory (VmHWM, two instances): after 1,000 posts ${afterThousand.map((kb) => `${(kb / 1024).toFixed(1)} MB`).join(" / ")}, ` +
    `after ${POSTS} more ${afterAll.map((kb) => `${(kb / 1024).toFixed(1)} MB`).join(" / ")}`,
);
