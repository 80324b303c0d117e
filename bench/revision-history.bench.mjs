// Revision history on a 5,000-card board.
//
// Recording: after a one-card edit, the page takes the board snapshot and records it (strong
// fingerprint, change texts, the delta from the state below, trimming), grouped into the
// newest entry as most saves are, or as a new entry. Floor: one JSON.stringify plus SHA-256 of
// the board. Aim: at most 3x, the stored delta under 2 KB.
//
// Restoring: the oldest entry of a full 25-entry history is rebuilt, gets its inline images
// and is normalised, as a restore does. Floor: building the board from its checkpoint once
// (a copy of the snapshot, normalised). Aim: at most 2x. A 5,000-card snapshot takes 1.4
// million of the 1.5 million characters a history may hold, so the page itself keeps fewer
// entries of such a board; the history here is built without the text budget to measure the
// longest chain a restore can meet.
import { cloneJson } from "../web/core/json.js";
import {
  collectInlineImages,
  rebuildRevision,
  recordRevisionEntry,
  restoreLegacyEmbeddedAttachments,
  revisionSnapshot,
  strongRevisionFingerprint,
} from "../web/core/revision-history.js";
import { ensureBoardTriage } from "../web/model/normalize.js";
import { recordBoardRevision } from "../web/storage/revision-history.js";
import { largeBoard, medianTimes } from "./lib/large-workspace.mjs";

const ROUNDS = 21;

async function medianAsync(tasks, rounds) {
  const samples = tasks.map(() => []);
  for (let round = 0; round < rounds; round += 1) {
    for (const [index, task] of tasks.entries()) {
      const start = performance.now();
      await task(round);
      samples[index].push(performance.now() - start);
    }
  }
  return samples.map((times) => times.sort((a, b) => a - b)[Math.floor(times.length / 2)]);
}

async function recordingFigures() {
  const board = largeBoard(5000);
  const card = board.lists[3].cards[200];
  let edit = 0;
  const editOneCard = () => {
    edit += 1;
    card.title = `Texture flickers only with shaders on (${edit})`;
  };
  // A checkpoint and a delta first, as after the first two editing sessions.
  await recordBoardRevision(board, {}, revisionSnapshot(board));
  editOneCard();
  await recordBoardRevision(board, { forceRevision: true }, revisionSnapshot(board));

  const grouped = async () => {
    editOneCard();
    await recordBoardRevision(board, {}, revisionSnapshot(board));
  };
  const newEntry = async () => {
    editOneCard();
    await recordBoardRevision(board, { forceRevision: true }, revisionSnapshot(board));
  };
  const floor = () => strongRevisionFingerprint(JSON.stringify(board));
  // The board as the history keeps it (cards compacted) is smaller than the board in memory.
  const snapshotFloor = () => strongRevisionFingerprint(JSON.stringify(revisionSnapshot(board)));
  for (let warm = 0; warm < 3; warm += 1) {
    await grouped();
    await floor();
  }
  const [groupedMs, newMs, floorMs, snapshotMs] = await medianAsync([grouped, newEntry, floor, snapshotFloor], ROUNDS);
  editOneCard();
  await recordBoardRevision(board, { forceRevision: true }, revisionSnapshot(board));
  const newest = board.revisions[0];
  const deltaBytes = Buffer.byteLength(JSON.stringify(newest.delta));
  return [
    `record, grouped into the newest entry: ${groupedMs.toFixed(2)} ms; as a new entry: ${newMs.toFixed(2)} ms`,
    `floor (stringify + SHA-256 of the board): ${floorMs.toFixed(2)} ms`,
    `ratio ${(groupedMs / floorMs).toFixed(2)}x grouped, ${(newMs / floorMs).toFixed(2)}x new (aim <= 3x)`,
    `against copying, serialising and hashing the compacted snapshot (${snapshotMs.toFixed(2)} ms): ` +
      `${(groupedMs / snapshotMs).toFixed(2)}x grouped, ${(newMs / snapshotMs).toFixed(2)}x new`,
    `stored delta ${deltaBytes} bytes (aim < 2048), ${newest.kind} entry, ${board.revisions.length} entries`,
  ];
}

async function restoreFigures() {
  const board = largeBoard(5000);
  const revisions = [];
  let id = 0;
  for (let entry = 0; entry < 27; entry += 1) {
    board.lists[entry % 8].cards[entry].title = `Edited in session ${entry}`;
    const snapshot = revisionSnapshot(board);
    recordRevisionEntry(revisions, {
      snapshot,
      fingerprint: await strongRevisionFingerprint(snapshot),
      now: Date.UTC(2026, 0, 1, entry * 2),
      forceRevision: true,
      makeId: () => `revision_${(id += 1)}`,
      measure: () => 0,
    });
  }
  const oldest = revisions.at(-1);
  // The entry with the most deltas between it and its checkpoint.
  const deltasBelow = (index) => {
    let depth = 0;
    while (revisions[index + depth].kind !== "checkpoint") depth += 1;
    return depth;
  };
  const deepest = revisions.reduce((best, _, index) => (deltasBelow(index) > deltasBelow(best) ? index : best), 0);
  const longest = revisions[deepest];
  const images = collectInlineImages(board);
  const restore = (entry) => () => {
    const { state } = rebuildRevision(revisions, entry.id);
    restoreLegacyEmbeddedAttachments(state, images);
    ensureBoardTriage(state);
  };
  const floor = () => ensureBoardTriage(cloneJson(oldest.snapshot));
  for (let warm = 0; warm < 3; warm += 1) {
    restore(oldest)();
    floor();
  }
  const [oldestMs, longestMs, floorMs] = medianTimes([restore(oldest), restore(longest), floor], ROUNDS);
  return [
    `history of ${revisions.length} entries (${revisions.filter((entry) => entry.kind === "checkpoint").length} checkpoints)`,
    `restore the oldest entry (${oldest.kind}): ${oldestMs.toFixed(2)} ms; floor (board from its checkpoint): ${floorMs.toFixed(2)} ms`,
    `ratio ${(oldestMs / floorMs).toFixed(2)}x (aim <= 2x); an entry ${deltasBelow(deepest)} deltas above its checkpoint: ${(longestMs / floorMs).toFixed(2)}x`,
  ];
}

export async function run() {
  return [...(await recordingFigures()), ...(await restoreFigures())];
}
