// What views derive from every card of a board (the filtered entries, their grouping per
// column, tile offsets) is kept until the workspace changes or the inputs differ, so a redraw
// that changed nothing — a view switch, a scroll restore, a popover closing — costs what the
// mounted tiles cost, not what the board holds. Every change of the workspace goes through
// workspaceChanged(), which moves the change count these entries are checked against.
import { workspaceChangeCount } from "./lookups.js";

// One remembered result per slot: `compute()` runs again when the change count or any of the
// `inputs` (compared with ===) differ from the last call.
export function rememberedResult(slot, inputs, compute) {
  const change = workspaceChangeCount();
  if (
    slot.change === change &&
    slot.inputs?.length === inputs.length &&
    slot.inputs.every((input, index) => input === inputs[index])
  ) {
    return slot.value;
  }
  slot.value = compute();
  slot.change = change;
  slot.inputs = inputs;
  return slot.value;
}

// Entries { card, list } grouped by their container, in entry order; remembered per entries
// list, so the same filtered entries give the same card arrays on every redraw.
const groupings = new WeakMap();

export function cardsByContainer(entries) {
  let grouped = groupings.get(entries);
  if (!grouped) {
    grouped = new Map();
    for (const { card, list } of entries) {
      const cards = grouped.get(list);
      if (cards) cards.push(card);
      else grouped.set(list, [card]);
    }
    groupings.set(entries, grouped);
  }
  return grouped;
}
