// Recording a revision after a one-card edit on a 5,000-card board: the delta between two
// compacted snapshots, against one serialisation plus SHA-256 of the board. Aim: at most 3x,
// the delta under 2 KB.
import { createHash } from "node:crypto";
import { compactBoardCardDefaults } from "../web/core/cards.js";
import { createRevisionDelta } from "../web/core/revision-delta.js";
import { largeBoard, medianTimes } from "./lib/large-workspace.mjs";

export async function run() {
  const board = largeBoard(5000);
  const before = compactBoardCardDefaults(board, false);
  board.lists[3].cards[200].title = "Texture flickers only with shaders on";
  board.lists[3].cards[200].priority = "p1";
  const after = compactBoardCardDefaults(board, false);
  let delta = null;
  const record = () => {
    delta = createRevisionDelta(before, after);
  };
  // The recording path also takes the compacted snapshot of the live board first.
  const snapshotAndRecord = () => createRevisionDelta(before, compactBoardCardDefaults(board, false));
  const floor = () => createHash("sha256").update(JSON.stringify(after)).digest("hex");
  for (let warm = 0; warm < 5; warm += 1) {
    record();
    snapshotAndRecord();
    floor();
  }
  const [deltaMs, fullMs, floorMs] = medianTimes([record, snapshotAndRecord, floor], 31);
  const deltaBytes = Buffer.byteLength(JSON.stringify(delta));
  return [
    `createRevisionDelta: ${deltaMs.toFixed(2)} ms; floor (stringify + SHA-256): ${floorMs.toFixed(2)} ms`,
    `ratio ${(deltaMs / floorMs).toFixed(2)}x (aim <= 3x); with taking the snapshot ${(fullMs / floorMs).toFixed(2)}x`,
    `delta ${deltaBytes} bytes (aim < 2048)`,
  ];
}
