// Saving a generated workspace: the stored form the local store writes (every board copied
// without its revisions, cards compacted) plus serialisation, against a plain serialisation of
// the same hydrated workspace, with the growth row 5,000 / 20,000 / 50,000 cards.
// Aim: at most 1.2x at 50,000.
import { compactStoredState } from "../web/core/stored-state.js";
import { GROWTH_SIZES, largeWorkspace, medianTimes } from "./lib/large-workspace.mjs";

function measure(count) {
  const workspace = largeWorkspace(count);
  let stored = "";
  const save = () => {
    stored = JSON.stringify(compactStoredState(workspace, 11));
  };
  const floor = () => JSON.stringify(workspace);
  for (let warm = 0; warm < 3; warm += 1) {
    save();
    floor();
  }
  const [saveMs, floorMs] = medianTimes([save, floor], count > 20000 ? 11 : 21);
  return { count, saveMs, floorMs, storedBytes: Buffer.byteLength(stored), hydratedBytes: Buffer.byteLength(floor()) };
}

export async function run() {
  const rows = GROWTH_SIZES.map(measure);
  return [
    ...rows.map(
      ({ count, saveMs, floorMs, storedBytes, hydratedBytes }) =>
        `${count.toLocaleString("en")} cards: save (compact + stringify) ${saveMs.toFixed(1)} ms, ` +
        `floor (stringify hydrated) ${floorMs.toFixed(1)} ms, ratio ${(saveMs / floorMs).toFixed(2)}x; ` +
        `stored ${storedBytes} bytes against ${hydratedBytes} hydrated`,
    ),
    `growth row 5k / 20k / 50k: ${rows.map((row) => `${(row.saveMs / row.floorMs).toFixed(2)}x`).join(" / ")} (aim <= 1.2x)`,
  ];
}
