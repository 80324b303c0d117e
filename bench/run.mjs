// `make bench` (JavaScript part): runs every bench/**/*.bench.mjs in turn. Each file exports
// `run()`, which measures its figure against a floor taken in the same run and returns the
// lines to print, so the ratios hold on a noisy machine.
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const benchDir = import.meta.dirname;
const files = readdirSync(benchDir, { recursive: true })
  .filter((name) => name.endsWith(".bench.mjs"))
  .sort();
let failed = false;
for (const name of files) {
  try {
    const module = await import(pathToFileURL(join(benchDir, name)).href);
    const lines = await module.run();
    console.log(`== ${name}`);
    for (const line of lines) console.log(`   ${line}`);
  } catch (error) {
    failed = true;
    console.error(`== ${name} failed: ${error.stack || error}`);
  }
}
if (failed) process.exitCode = 1;
