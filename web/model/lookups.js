// How every part of the page finds boards, containers and cards. Lookups that hand out a
// board normalise it first, so callers can rely on every collection and canonical stage.
import { CLOSED_CONTAINER_IDS } from "../core/constants.js";
import { CONTAINER_COLLECTIONS } from "../core/containers.js";
import { ensureBoardTriage } from "./normalize.js";
import { state } from "./state.js";

// Normalising a board walks all of its cards, and the active board is looked up several times
// per render. A board object is normalised once and again only after the workspace changed:
// every change goes through saveState, which calls workspaceChanged() before anything else.
let normalisedBoards = new WeakSet();
let changeCount = 0;

export function workspaceChanged() {
  normalisedBoards = new WeakSet();
  changeCount += 1;
}

// Grows with every change of the workspace; views use it to know when what they derived from
// the cards (tile heights, say) must be derived again.
export function workspaceChangeCount() {
  return changeCount;
}

function normalised(board) {
  if (!normalisedBoards.has(board)) {
    ensureBoardTriage(board);
    normalisedBoards.add(board);
  }
  return board;
}

// A board normalised elsewhere (by the storage worker, which prepared it) need not be walked
// again until the next change.
export function markNormalised(board) {
  normalisedBoards.add(board);
}

export function activeBoard() {
  const board = state.boards.find((candidate) => candidate && candidate.id === state.activeBoardId) || null;
  return board ? normalised(board) : null;
}

export function boardById(boardId) {
  return state.boards.find((board) => board && board.id === boardId) || null;
}

export function boardContainerCollection(board, type) {
  if (type === "list") return board.lists;
  if (type === "suggestion") return board.suggestions;
  return board.triage;
}

export function boardAllContainers(board) {
  const result = [];
  if (!board) return result;
  for (const { field, type } of CONTAINER_COLLECTIONS) {
    for (const container of Array.isArray(board[field]) ? board[field] : []) {
      if (container) result.push({ container, type });
    }
  }
  return result;
}

export function findBoardContainer(board, containerId) {
  return boardAllContainers(board).find((entry) => entry.container.id === containerId) || null;
}

export function isCompletedList(container) {
  return (
    Boolean(container) &&
    String(container.name ?? "")
      .trim()
      .toLowerCase() === "completed"
  );
}

export function isChangelogCompletionTarget(container) {
  return isCompletedList(container) || container?.id === "resolved" || container?.id === "implemented";
}

export function isOpenWorkEntry(entry) {
  const container = entry?.list;
  return !CLOSED_CONTAINER_IDS.includes(container?.id) && !isCompletedList(container);
}

function containerCards(container) {
  return Array.isArray(container?.cards) ? container.cards.filter(Boolean) : [];
}

export function allCards(board = activeBoard()) {
  const entries = [];
  if (!board) return entries;
  for (const list of board.lists || []) {
    for (const card of containerCards(list)) entries.push({ card, list });
  }
  for (const stage of [...(board.triage || []), ...(board.suggestions || [])]) {
    if (!stage?.showOnMainBoard) continue;
    for (const card of containerCards(stage)) entries.push({ card, list: stage, promoted: true });
  }
  return entries;
}

function collectionEntries(containers) {
  const entries = [];
  for (const list of containers || []) {
    for (const card of containerCards(list)) entries.push({ card, list });
  }
  return entries;
}

export function allTriageCards(board = activeBoard()) {
  return board ? collectionEntries(board.triage) : [];
}

export function allSuggestionCards(board = activeBoard()) {
  return board ? collectionEntries(board.suggestions) : [];
}

export function allBoardEntries(board = activeBoard()) {
  if (!board) return [];
  const tag = (entries, type) => entries.map((entry) => ({ ...entry, type }));
  return [
    ...tag(collectionEntries(board.lists), "board"),
    ...tag(collectionEntries(board.triage), "triage"),
    ...tag(collectionEntries(board.suggestions), "suggestions"),
  ];
}

export function boardReleaseCards(board) {
  // A Map keeps the position of the first occurrence while set() takes the last card object.
  const byId = new Map();
  for (const { container } of boardAllContainers(board)) {
    for (const card of containerCards(container)) byId.set(card.id, card);
  }
  return [...byId.values()];
}

function findInContainers(containers, cardId) {
  for (const list of containers || []) {
    if (!Array.isArray(list?.cards)) continue;
    const index = list.cards.findIndex((card) => card && card.id === cardId);
    if (index >= 0) return { list, card: list.cards[index], index };
  }
  return null;
}

export function findCard(cardId) {
  for (const board of state.boards) {
    if (!board) continue;
    const inList = findInContainers(board.lists, cardId);
    if (inList) return { board, ...inList };
    normalised(board);
    const inTriage = findInContainers(board.triage, cardId);
    if (inTriage) return { board, ...inTriage, triage: true };
    const inSuggestions = findInContainers(board.suggestions, cardId);
    if (inSuggestions) return { board, ...inSuggestions, suggestion: true };
  }
  return null;
}
