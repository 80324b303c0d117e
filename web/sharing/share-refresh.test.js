import assert from "node:assert/strict";
import { beforeEach, test } from "node:test";
import { cloud } from "../cloud/cloud-state.js";
import { state } from "../model/state.js";
import { diagnosticEvents } from "../storage/diagnostics.js";
import { loadSharedBoardIds, refreshSharedBoardSnapshots } from "./share-refresh.js";
import { sharedBoardIds } from "./share-state.js";

// A cloud client that records every call chain on `board_shares` and answers from `answers`
// (keyed by the chain's first method: "select" or "update"), or with `failFor(call)`.
function fakeClient({ answers = {}, failFor = () => null } = {}) {
  const calls = [];
  const client = {
    from(table) {
      const call = { table, steps: [] };
      calls.push(call);
      const chain = new Proxy(
        {},
        {
          get(_target, name) {
            if (name === "then") {
              const error = failFor(call);
              const answer = error ? { error: { message: error } } : answers[call.steps[0]?.[0]] || { data: [] };
              return (resolve) => resolve(answer);
            }
            return (...args) => {
              call.steps.push([name, ...args]);
              return chain;
            };
          },
        },
      );
      return chain;
    },
  };
  return { client, calls };
}

const updates = (calls) =>
  calls
    .filter((call) => call.steps[0][0] === "update")
    .map((call) => ({
      id: call.steps.find((step) => step[0] === "eq" && step[1] === "board_id")[2],
      values: call.steps[0][1],
      onlyEnabled: call.steps.some((step) => step[0] === "eq" && step[1] === "enabled"),
    }));

function board(id, cards) {
  return { id, name: `Board ${id}`, theme: "foundry", lists: [], suggestions: [], triage: [{ id: "raw", cards }] };
}

beforeEach(() => {
  Object.assign(cloud, { user: { id: "user_1" }, ready: true });
  state.boards = [board("board_1", [{ id: "card_1", title: "Report" }])];
  sharedBoardIds.clear();
  diagnosticEvents.length = 0;
});

test("every enabled share gets a new snapshot; one whose board or card is gone is turned off", async () => {
  const { client, calls } = fakeClient();
  cloud.client = client;
  for (const id of ["board_1", "board_1:reporter:card_1", "board_gone", "board_1:reporter:card_gone"])
    sharedBoardIds.add(id);
  await refreshSharedBoardSnapshots();
  const written = updates(calls);
  assert.deepEqual(
    written.map(({ id, onlyEnabled }) => [id, onlyEnabled]),
    [
      ["board_1", true],
      ["board_1:reporter:card_1", true],
      ["board_gone", false],
      ["board_1:reporter:card_gone", false],
    ],
  );
  assert.equal(written[0].values.board_name, "Board board_1");
  assert.equal(written[1].values.snapshot.triage[0].cards[0].id, "card_1");
  assert.equal(written[1].values.board_name, "Board board_1 · Report status");
  assert.deepEqual(
    written.slice(2).map(({ values }) => values.enabled),
    [false, false],
  );
  assert.ok(!Object.hasOwn(written[0].values, "token_hash") && !Object.hasOwn(written[0].values, "mode"));
  assert.deepEqual([...sharedBoardIds], ["board_1", "board_1:reporter:card_1"]);
});

test("before the first cloud load a missing board proves nothing and its share stays on", async () => {
  const { client, calls } = fakeClient();
  Object.assign(cloud, { client, ready: false });
  sharedBoardIds.add("board_elsewhere");
  await refreshSharedBoardSnapshots();
  assert.deepEqual(updates(calls), []);
  assert.deepEqual([...sharedBoardIds], ["board_elsewhere"]);
});

test("a failing refresh is noted under Board sharing and the others go on", async () => {
  const { client, calls } = fakeClient({
    failFor: (call) => (call.steps.some((step) => step[2] === "board_1") ? "row locked" : null),
  });
  cloud.client = client;
  state.boards.push(board("board_2", []));
  sharedBoardIds.add("board_1").add("board_2");
  await refreshSharedBoardSnapshots();
  assert.deepEqual(
    updates(calls).map(({ id }) => id),
    ["board_1", "board_2"],
  );
  assert.equal(diagnosticEvents[0].area, "Board sharing");
  assert.match(diagnosticEvents[0].message, /row locked/);
});

test("loading the owner's shares: enabled ids only; a missing table is no fault", async () => {
  const cases = [
    [{ answers: { select: { data: [{ board_id: "board_1" }, { board_id: "board_2" }] } } }, ["board_1", "board_2"], 0],
    [{ failFor: () => 'relation "board_shares" does not exist' }, [], 0],
    [{ failFor: () => "Could not find the table in the schema cache" }, [], 0],
    [{ failFor: () => "permission denied" }, [], 1],
  ];
  for (const [behaviour, ids, diagnostics] of cases) {
    diagnosticEvents.length = 0;
    sharedBoardIds.add("stale");
    const { client, calls } = fakeClient(behaviour);
    cloud.client = client;
    await loadSharedBoardIds();
    assert.deepEqual([...sharedBoardIds], ids);
    assert.equal(diagnosticEvents.length, diagnostics);
    assert.ok(calls[0].steps.some((step) => step[0] === "eq" && step[1] === "enabled" && step[2] === true));
  }
});
