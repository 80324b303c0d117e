// Saving a 5,000-card workspace: the stored form the local store writes (every board copied
// without its revisions, cards compacted) plus serialisation, against a plain serialisation of
// the same hydrated workspace. Aim: at most 2x.
import { compactStoredState } from "../web/core/stored-state.js";
import { largeBoard, medianTimes } from "./lib/large-workspace.mjs";

export async function run() {
  const workspace = { schemaVersion: 11, boards: [largeBoard(5000)], activeBoardId: null };
  workspace.activeBoardId = workspace.boards[0].id;
  let stored = "";
  const save = () => {
    stored = JSON.stringify(compactStoredState(workspace, 11));
  };
  const floor = () => JSON.stringify(workspace);
  for (let warm = 0; warm < 5; warm += 1) {
    save();
    floor();
  }
  const [saveMs, floorMs] = medianTimes([save, floor], 31);
  const hydratedBytes = Buffer.byteLength(floor());
  return [
    `save (compact + stringify): ${saveMs.toFixed(2)} ms; floor (stringify hydrated): ${floorMs.toFixed(2)} ms`,
    `ratio ${(saveMs / floorMs).toFixed(2)}x (aim <= 2x)`,
    `stored ${Buffer.byteLength(stored)} bytes against ${hydratedBytes} bytes hydrated`,
  ];
}
