// Board lifecycle on the workspace records: create from a starter, duplicate, remove.
// Saving, redrawing, the view state and telling the user are the callers' business.
import { BOARD_STARTERS, DEFAULT_THEME } from "../core/constants.js";
import { id } from "../core/ids.js";
import { duplicatedCardData } from "./cards.js";
import { countText } from "./format.js";
import { ensureBoardTriage } from "./normalize.js";
import { state } from "./state.js";

export function boardStarter(key) {
  return BOARD_STARTERS.find((starter) => starter.key === key) || null;
}

export function starterHint(key) {
  const count = boardStarter(key)?.lists.length || 0;
  return count
    ? `${countText(count, "empty list")} will be created. No fixed cards are added.`
    : "No lists or cards are added.";
}

export function createBoardFromStarterData(name, starterKey) {
  const starter = boardStarter(starterKey);
  const board = {
    id: id("board"),
    name: String(name).trim().slice(0, 100),
    theme: DEFAULT_THEME,
    lists: (starter?.lists || []).map((listName) => ({ id: id("list"), name: listName, cards: [] })),
    triage: [],
    suggestions: [],
    createdAt: new Date().toISOString(),
  };
  ensureBoardTriage(board);
  state.boards.push(board);
  state.activeBoardId = board.id;
  return board;
}

export function duplicateBoardData(source) {
  const copy = structuredClone(source);
  copy.id = id("board");
  copy.name = `${source.name} copy`;
  copy.createdAt = new Date().toISOString();
  copy.revisions = [];
  copy.lists = (Array.isArray(copy.lists) ? copy.lists : []).map((list) => ({
    ...list,
    id: id("list"),
    cards: (Array.isArray(list.cards) ? list.cards : [])
      .filter(Boolean)
      .map((card) => duplicatedCardData(card, "card")),
  }));
  ensureBoardTriage(copy);
  for (const [field, prefix] of [
    ["triage", "triage"],
    ["suggestions", "suggestion"],
  ]) {
    for (const stage of copy[field]) stage.cards = stage.cards.map((card) => duplicatedCardData(card, prefix));
  }
  state.boards.push(copy);
  state.activeBoardId = copy.id;
  return copy;
}

export function removeBoardData(boardId) {
  const index = state.boards.findIndex((board) => board && board.id === boardId);
  if (index < 0) return false;
  state.boards.splice(index, 1);
  if (state.activeBoardId === boardId) state.activeBoardId = state.boards[0]?.id ?? null;
  return true;
}

export function activateBoard(boardId) {
  state.activeBoardId = boardId;
}
