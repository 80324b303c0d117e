// Moving a card on a 5,000-card board in real Chromium, against redrawing the same board once
// with no change. Each sample runs from the event (a drop, or a view-tab click for the floor)
// until the frame after it has been drawn; the figure is the ratio of the medians. The drops are
// the page's own drag and drop events, dispatched in the page so no driver round trip is timed.
import { launchApp } from "../tests/e2e/support/browser.mjs";
import { makeCard, seedWorkspace, workspaceOf } from "../tests/e2e/board-fixtures.mjs";

const SAMPLES = 21;
const LISTS = 5;
const PER_LIST = 1000;

function fiveThousandCards() {
  const lists = Array.from({ length: LISTS }, (_, listIndex) => ({
    id: `list_bench_${listIndex}`,
    name: `List ${listIndex + 1}`,
    cards: Array.from({ length: PER_LIST }, (_, index) => {
      const number = listIndex * PER_LIST + index;
      return makeCard(number, { id: `card_bench_${number}`, title: `Card ${number}` });
    }),
  }));
  return workspaceOf([
    {
      id: "board_bench",
      name: "Bench",
      lists,
      triage: [],
      suggestions: [],
      releases: [{ id: "release_bench", version: "1.0.0", status: "draft", createdAt: "2026-01-01T00:00:00.000Z" }],
      activeReleaseId: "release_bench",
    },
  ]);
}

// Alternates a redraw and a move per round, so noise falls on both sides alike. A move drags
// the first mounted tile of the first list below the second one, so every round moves a card.
// Only the time to the frame that shows the move is the move's: the user sees the card land
// then, and the save after it is measured by the save and revision benches.
function measure(samples) {
  const afterNextFrame = () =>
    new Promise((resolve) =>
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve(performance.now());
        channel.port2.postMessage(null);
      }),
    );
  const redraw = async () => {
    const start = performance.now();
    document.querySelector('.view-tab[data-view="board"]').click();
    return (await afterNextFrame()) - start;
  };
  const move = async () => {
    const column = document.querySelector(".list-column[data-list-id]");
    const tiles = column.querySelectorAll(".task-card");
    const dataTransfer = new DataTransfer();
    tiles[0].dispatchEvent(new DragEvent("dragstart", { bubbles: true, dataTransfer }));
    const below = tiles[1].getBoundingClientRect();
    const start = performance.now();
    column.dispatchEvent(
      new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer, clientY: below.bottom + 2 }),
    );
    tiles[0].dispatchEvent(new DragEvent("dragend", { bubbles: true, dataTransfer }));
    return (await afterNextFrame()) - start;
  };
  // The save a move starts (the stored copy, the revision) may run in tasks after its frame;
  // each sample starts once the page is idle again, so neither side is charged for it.
  const idle = () => new Promise((resolve) => requestIdleCallback(resolve, { timeout: 3000 }));
  return (async () => {
    const times = { redraw: [], move: [] };
    for (let round = 0; round < samples + 2; round += 1) {
      await idle();
      const redrawn = await redraw();
      await idle();
      const moved = await move();
      if (round < 2) continue;
      times.redraw.push(redrawn);
      times.move.push(moved);
    }
    const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
    return { redraw: median(times.redraw), move: median(times.move) };
  })();
}

export async function run() {
  const app = await launchApp();
  try {
    await seedWorkspace(app, fiveThousandCards());
    const { redraw, move } = await app.page.evaluate(measure, SAMPLES);
    return [
      `redraw a 5,000-card board with no change (floor): ${redraw.toFixed(2)} ms median of ${SAMPLES}, to the next frame`,
      `move a card on that board by drag and drop: ${move.toFixed(2)} ms median of ${SAMPLES}, drop to the next frame`,
      `ratio move / redraw: ${(move / redraw).toFixed(2)}x (aim <= 1.5x)`,
    ];
  } finally {
    await app.close();
  }
}
