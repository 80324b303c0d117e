import { test } from "node:test";
import assert from "node:assert/strict";
import { validBoardFile } from "./board-file-fixture.js";
import {
  boardFileName,
  nestingDepthExceeds,
  nestingDepthExceedsPaced,
  prepareImportedBoard,
  prepareImportedBoardPaced,
  workspaceExportText,
} from "./board-files.js";
import { seededRandom as random } from "../../bench/lib/seeded-random.mjs";

function idsOf(value, found = []) {
  if (Array.isArray(value)) for (const item of value) idsOf(item, found);
  else if (value && typeof value === "object") {
    for (const [key, item] of Object.entries(value)) {
      if (key === "id" && typeof item === "string") found.push(item);
      else idsOf(item, found);
    }
  }
  return found;
}

test("a prepared board keeps the content, renews every id and follows links inside the board", () => {
  const file = validBoardFile();
  const { board, report } = prepareImportedBoard(file);
  const oldIds = new Set(idsOf(file));
  const canonical = new Set([...file.triage.slice(0, 6), ...file.suggestions.slice(0, 4)].map((c) => c.id));
  const kept = idsOf(board).filter((id) => oldIds.has(id));
  // Stage ids are the fixed ones of every board; a custom list keeps its id too.
  assert.deepEqual(
    kept.filter((id) => !canonical.has(id)),
    ["custom_triage_later"],
  );
  assert.equal(board.name, "Mod work");
  assert.equal(board.theme, "azure");
  assert.equal(report.importedCount, 3);
  assert.equal(board.revisions.length, 0);
  const task = board.lists[0].cards[0];
  const bug = board.triage[0].cards[0];
  assert.equal(task.title, "Write <b>docs</b>");
  assert.deepEqual(task.linkedCards, [
    { cardId: bug.id, type: "related" },
    { cardId: "card_elsewhere", type: "blocks" },
  ]);
  assert.equal(task.coverAttachmentId, task.attachments[0].id);
  assert.equal(bug.targetReleaseId, board.releases[0].id);
  assert.equal(board.activeReleaseId, board.releases[0].id);
  assert.equal(task.checklist[0].text, "outline");
});

test("a board imported beside one of its name is named apart, and the report says from what", () => {
  const { board, report } = prepareImportedBoard(validBoardFile(), ["Other", "MOD WORK"]);
  assert.equal(board.name, "Mod work (imported)");
  assert.equal(report.renamedFrom, "Mod work");
  assert.equal(Object.hasOwn(prepareImportedBoard(validBoardFile(), ["Other"]).report, "renamedFrom"), false);
});

// A file large enough that the page's own import gives way many times on the way: cards in a
// second list and a triage stage, each linking to the card before it (across the slices).
function slicedBoardFile() {
  const file = validBoardFile();
  file.lists.push({ id: "list_2", name: "Later", cards: [] });
  let previous = "card_task";
  for (let index = 0; index < 9000; index += 1) {
    const card = { id: `card_${index}`, title: `Card ${index}`, linkedCards: [{ cardId: previous, type: "related" }] };
    (index % 2 ? file.lists[1] : file.triage[2]).cards.push(card);
    previous = card.id;
  }
  return file;
}

// Titles per container, with each link named by the title of the card it reaches.
function shapeOf(board) {
  const titles = new Map();
  for (const field of ["lists", "triage", "suggestions"])
    for (const container of board[field]) for (const card of container.cards) titles.set(card.id, card.title);
  return ["lists", "triage", "suggestions"].map((field) =>
    board[field].map((container) => [
      container.cards.map((card) => [
        card.title,
        (card.linkedCards || []).map((link) => titles.get(link.cardId) ?? link.cardId),
      ]),
    ]),
  );
}

test("the paced preparation gives the page's import the same board and the same refusals", async () => {
  const file = slicedBoardFile();
  const now = prepareImportedBoard(structuredClone(file));
  const paced = await prepareImportedBoardPaced(structuredClone(file));
  assert.deepEqual(shapeOf(paced.board), shapeOf(file));
  assert.deepEqual(shapeOf(now.board), shapeOf(file));
  assert.deepEqual(paced.report, now.report);
  assert.equal(paced.report.importedCount, 9003);
  assert.equal(await nestingDepthExceedsPaced(file), false);

  const duplicated = slicedBoardFile();
  duplicated.lists[1].cards.push({ id: "card_7", title: "Again" });
  assert.throws(() => prepareImportedBoard(structuredClone(duplicated)), /Card ID card_7 appears more than once/);
  await assert.rejects(prepareImportedBoardPaced(duplicated), /Card ID card_7 appears more than once/);
});

