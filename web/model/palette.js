// The command palette's results as plain records: destinations, commands, saved views of every
// board and cards of every board, each group bounded.
import { allBoardEntries } from "./lookups.js";

const SAVED_VIEW_LIMIT = 12;
const CARD_LIMIT = 60;

// actions: [{ title, detail, … }] offered as destinations; commands: [{ title, detail, … }] the
// things the palette can do (new card, export, a theme…); cards are searched only for a query.
export function paletteResults(query, boards, actions, commands = []) {
  const needle = String(query ?? "")
    .trim()
    .toLowerCase();
  const matches = (text) => !needle || text.toLowerCase().includes(needle);
  const offered = (entry) => matches(`${entry.title} ${entry.detail}`);
  const shownActions = actions.filter(offered);
  const shownCommands = commands.filter(offered);
  const views = [];
  for (const board of boards) {
    for (const view of Array.isArray(board?.savedViews) ? board.savedViews : []) {
      if (views.length < SAVED_VIEW_LIMIT && matches(`${view.name} ${board.name}`)) views.push({ board, view });
    }
  }
  const cards = [];
  if (needle) {
    search: for (const board of boards) {
      if (!board) continue;
      for (const entry of allBoardEntries(board)) {
        const { card, list } = entry;
        const text = [card.title, card.description, card.reporter, list.name, board.name].join(" ");
        if (!text.toLowerCase().includes(needle)) continue;
        cards.push({ board, ...entry });
        if (cards.length === CARD_LIMIT) break search;
      }
    }
  }
  return { actions: shownActions, commands: shownCommands, views, cards };
}
