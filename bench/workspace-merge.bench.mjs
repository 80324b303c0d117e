// Merging two devices' copies of a large workspace: each side edited a few cards of its own, so
// the merge walks every card of three copies and takes what changed. Floor: one JSON.parse of the
// stored workspace, the least a device pays to take up another device's copy at all. Sizes
// 5,000 / 20,000 / 50,000 cards.
import { compactStoredState } from "../web/core/stored-state.js";
import { mergeWorkspaces } from "../web/core/workspace-merge.js";
import { GROWTH_SIZES, largeWorkspace, medianTimes } from "./lib/large-workspace.mjs";

function editFew(workspace, side, count) {
  const lists = workspace.boards[0].lists;
  for (let index = 0; index < count; index += 1) {
    const list = lists[(index * 3 + (side === "L" ? 0 : 1)) % lists.length];
    const card = list.cards[(index * 37 + (side === "L" ? 5 : 11)) % list.cards.length];
    card.title = `${side} edit ${index}`;
  }
  const [moved] = lists[0].cards.splice(side === "L" ? 2 : 3, 1);
  lists[1].cards.splice(side === "L" ? 0 : 4, 0, moved);
}

function measure(count) {
  const text = JSON.stringify(compactStoredState(largeWorkspace(count), 11));
  const base = JSON.parse(text);
  const local = JSON.parse(text);
  const remote = JSON.parse(text);
  editFew(local, "L", 20);
  editFew(remote, "R", 20);
  let conflicts = -1;
  const merge = () => {
    conflicts = mergeWorkspaces(base, local, remote).conflicts.length;
  };
  const floor = () => JSON.parse(text);
  merge();
  floor();
  const [mergeMs, floorMs] = medianTimes([merge, floor], count > 20000 ? 5 : 11);
  return { count, mergeMs, floorMs, conflicts };
}

export async function run() {
  const rows = GROWTH_SIZES.map(measure);
  return rows.map(
    ({ count, mergeMs, floorMs, conflicts }) =>
      `${count.toLocaleString("en")} cards: merge ${mergeMs.toFixed(0)} ms, floor (parse the stored copy) ` +
      `${floorMs.toFixed(0)} ms, ratio ${(mergeMs / floorMs).toFixed(2)}x, ${conflicts} conflicts`,
  );
}