test("file names and the workspace file follow the export format", () => {
  assert.equal(boardFileName("  Mod: work / 2.0 "), "Mod-work-2-0.json");
  assert.equal(boardFileName("—"), "board.json");
  const text = workspaceExportText(
    { boards: [{ id: "b", name: "B", revisions: [{ id: "r" }], lists: [] }], activeBoardId: "b" },
    new Date("2026-03-04T05:06:07.000Z"),
  );
  assert.equal(
    text,
    '{"exportFormat":"tambry-workspace","exportVersion":1,"schemaVersion":11,"exportedAt":"2026-03-04T05:06:07.000Z","state":{"schemaVersion":11,"boards":[{"id":"b","name":"B","lists":[]}],"activeBoardId":"b"}}',
  );
});

test("nesting is measured without recursion", () => {
  let deep = [];
  for (let level = 0; level < 100000; level += 1) deep = [deep];
  assert.equal(nestingDepthExceeds(deep), true);
  assert.equal(nestingDepthExceeds(validBoardFile()), false);
});

function pathsOf(root) {
  const paths = [];
  const pending = [[root, []]];
  while (pending.length) {
    const [value, path] = pending.pop();
    if (value && typeof value === "object") {
      for (const key of Object.keys(value)) {
        paths.push([...path, key]);
        pending.push([value[key], [...path, key]]);
      }
    }
  }
  return paths;
}

const REPLACEMENTS = [null, 0, -1, 1.5, "", " ", "x".repeat(20000), [], {}, true, "__proto__", { __proto__: null }];

function mutate(file, next) {
  const paths = pathsOf(file);
  const path = paths[Math.floor(next() * paths.length)];
  const parent = path.slice(0, -1).reduce((value, key) => value[key], file);
  const key = path[path.length - 1];
  const kind = Math.floor(next() * 5);
  if (kind === 0) {
    if (Array.isArray(parent)) parent.splice(Number(key), 1);
    else delete parent[key];
  } else if (kind === 1) {
    if (Array.isArray(parent)) parent.push(structuredClone(parent[key]));
    else parent[`${key}_copy`] = structuredClone(parent[key]);
  } else if (kind === 2) {
    parent[key] = REPLACEMENTS[Math.floor(next() * REPLACEMENTS.length)];
  } else if (kind === 3) {
    let deep = parent[key];
    for (let level = 0; level < 200; level += 1) deep = [deep];
    parent[key] = deep;
  } else {
    parent[key] =
      typeof parent[key] === "string" ? parent[key].repeat(2000) : String(JSON.stringify(parent[key])).repeat(50);
  }
}

test("mutated board files either prepare whole or fail with a message, and are never changed", (t) => {
  const seconds = Number(process.env.TAMBRY_FUZZ_SECONDS || 2);
  const seed = Number(process.env.TAMBRY_FUZZ_SEED || 20260824);
  const next = random(seed);
  const stop = Date.now() + seconds * 1000;
  let runs = 0;
  let prepared = 0;
  while (Date.now() < stop) {
    runs += 1;
    const file = JSON.parse(JSON.stringify(validBoardFile()));
    for (let count = 1 + Math.floor(next() * 3); count > 0; count -= 1) mutate(file, next);
    const before = JSON.stringify(file);
    try {
      const { board, report } = prepareImportedBoard(file);
      prepared += 1;
      const cards = [...board.lists, ...board.triage, ...board.suggestions].flatMap((c) => c.cards);
      assert.equal(cards.length, report.cardCount, `run ${runs} of seed ${seed}`);
      assert.ok(JSON.stringify(board).length > 0);
    } catch (error) {
      assert.ok(error instanceof Error && typeof error.message === "string" && error.message, `run ${runs}`);
      assert.ok(!(error instanceof RangeError || error instanceof TypeError), `run ${runs}: ${error.stack}`);
    }
    assert.equal(JSON.stringify(file), before, `run ${runs} of seed ${seed} changed its file`);
  }
  assert.ok(runs > 50 && prepared > 0, `${runs} runs, ${prepared} prepared`);
  t.diagnostic(`fuzz: ${runs} mutated files, ${prepared} prepared, seed ${seed}, ${seconds} s`);
});
