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

// What a summary needs of one card, read once per card object and read again only when the
// card no longer reads the same. `read(card)` makes a reading; `readAlike(cards, readings)` is
// true when every card (null for a gap) still reads as its reading says (cards are edited in
// place, so identity alone proves nothing). Each summary writes that check out for its own
// fields: it runs over every card of a board whenever the board is summarised.
export function cardReadings(read, readAlike) {
  const kept = new WeakMap();
  // One card checked with the same check, without two new arrays per card.
  const oneCard = [null];
  const oneReading = [null];
  return {
    readAlike,
    of(card) {
      const known = kept.get(card);
      oneCard[0] = card;
      oneReading[0] = known;
      const alike = Boolean(known) && readAlike(oneCard, oneReading);
      oneCard[0] = oneReading[0] = null;
      if (alike) return known;
      const fresh = read(card);
      kept.set(card, fresh);
      return fresh;
    },
  };
}

function sameCardObjects(cards, keptCards) {
  if (cards.length !== keptCards.length) return false;
  for (let index = 0; index < cards.length; index += 1) if (cards[index] !== keptCards[index]) return false;
  return true;
}

const NO_CARDS = Object.freeze([]);

// A summary of one container's cards, kept while the container holds the same card objects in
// the same order, each card reads as it did (`readings`), the container keeps its id and name
// and `fits(key, summary)` accepts the key it was made under (by default: the same key). An
// edit of one card so summarises that card's container again and reuses every other one's.
// summarise(readings, cards, container) gets one reading per card (null for a gap).
export function containerSummary(memo, container, { key, fits = (kept) => kept === key, readings, summarise }) {
  const cards = Array.isArray(container.cards) ? container.cards : NO_CARDS;
  const kept = memo.get(container);
  if (
    kept &&
    fits(kept.key, kept.value) &&
    kept.id === container.id &&
    kept.name === container.name &&
    sameCardObjects(cards, kept.cards) &&
    readings.readAlike(cards, kept.read)
  ) {
    return kept.value;
  }
  const read = cards.map((card) => (card ? readings.of(card) : null));
  const value = summarise(read, cards, container);
  memo.set(container, { key, id: container.id, name: container.name, cards: cards.slice(), read, value });
  return value;
}
