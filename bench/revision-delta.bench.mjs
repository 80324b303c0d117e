// Recording a revision after a one-card edit on a generated board: the delta between two
// compacted snapshots, against one serialisation plus SHA-256 of the board, with the growth
// row 5,000 / 20,000 / 50,000 cards. Aim: at most 1.5x at 50,000, the delta under 2 KB.
import { createHash } from "node:crypto";
import { compactBoardCardDefaults } from "../web/core/cards.js";
import { createRevisionDelta } from "../web/core/revision-delta.js";
import { GROWTH_SIZES, largeBoard, medianTimes } from "./lib/large-workspace.mjs";

function measure(count) {
  const board = largeBoard(count);
  const before = compactBoardCardDefaults(board, false);
  const edited = board.lists[3].cards[200];
  edited.title = "Texture flickers only with shaders on";
  edited.priority = "p1";
  const after = compactBoardCardDefaults(board, false);
  let delta = null;
  const record = () => {
    delta = createRevisionDelta(before, after);
  };
  // The recording path also takes the compacted snapshot of the live board first.
  const snapshotAndRecord = () => createRevisionDelta(before, compactBoardCardDefaults(board, false));
  const floor = () => createHash("sha256").update(JSON.stringify(after)).digest("hex");
  for (let warm = 0; warm < 3; warm += 1) {
    record();
    snapshotAndRecord();
    floor();
  }
  const [deltaMs, fullMs, floorMs] = medianTimes([record, snapshotAndRecord, floor], count > 20000 ? 11 : 21);
  return { count, deltaMs, fullMs, floorMs, deltaBytes: Buffer.byteLength(JSON.stringify(delta)) };
}

export async function run() {
  const rows = GROWTH_SIZES.map(measure);
  return [
    ...rows.map(
      ({ count, deltaMs, fullMs, floorMs, deltaBytes }) =>
        `${count.toLocaleString("en")} cards: createRevisionDelta ${deltaMs.toFixed(1)} ms, floor (stringify + SHA-256) ` +
        `${floorMs.toFixed(1)} ms, ratio ${(deltaMs / floorMs).toFixed(2)}x, with taking the snapshot ` +
        `${(fullMs / floorMs).toFixed(2)}x; delta ${deltaBytes} bytes (aim < 2048)`,
    ),
    `growth row 5k / 20k / 50k: ${rows.map((row) => `${(row.deltaMs / row.floorMs).toFixed(2)}x`).join(" / ")} ` +
      `(aim <= 1.5x)`,
  ];
}
