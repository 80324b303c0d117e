import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { validBoardFile } from "../model/board-file-fixture.js";
import { answerStorageRequest } from "./storage-work.js";
import { prepareBoardImport } from "./board-import.js";
import { boardReceiver, CARDS_PER_SLICE, sendBoard } from "./board-transfer.js";

// A worker in this process: messages cross as structured clones, one turn later, as in a page.
function inProcessWorker() {
  const listeners = { message: [], error: [] };
  const deliver = (data) => setImmediate(() => listeners.message.forEach((listen) => listen({ data })));
  return {
    posted: [],
    addEventListener: (type, listen) => listeners[type]?.push(listen),
    postMessage(message) {
      this.posted.push(message.type);
      const copy = structuredClone(message);
      setImmediate(() => answerStorageRequest(copy, (reply) => deliver(structuredClone(reply))));
    },
    terminate() {
      this.posted.push("terminated");
    },
  };
}

// A worker whose script never loads.
function brokenWorker() {
  const listeners = [];
  return {
    addEventListener: (type, listen) => type === "error" && listeners.push(listen),
    postMessage: () => setImmediate(() => listeners.forEach((listen) => listen({ preventDefault() {} }))),
    terminate() {},
  };
}

const onPage = () => null;

// The board with its generated ids and times replaced, so two preparations can be compared.
function shapeOf(value) {
  return JSON.parse(
    JSON.stringify(value)
      .replace(/"([a-z]+)_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"/g, '"$1_new"')
      .replace(/"\d{4}-\d\d-\d\dT[\d:.]+Z"/g, '"time"')
      .replace(/"[0-9a-f]{64}"/g, '"fingerprint"'),
  );
}

function largeFile() {
  const file = validBoardFile();
  file.lists[0].cards = Array.from({ length: CARDS_PER_SLICE * 2 + 7 }, (_, index) => ({
    id: `c${index}`,
    title: `Card ${index}`,
    description: index % 3 ? "" : `Text ${index}`,
  }));
  file.lists[1] = {
    id: "list_second",
    name: "Second",
    cards: [{ id: "d1", title: "Link", linkedCards: [{ cardId: "c5", type: "related" }] }],
  };
  return JSON.stringify(file);
}

describe("board import off the page", () => {
  test("slices of a board arrive as the same board, in order", () => {
    const board = JSON.parse(largeFile());
    const receiver = boardReceiver();
    let pieces = 0;
    sendBoard(
      board,
      "b",
      (piece) => {
        pieces += 1;
        receiver.receive(structuredClone(piece));
      },
      1000,
    );
    assert.deepEqual(receiver.board("b"), board);
    assert.ok(pieces > 5);
  });

  test("the worker prepares the same board, report and first revision as the page", async () => {
    const text = largeFile();
    const worker = inProcessWorker();
    const [inWorker, here] = [await prepareBoardImport(text, () => worker), await prepareBoardImport(text, onPage)];
    assert.deepEqual(shapeOf(inWorker.board), shapeOf(here.board));
    assert.deepEqual(inWorker.report, here.report);
    assert.equal(inWorker.report.importedCount, CARDS_PER_SLICE * 2 + 7 + 3);
    const [entry] = inWorker.board.revisions;
    assert.equal(inWorker.board.revisions.length, 1);
    assert.deepEqual(entry.changes, ["Initial board state", "Imported board from JSON"]);
    assert.equal(entry.kind, "checkpoint");
    assert.equal(entry.fingerprint, createHash("sha256").update(JSON.stringify(entry.snapshot)).digest("hex"));
    assert.deepEqual(inWorker.recorded.changedIds, [entry.id]);
    // Links inside the file follow their cards to the new ids.
    const linked = inWorker.board.lists[1].cards[0].linkedCards[0].cardId;
    assert.equal(linked, inWorker.board.lists[0].cards[5].id);
    // The worker waited for the page to ask before each further slice.
    assert.ok(worker.posted.filter((type) => type === "more").length >= 4);
    // Released right after the commit, the worker still writes the revision row first.
    const written = inWorker.writeRevisionRows(inWorker.board.id, inWorker.board.revisions, [entry.id]);
    await inWorker.release();
    assert.deepEqual(worker.posted.slice(-2), ["store-revision", "terminated"]);
    assert.equal(await written, false, "no object database under Node");
  });

  const refusals = [
    ["not JSON", "{ nope", { notJson: true }],
    ["too deep", `${"[".repeat(5000)}${"]".repeat(5000)}`, { message: "The file nests deeper than any Tambry board." }],
    [
      "a workspace file",
      JSON.stringify({ exportFormat: "tambry-workspace" }),
      { message: "This is not a valid Tambry board export. Its export format is not recognised." },
    ],
  ];
  for (const [name, text, expected] of refusals) {
    test(`${name}: the worker and the page refuse it alike`, async () => {
      for (const createWorker of [inProcessWorker, onPage]) {
        await assert.rejects(prepareBoardImport(text, createWorker), (error) => {
          if (expected.notJson) assert.equal(error.notJson, true);
          else assert.equal(error.message, expected.message);
          return true;
        });
      }
    });
  }

  test("a worker that cannot load leaves the import to the page", async () => {
    const prepared = await prepareBoardImport(JSON.stringify(validBoardFile()), brokenWorker);
    assert.equal(prepared.rowWriter, null);
    assert.equal(prepared.board.name, "Mod work");
    assert.equal(prepared.board.revisions.length, 1);
  });
});

describe("files of other tools off the page", () => {
  const csv = "Summary;Status;Description\nCrash on start;RESOLVED;It crashes\nSlow menu;NEW;\n";
  const foreign = { kind: "csv", options: { name: "Reports" } };

  test("the worker and the page turn a CSV into the same board, report and named revision", async () => {
    const worker = inProcessWorker();
    const inWorker = await prepareBoardImport(csv, () => worker, [], foreign);
    const here = await prepareBoardImport(csv, onPage, [], foreign);
    assert.deepEqual(shapeOf(inWorker.board), shapeOf(here.board));
    assert.deepEqual(inWorker.report, here.report);
    assert.equal(inWorker.report.cardCount, 2);
    assert.deepEqual(inWorker.report.foreign.cameOver.slice(0, 1), ["2 bug reports"]);
    assert.deepEqual(inWorker.board.revisions[0].changes, ["Initial board state", "Imported bug reports from CSV"]);
    const stage = (id) => inWorker.board.triage.find((entry) => entry.id === id).cards.map((card) => card.title);
    assert.deepEqual([stage("raw"), stage("resolved")], [["Slow menu"], ["Crash on start"]]);
    await inWorker.release();
  });

  test("a refused file of another tool is refused alike with the line it names", async () => {
    for (const createWorker of [inProcessWorker, onPage]) {
      await assert.rejects(prepareBoardImport("Summary\n", createWorker, [], foreign), {
        message: "The file holds only a header on line 1 and no rows below it.",
      });
    }
  });
});
