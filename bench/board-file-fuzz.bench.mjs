// The board-file fuzz test of web/model, run for longer than `make test` gives it
// (TAMBRY_FUZZ_SECONDS, 60 by default here) and with a new seed each time unless
// TAMBRY_FUZZ_SEED names one; the seed is printed so that a failure can be replayed.
import { execFile } from "node:child_process";
import { join } from "node:path";
import { promisify } from "node:util";

const root = join(import.meta.dirname, "..");

export async function run() {
  const seconds = process.env.TAMBRY_FUZZ_SECONDS || "60";
  const seed = process.env.TAMBRY_FUZZ_SEED || String(Date.now() % 2 ** 31);
  const { stdout } = await promisify(execFile)(
    process.execPath,
    ["--test", "--test-reporter=tap", "--test-name-pattern=^mutated board files", "web/model/board-files.test.js"],
    { cwd: root, env: { ...process.env, TAMBRY_FUZZ_SECONDS: seconds, TAMBRY_FUZZ_SEED: seed } },
  ).catch((error) => {
    throw new Error(`board-file fuzz failed with seed ${seed}:\n${error.stdout}`);
  });
  const summary = stdout.split("\n").find((line) => line.includes("# fuzz: "));
  if (!summary) throw new Error(`the fuzz test did not run:\n${stdout}`);
  return [summary.replace(/^\s*# /, "")];
}
