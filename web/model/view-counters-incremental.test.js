// My Work and the triage insights keep what each container contributed and count again only
// the containers an edit touched. Random edit sequences on one board, compared after every edit
// with the same summaries of a deep copy of the board, which nothing was kept for.
import { test } from "node:test";
import assert from "node:assert/strict";
import { cloneJson } from "../core/json.js";
import { largeBoard } from "../../bench/lib/large-workspace.mjs";
import { seededRandom } from "../../bench/lib/seeded-random.mjs";
import { logCardActivity } from "./cards.js";
import { toDateKey } from "./format.js";
import { boardAllContainers } from "./lookups.js";
import { moveCardData } from "./moves.js";
import { myWorkSummary } from "./my-work.js";
import { ensureBoardTriage } from "./normalize.js";
import { triageInsights } from "./triage-insights.js";

const EDITS = 400;
const START = Date.UTC(2026, 0, 4);
const HOUR = 60 * 60 * 1000;

const pick = (random, values) => values[Math.floor(random() * values.length)];

function everyCard(board) {
  return boardAllContainers(board).flatMap(({ container }) => container.cards.map((card) => ({ card, container })));
}

// Edits as the interface makes them: in place on the card and container objects, except undo,
// which puts a copy of an earlier board in place.
const EDIT_KINDS = {
  move(board, random) {
    const { card } = pick(random, everyCard(board));
    const target = pick(random, boardAllContainers(board)).container;
    moveCardData(board, card.id, target.id, Math.floor(random() * (target.cards.length + 1)));
  },
  delete(board, random) {
    const { card, container } = pick(random, everyCard(board));
    container.cards.splice(container.cards.indexOf(card), 1);
  },
  archiveStage(board, random) {
    pick(random, board.triage).cards.splice(0);
  },
  add(board, random) {
    const container = pick(random, boardAllContainers(board)).container;
    container.cards.push({
      id: `card_added_${Math.floor(random() * 1e9)}`,
      title: pick(random, ["Crash when loading saves", "Texture flickers after update", "Menu scaling"]),
      createdAt: new Date(START - random() * 20 * 24 * HOUR).toISOString(),
      activity: [],
      targetReleaseId: board.activeReleaseId,
    });
  },
  label(board, random) {
    pick(random, everyCard(board)).card.label = pick(random, ["red", "blue", ""]);
  },
  assignee(board, random) {
    pick(random, everyCard(board)).card.assignee = pick(random, ["ana", "bo", ""]);
  },
  due(board, random) {
    const day = new Date(START + (random() * 30 - 15) * 24 * HOUR);
    pick(random, everyCard(board)).card.dueDate = random() < 0.2 ? "" : toDateKey(day);
  },
  priority(board, random) {
    pick(random, everyCard(board)).card.priority = pick(random, ["p0", "p1", "p2", ""]);
  },
  title(board, random) {
    pick(random, everyCard(board)).card.title = pick(random, ["Crash crash loading", "Server console stalls", "x"]);
  },
  release(board, random) {
    pick(random, everyCard(board)).card.targetReleaseId = random() < 0.5 ? board.activeReleaseId : "";
  },
  duplicateId(board, random) {
    const [first, second] = [pick(random, everyCard(board)), pick(random, everyCard(board))];
    second.card.id = first.card.id;
  },
  activity(board, random) {
    logCardActivity(pick(random, everyCard(board)).card, "Commented");
  },
  renameList(board, random) {
    pick(random, board.lists).name = random() < 0.5 ? "Completed" : "Doing";
  },
};

const KIND_NAMES = Object.keys(EDIT_KINDS);

const ids = (entries) => entries.map(({ card, list }) => `${list.id}/${card.id}`);

function comparable(summary) {
  return {
    ...summary,
    critical: ids(summary.critical),
    due: ids(summary.due),
    recent: ids(summary.recent),
  };
}

for (const seed of [1, 2, 3]) {
  test(`incremental counters equal a fresh count after every edit (seed ${seed})`, () => {
    const random = seededRandom(seed);
    let board = largeBoard(300, { seed });
    ensureBoardTriage(board);
    let undoPoint = cloneJson(board);
    let now = START;
    const other = largeBoard(20, { seed: seed + 100 });
    ensureBoardTriage(other);
    for (let step = 0; step < EDITS; step += 1) {
      const kind = pick(random, [...KIND_NAMES, "undo", "clock"]);
      if (kind === "undo") {
        board = undoPoint;
        undoPoint = cloneJson(board);
      } else if (kind === "clock") {
        now += random() * 3 * 24 * HOUR;
      } else {
        if (random() < 0.1) undoPoint = cloneJson(board);
        EDIT_KINDS[kind](board, random);
      }
      const fresh = cloneJson(board);
      const otherCopy = cloneJson(other);
      const at = `step ${step} (${kind})`;
      assert.deepEqual(triageInsights(board, now), triageInsights(fresh, now), at);
      assert.deepEqual(
        comparable(myWorkSummary(board, [board, other], new Date(now))),
        comparable(myWorkSummary(fresh, [fresh, otherCopy], new Date(now))),
        at,
      );
    }
  });
}
