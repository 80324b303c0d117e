// Moving a board of 200,000 cards from a worker to the page in pieces. One message holding the
// whole board is one structured clone of it on arrival, a task of seconds; as a skeleton (the
// board with empty card lists) and slices of cards, each piece is a short task of its own and
// the page keeps answering between them. The receiving side puts the cards back in order.
import { CONTAINER_COLLECTIONS } from "../core/containers.js";
import { isRecord } from "../core/json.js";

export const CARDS_PER_SLICE = 2000;

// The board with every container's cards left out (each container keeps its place).
function skeletonOf(board) {
  const skeleton = { ...board };
  for (const { field } of CONTAINER_COLLECTIONS) {
    if (!Array.isArray(board[field])) continue;
    skeleton[field] = board[field].map((container) =>
      isRecord(container) && Array.isArray(container.cards) ? { ...container, cards: [] } : container,
    );
  }
  return skeleton;
}

// Calls post(piece) for the skeleton and then for every slice of cards; `key` names the board
// among several sent side by side.
export function sendBoard(board, key, post, perSlice = CARDS_PER_SLICE) {
  post({ key, skeleton: skeletonOf(board) });
  for (const { field } of CONTAINER_COLLECTIONS) {
    if (!Array.isArray(board[field])) continue;
    board[field].forEach((container, index) => {
      if (!isRecord(container) || !Array.isArray(container.cards)) return;
      for (let start = 0; start < container.cards.length; start += perSlice) {
        post({ key, field, index, cards: container.cards.slice(start, start + perSlice) });
      }
    });
  }
}

// Gathers the pieces of boards sent with sendBoard; `board(key)` is the board once all arrived.
export function boardReceiver() {
  const boards = new Map();
  return {
    receive(piece) {
      if (piece.skeleton) {
        boards.set(piece.key, piece.skeleton);
        return;
      }
      const cards = boards.get(piece.key)[piece.field][piece.index].cards;
      for (const card of piece.cards) cards.push(card);
    },
    board: (key) => boards.get(key),
  };
}
