import { test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import {
  collectInlineImages,
  describeRevisionChanges,
  rebuildRevision,
  recordRevisionEntry,
  restoreLegacyEmbeddedAttachments,
  revisionHistoryTextLength,
  revisionSnapshot,
  strongRevisionFingerprint,
  summarizeRevisions,
  trimRevisionHistory,
} from "./revision-history.js";

const HOUR = 3600000;
const START = Date.parse("2026-03-01T09:00:00.000Z");
const sha256 = (text) => createHash("sha256").update(text).digest("hex");

function board(cards = [], extra = {}) {
  return {
    id: "board_1",
    name: "Board",
    theme: "foundry",
    lists: [{ id: "list_a", name: "A", cards }],
    triage: [{ id: "raw", name: "Raw Intake", cards: [] }],
    suggestions: [],
    releases: [{ id: "release_1", version: "1.0.0", status: "draft" }],
    revisions: [],
    ...extra,
  };
}

const card = (n, extra = {}) => ({ id: `card_${n}`, title: `Card ${n}`, description: "", ...extra });

// Records the board's current state into its history at `at`, as the page does.
let counter = 0;
async function record(target, at, options = {}) {
  const snapshot = revisionSnapshot(target);
  const text = JSON.stringify(snapshot);
  return recordRevisionEntry(target.revisions, {
    snapshot,
    fingerprint: await strongRevisionFingerprint(text),
    shortFingerprint: () => "never-matches",
    now: at,
    makeId: () => `revision_${(counter += 1)}`,
    ...options,
  });
}

// Every entry rebuilds to a state whose SHA-256 is the entry's own fingerprint.
function assertChainHolds(revisions) {
  for (const entry of revisions) {
    const { state, problem } = rebuildRevision(revisions, entry.id);
    assert.equal(problem, null, entry.id);
    assert.equal(sha256(JSON.stringify(state)), entry.fingerprint, `${entry.id} rebuilds to its fingerprint`);
  }
}

test("a snapshot is a compacted copy without revisions, at schema 11, with inline images left out", () => {
  const source = board([
    card(1, {
      attachments: [
        { id: "attachment_1", url: "DATA:image/png;base64,AAAA", label: "shot" },
        { id: "attachment_2", url: "https://example.com/a.png" },
        { id: "attachment_3", storagePath: "user/board/a.webp", url: "" },
      ],
    }),
    card(2, { attachments: [] }),
  ]);
  source.revisions = [{ id: "revision_old" }];
  const before = JSON.stringify(source);
  const snapshot = revisionSnapshot(source);
  assert.equal(JSON.stringify(source), before, "the board is not changed");
  assert.equal("revisions" in snapshot, false);
  assert.equal(snapshot.schemaVersion, 11);
  const [first, second] = snapshot.lists[0].cards;
  assert.deepEqual(first.attachments, [
    { id: "attachment_1", url: "", label: "shot", embeddedImageOmitted: true },
    { id: "attachment_2", url: "https://example.com/a.png" },
    { id: "attachment_3", storagePath: "user/board/a.webp", url: "" },
  ]);
  assert.deepEqual(second, { id: "card_2", title: "Card 2" }, "defaults, empty lists included, are left out");
});

test("the strong fingerprint is SHA-256 of the JSON text, and says so when SHA-256 is missing", async () => {
  assert.equal(
    await strongRevisionFingerprint("abc"),
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
  );
  assert.equal(await strongRevisionFingerprint({ a: "é" }), sha256('{"a":"é"}'));
  const descriptor = Object.getOwnPropertyDescriptor(globalThis, "crypto");
  Object.defineProperty(globalThis, "crypto", { value: undefined, configurable: true });
  try {
    await assert.rejects(strongRevisionFingerprint("abc"), { message: "SHA-256 fingerprinting is unavailable" });
  } finally {
    Object.defineProperty(globalThis, "crypto", descriptor);
  }
});

test("change texts name added, updated and removed cards, else what changed on the board", () => {
  const five = [1, 2, 3, 4, 5].map((n) => card(n));
  const base = board([card(1), card(2)]);
  const cases = [
    ["no older state", null, base, ["Initial board state"]],
    ["one card added", base, board([card(1), card(2), card(9, { title: "Crash on save" })]), ["Added Crash on save"]],
    ["five cards added", board(), board(five), ["Added Card 1, Card 2, Card 3 +2"]],
    ["a card edited", base, board([card(1, { title: "New" }), card(2)]), ["Updated New"]],
    ["a removal shifts the next card", base, board([card(2)]), ["Updated Card 2", "Removed Card 1"]],
    [
      "swapped between lists at the same index",
      { ...base, lists: [base.lists[0], { id: "list_b", name: "B", cards: [card(3)] }] },
      {
        ...base,
        lists: [
          { ...base.lists[0], cards: [card(3), card(2)] },
          { id: "list_b", name: "B", cards: [card(1)] },
        ],
      },
      ["Updated Card 3, Card 1"],
    ],
    ["moved to triage", base, { ...board([card(1)]), triage: [{ id: "raw", cards: [card(2)] }] }, ["Updated Card 2"]],
    [
      "a list renamed",
      base,
      { ...base, lists: [{ ...base.lists[0], name: "Renamed" }] },
      ["Changed lists or card order"],
    ],
    ["a release added", base, { ...base, releases: [...base.releases, { id: "r2" }] }, ["Changed releases"]],
    ["the board renamed", base, { ...base, name: "Other" }, ["Changed board details"]],
    ["a setting", base, { ...base, compactMode: true }, ["Changed board settings"]],
    ["card and name", base, { ...board([card(1)]), name: "X" }, ["Removed Card 2", "Changed board details"]],
  ];
  for (const [name, before, after, texts] of cases) {
    assert.deepEqual(describeRevisionChanges(before, after), texts, name);
  }
});

test("edits within an hour of an entry's first edit are grouped into it; later or forced ones open a new entry", async () => {
  const target = board([card(1)]);
  await record(target, START - 2 * HOUR);
  const cases = [
    // [minutes after START, force, new card title, entries afterwards]
    [0, false, "Second", 2],
    [12, false, "Third", 2],
    [20, false, "Fourth", 2],
    [61, false, "Fifth", 3],
    [62, true, "Sixth", 4],
  ];
  for (const [minutes, force, title, count] of cases) {
    target.lists[0].cards.push(card(minutes, { title }));
    await record(target, START + minutes * 60000, { forceRevision: force, revisionChanges: [`Note ${minutes}`] });
    assert.equal(target.revisions.length, count, `${minutes} minutes`);
  }
  const grouped = target.revisions[2];
  assert.deepEqual(grouped.changes, ["Added Second", "Note 0", "Added Third", "Note 12", "Added Fourth", "Note 20"]);
  assert.equal(grouped.updatedAt, new Date(START + 20 * 60000).toISOString());
  assert.equal(grouped.createdAt, new Date(START).toISOString());
  assert.equal(grouped.coalesceUntil, new Date(START + HOUR).toISOString());
  assert.deepEqual(target.revisions[0].changes, ["Added Sixth", "Note 62"]);
  assertChainHolds(target.revisions);
});

test("an unchanged board adds nothing, even forced, and a grouped entry keeps at most 12 texts", async () => {
  const target = board([card(1)]);
  await record(target, START);
  assert.equal(await record(target, START + 1000, { forceRevision: true, revisionChanges: ["Undid x"] }), null);
  const legacy = board([card(1)]);
  legacy.revisions = [{ id: "revision_legacy", kind: "checkpoint", fingerprint: "abc123", snapshot: {} }];
  assert.equal(await record(legacy, START, { shortFingerprint: () => "abc123" }), null, "the short form also counts");

  target.lists[0].cards.push(card(2));
  await record(target, START + 2 * HOUR);
  for (let edit = 0; edit < 15; edit += 1) {
    target.lists[0].cards[1].title = `Edit ${edit}`;
    await record(target, START + 2 * HOUR + (edit + 1) * 1000, { revisionChanges: [`Text ${edit}`] });
  }
  assert.equal(target.revisions.length, 2);
  assert.equal(target.revisions[0].changes.length, 12);
  assert.equal(target.revisions[0].changes[0], "Added Card 2");
});

test("entries opened at 0, 10 and 20 entries are checkpoints; the 26th removes the oldest and the 25th becomes one", async () => {
  const target = board([]);
  const results = [];
  for (let n = 1; n <= 27; n += 1) {
    target.lists[0].cards.push(card(n));
    results.push(await record(target, START + n * HOUR));
  }
  assert.equal(target.revisions.length, 25);
  const kinds = (revisions) => revisions.map((entry) => entry.kind[0]).join("");
  // Opened at 0, 10, 20 (oldest three checkpoints), then the 26th and 27th trimmed the chain.
  assert.equal(results[9].changedIds.length, 1);
  assert.deepEqual(results[25].removedIds, [results[0].entryId]);
  assert.deepEqual(results[25].changedIds, [results[25].entryId, results[1].entryId]);
  assert.equal(kinds(target.revisions), "ddddddcdddddddddcdddddddc");
  assert.equal(target.revisions.at(-1).id, results[2].entryId);
  assert.equal("delta" in target.revisions.at(-1), false);
  assert.equal("baseFingerprint" in target.revisions.at(-1), false);
  assertChainHolds(target.revisions);
  assert.deepEqual(
    summarizeRevisions(target.revisions).map((summary) => summary.cards),
    Array.from({ length: 25 }, (_, index) => 27 - index),
  );
});

test("the text budget drops the oldest entries, keeps at least 3 and re-anchors the chain", async () => {
  const target = board([]);
  for (let n = 1; n <= 8; n += 1) {
    target.lists[0].cards.push(card(n, { description: "x".repeat(200) }));
    await record(target, START + n * HOUR);
  }
  const measured = revisionHistoryTextLength(target.revisions);
  assert.equal(measured, JSON.stringify(target.revisions).length);
  const cached = new Map();
  const measure = (value) => cached.get(value) ?? cached.set(value, JSON.stringify(value).length).get(value);
  assert.equal(revisionHistoryTextLength(target.revisions, measure), measured);

  const cases = [
    [measured, 8, []],
    [measured - 1, 7, [1]],
    [Math.floor(measured / 2), null, null],
    [10, 3, [1, 2, 3, 4, 5]],
  ];
  for (const [limit, kept, removedNumbers] of cases) {
    const revisions = structuredClone(target.revisions);
    const ids = revisions.map((entry) => entry.id).reverse();
    const { removedIds, checkpointIds } = trimRevisionHistory(revisions, { limit, measure });
    if (kept !== null) {
      assert.equal(revisions.length, kept, `limit ${limit}`);
      assert.deepEqual(
        removedIds,
        removedNumbers.map((n) => ids[n - 1]),
      );
    }
    assert.ok(revisions.length === 3 || revisionHistoryTextLength(revisions) <= limit, `limit ${limit}`);
    assert.equal(revisions.at(-1).kind, "checkpoint");
    if (removedIds.length) assert.deepEqual(checkpointIds, [revisions.at(-1).id]);
    assertChainHolds(revisions);
  }
});

test("entries that cannot be rebuilt say why, and recording starts a new chain after them", async () => {
  const target = board([card(1)]);
  await record(target, START);
  for (let n = 2; n <= 4; n += 1) {
    target.lists[0].cards.push(card(n));
    await record(target, START + n * HOUR);
  }
  const [newest, third, second, oldest] = target.revisions;
  const cases = [
    ["intact", (revisions) => revisions, [null, null, null, null]],
    ["checkpoint missing", (revisions) => revisions.slice(0, 3), ["no-checkpoint", "no-checkpoint", "no-checkpoint"]],
    [
      "older entry replaced",
      (revisions) => [revisions[0], { ...revisions[1], fingerprint: "f".repeat(64) }, revisions[2], revisions[3]],
      ["base-mismatch", null, null, null],
    ],
    [
      "unreadable entry",
      (revisions) => [revisions[0], revisions[1], null, revisions[3]],
      ["unreadable", "unreadable", "unreadable", null],
    ],
  ];
  for (const [name, change, problems] of cases) {
    const revisions = change([newest, third, second, oldest]);
    assert.deepEqual(
      revisions.map((entry) => (entry ? rebuildRevision(revisions, entry.id).problem : "unreadable")),
      problems,
      name,
    );
    assert.deepEqual(
      summarizeRevisions(revisions).map((summary) => summary.problem ?? null),
      problems,
      name,
    );
  }
  assert.equal(rebuildRevision(target.revisions, "revision_none").problem, "missing");

  target.revisions = target.revisions.slice(0, 3);
  target.lists[0].cards.push(card(5));
  const result = await record(target, START + 5 * HOUR);
  assert.equal(result.newestRebuilt, false);
  assert.equal(target.revisions[0].kind, "checkpoint");
  assert.equal(rebuildRevision(target.revisions, result.entryId).problem, null);
});

test("a restored board gets its inline images back by attachment id, else a placeholder", () => {
  const image = "data:image/png;base64,iVBORw0KGgo=";
  const current = board([card(1, { attachments: [{ id: "attachment_kept", url: image, isImage: true }] })]);
  const snapshot = revisionSnapshot(
    board([
      card(1, {
        attachments: [
          { id: "attachment_kept", url: image, isImage: true },
          { id: "attachment_gone", url: image, label: "old" },
          { id: "attachment_web", url: "https://example.com/x.png" },
        ],
      }),
    ]),
  );
  const placeholders = restoreLegacyEmbeddedAttachments(snapshot, collectInlineImages(current));
  assert.equal(placeholders, 1);
  assert.deepEqual(snapshot.lists[0].cards[0].attachments, [
    { id: "attachment_kept", url: image, isImage: true },
    { id: "attachment_gone", url: "", label: "old", isImage: true, legacyImageUnavailable: true },
    { id: "attachment_web", url: "https://example.com/x.png" },
  ]);
});
