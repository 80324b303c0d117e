// Board revision history in Chromium: grouping into one-hour entries, checkpoints and trimming
// as the revision store keeps them, the history across reloads and board switches, restoring
// with and without a safety copy, inline images, a restore interrupted at any point, and
// stored histories that cannot be fully rebuilt.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { clearSiteData } from "./support/actions.mjs";
import { createBoard, diagnosticsMatching, injectStorageFaults, openPage, reloadApp } from "./support/storage.mjs";

const MINUTE = 60000;
const IMAGE =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// Every committed transaction of the page's object databases, in commit order, with what it
// put and deleted: what a reload after any of them would find.
function recordCommits() {
  const commits = [];
  globalThis.__idbCommits = commits;
  const pending = new WeakMap();
  const openTransaction = IDBDatabase.prototype.transaction;
  IDBDatabase.prototype.transaction = function (...args) {
    const transaction = openTransaction.apply(this, args);
    const operations = [];
    pending.set(transaction, operations);
    const database = this.name;
    transaction.addEventListener("complete", () => {
      if (operations.length) commits.push({ database, operations });
    });
    return transaction;
  };
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (value, ...rest) {
    try {
      pending.get(this.transaction)?.push({ op: "put", value: structuredClone(value) });
    } catch {
      // The real put fails on the same value.
    }
    return put.call(this, value, ...rest);
  };
  const remove = IDBObjectStore.prototype.delete;
  IDBObjectStore.prototype.delete = function (key) {
    pending.get(this.transaction)?.push({ op: "delete", key });
    return remove.call(this, key);
  };
}

let app;
before(async () => {
  app = await launchApp();
  await injectStorageFaults(app.page);
  await app.page.addInitScript({ content: `(${recordCommits.toString()})();` });
});
after(() => app.close());

async function freshBoard(name = "History board") {
  await clearSiteData(app);
  app.pageErrors.length = 0;
  await openPage(app);
  await createBoard(app.page, name, "mod");
  await settled();
}

function settled() {
  return app.page.evaluate(() => globalThis.__tambryStorageFaults.api.revisionRecordingSettled());
}

// Adds a card to the active board's first list and saves with the options, as an edit does.
async function addCard(title, options = {}, extra = {}) {
  await app.page.evaluate(
    ({ title, options, extra }) => {
      const { api } = globalThis.__tambryStorageFaults;
      const board = api.state.boards.find((candidate) => candidate.id === api.state.activeBoardId);
      board.lists[0].cards.push({ id: `card_${title.replace(/\W/g, "_")}`, title, ...extra });
      api.saveState(options);
    },
    { title, options, extra },
  );
  await settled();
}

function history() {
  return app.page.evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    const board = api.state.boards.find((candidate) => candidate.id === api.state.activeBoardId);
    return board.revisions.map(({ id, kind, changes, createdAt, updatedAt, fingerprint }) => ({
      id,
      kind,
      changes,
      createdAt,
      updatedAt,
      fingerprint,
    }));
  });
}

// The rows of the revision store, newest first, as { id, kind, hasDelta, boardId }.
function storedRows(boardId) {
  return app.page.evaluate(
    (boardId) =>
      new Promise((resolve) => {
        const request = indexedDB.open("tambry-revision-history");
        request.onsuccess = () => {
          const database = request.result;
          const read = database.transaction("revisions").objectStore("revisions").index("boardId").getAll(boardId);
          read.onsuccess = () => {
            database.close();
            resolve(
              read.result
                .sort((a, b) => Date.parse(b.updatedAt) - Date.parse(a.updatedAt))
                .map((row) => ({ id: row.data.id, kind: row.data.kind, hasDelta: "delta" in row.data, key: row.key })),
            );
          };
        };
      }),
    boardId,
  );
}

const activeBoardId = () => app.page.evaluate(() => globalThis.__tambryStorageFaults.api.state.activeBoardId);

async function openHistory() {
  await app.page.click("#boardMenuButton");
  await app.page.click('[data-board-action="history"]');
  await app.page.waitForSelector("#revisionHistoryDialog[open] :is(.revision-row, .revision-empty)");
}

function historyRows() {
  return app.page.$$eval("#revisionHistoryDialog .revision-row", (rows) =>
    rows.map((row) => ({
      heading: row.querySelector(".revision-heading").textContent,
      counts: row.querySelector(".revision-counts").textContent,
      changes: [...row.querySelectorAll(".revision-changes li")].map((item) => item.textContent),
      problem: row.querySelector(".revision-problem")?.textContent ?? "",
      restorable: !row.querySelector(".revision-restore").disabled,
    })),
  );
}

async function restoreRow(index) {
  await app.page.locator("#revisionHistoryDialog .revision-restore").nth(index).click();
  await app.page.waitForSelector("#actionConfirmDialog[open]");
  const question = await app.page.$eval("#actionConfirmDialog", (dialog) => ({
    title: dialog.querySelector("#actionConfirmTitle").textContent,
    intro: dialog.querySelector("#actionConfirmIntro").textContent,
    warning: dialog.querySelector("#actionConfirmWarning").textContent,
    note: dialog.querySelector("#actionConfirmNote").textContent,
    button: dialog.querySelector("#actionConfirmSubmit").textContent,
  }));
  await app.page.click("#actionConfirmSubmit");
  await app.page.waitForFunction(() => /restored/i.test(document.getElementById("toastMessage").textContent ?? ""));
  await settled();
  return question;
}

const cardTitles = () =>
  app.page.evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    return api.state.boards
      .find((candidate) => candidate.id === api.state.activeBoardId)
      .lists[0].cards.map((card) => card.title);
  });

describe("recording", () => {
  test("edits within an hour of an entry's first edit are grouped; 61 minutes after it a new entry opens", async () => {
    // A page of its own with a paused clock, so every time stamp is exact.
    const shared = app;
    app = await launchApp();
    try {
      await injectStorageFaults(app.page);
      await app.page.clock.install();
      await freshBoard();
      const opened = Date.parse((await history())[0].createdAt);
      await app.page.clock.pauseAt(opened + MINUTE);
      const rows = [
        // [minutes after the entry opened, card added, entries afterwards, texts of the newest]
        [5, "First", 1, ["Initial board state", "Added First"]],
        [12, "Second", 1, ["Initial board state", "Added First", "Added Second"]],
        [20, "Third", 1, ["Initial board state", "Added First", "Added Second", "Added Third"]],
        [61, "Fourth", 2, ["Added Fourth"]],
      ];
      for (const [minutes, title, count, texts] of rows) {
        await app.page.clock.pauseAt(opened + minutes * MINUTE);
        await addCard(title);
        const entries = await history();
        assert.equal(entries.length, count, title);
        assert.deepEqual(entries[0].changes, texts, title);
        assert.equal(Date.parse(entries[0].updatedAt), opened + minutes * MINUTE, title);
      }
      const [, grouped] = await history();
      assert.equal(Date.parse(grouped.createdAt), opened);
      assert.equal(Date.parse(grouped.updatedAt), opened + 20 * MINUTE);

      await addCard("Forced", { forceRevision: true, revisionChanges: ["Undid Move Fourth"] });
      assert.deepEqual((await history())[0].changes, ["Added Forced", "Undid Move Fourth"], "forced: a new entry");
      const count = (await history()).length;
      await app.page.evaluate(() => globalThis.__tambryStorageFaults.api.saveState({ forceRevision: true }));
      await settled();
      assert.equal((await history()).length, count, "an unchanged board adds nothing, even forced");
      assert.deepEqual(app.pageErrors, []);
    } finally {
      await app.close();
      app = shared;
    }
  });

  test("checkpoints open at 0, 10 and 20 entries; the 26th removes the oldest, also in the store", async () => {
    await freshBoard();
    const boardId = await activeBoardId();
    for (let n = 2; n <= 25; n += 1) await addCard(`Card ${n}`, { forceRevision: true });
    const full = await history();
    assert.equal(full.length, 25);
    assert.deepEqual(
      [full[24].kind, full[14].kind, full[4].kind],
      ["checkpoint", "checkpoint", "checkpoint"],
      "opened when 0, 10 and 20 entries existed",
    );

    await addCard("Card 26", { forceRevision: true });
    const trimmed = await history();
    assert.equal(trimmed.length, 25);
    assert.equal(trimmed.at(-1).id, full[23].id, "the oldest is gone and the 25th is now the oldest");
    assert.equal(trimmed.at(-1).kind, "checkpoint");
    const rows = await storedRows(boardId);
    assert.deepEqual(
      rows.map((row) => row.id),
      trimmed.map((entry) => entry.id),
    );
    assert.deepEqual(rows.at(-1), { ...rows.at(-1), kind: "checkpoint", hasDelta: false });
    assert.equal(rows.filter((row) => row.kind === "checkpoint").length, 3);
  });

  test("the history survives a reload and a switch of boards, and the next edit groups into it", async () => {
    await freshBoard("First board");
    const first = await activeBoardId();
    await addCard("On the first board");
    await createBoard(app.page, "Second board", "bugs");
    await settled();
    await addCard("On the second board", { forceRevision: true });
    const second = await history();

    await reloadApp(app.page);
    await settled();
    assert.deepEqual(await history(), second);
    await openHistory();
    assert.deepEqual(
      (await historyRows()).map((row) => [row.heading, row.counts]),
      [
        ["Latest saved state", "3 lists · 1 card · 1 release"],
        ["Saved revision", "3 lists · 0 cards · 1 release"],
      ],
    );
    await app.page.keyboard.press("Escape");

    await app.page.click("#boardSwitcherButton");
    await app.page.click(`#boardList [data-board-id="${first}"]`);
    await settled();
    await openHistory();
    const rows = await historyRows();
    assert.deepEqual(rows[0].changes, ["Initial board state", "Added On the first board"]);
    assert.equal(rows.length, 1);
    await app.page.keyboard.press("Escape");

    const before = await history();
    await addCard("After the reload");
    const afterEdit = await history();
    assert.equal(afterEdit.length, before.length, "grouped into the stored newest entry");
    assert.equal(afterEdit[0].id, before[0].id);
    assert.deepEqual(afterEdit[0].changes.at(-1), "Added After the reload");

    // Deleting the board takes its stored history with it; the other board keeps its own.
    assert.notDeepEqual(await storedRows(first), []);
    await app.page.click("#boardMenuButton");
    await app.page.click('[data-board-action="delete"]');
    await app.page.click("#actionConfirmSubmit");
    await app.page.waitForFunction(() => document.getElementById("activeBoardName").textContent === "Second board");
    for (let attempt = 0; (await storedRows(first)).length && attempt < 50; attempt += 1) await settled();
    assert.deepEqual(await storedRows(first), []);
    assert.equal((await storedRows(await activeBoardId())).length, second.length);
    assert.deepEqual(app.pageErrors, []);
  });
});

describe("restoring", () => {
  test("restoring the third entry, with and without a safety copy", async () => {
    const cases = [
      // [name, change made without saving before the restore, safety copy expected]
      ["every save grouped into the newest entry", false, false],
      ["the board differs from the newest entry", true, true],
    ];
    for (const [name, unsaved, safety] of cases) {
      await freshBoard();
      for (const title of ["Alpha", "Beta", "Gamma"]) await addCard(title, { forceRevision: true });
      if (unsaved) {
        await app.page.evaluate(() => {
          const { api } = globalThis.__tambryStorageFaults;
          api.state.boards[0].lists[0].cards.push({ id: "card_unsaved", title: "Unsaved" });
        });
      }
      const before = await history();
      await openHistory();
      assert.deepEqual(
        (await historyRows()).map((row) => row.restorable),
        [false, true, true, true],
        name,
      );
      const question = await restoreRow(2);
      const createdAt = await app.page.evaluate(
        (iso) =>
          new Intl.DateTimeFormat(undefined, {
            month: "short",
            day: "numeric",
            hour: "numeric",
            minute: "2-digit",
          }).format(new Date(iso)),
        before[2].createdAt,
      );
      assert.deepEqual(question, {
        title: "Restore this revision?",
        intro: `Return the board to ${createdAt}.`,
        warning: "Current board changes will be replaced.",
        note: "Tambry will keep a safety revision of the current state first.",
        button: "Restore revision",
      });
      assert.equal(await app.page.textContent("#toastMessage"), "Board revision restored", name);
      assert.deepEqual(await cardTitles(), ["Alpha"], name);
      const entries = await history();
      const added = entries.slice(0, entries.length - before.length);
      assert.deepEqual(
        added.map((entry) => entry.changes.at(-1)),
        safety
          ? [`Restored revision from ${createdAt}`, "Safety copy before restore"]
          : [`Restored revision from ${createdAt}`],
        name,
      );
      assert.deepEqual(
        entries.slice(added.length).map((entry) => entry.id),
        before.map((entry) => entry.id),
        `${name}: the restored board keeps the full history`,
      );
      assert.equal(await app.page.evaluate(() => document.activeElement?.id), "boardMenuButton", name);
    }
    assert.deepEqual(app.pageErrors, []);
  });

  test("the restore question names the time the list shows for an entry with grouped edits", async () => {
    await freshBoard();
    for (const title of ["Alpha", "Beta"]) await addCard(title, { forceRevision: true });
    // The entry to restore was opened 40 minutes before its last grouped edit.
    await app.page.evaluate((window) => {
      const { api } = globalThis.__tambryStorageFaults;
      const entry = api.state.boards[0].revisions[1];
      entry.createdAt = new Date(Date.parse(entry.updatedAt) - window).toISOString();
    }, 40 * MINUTE);
    await openHistory();
    const listed = await app.page.locator("#revisionHistoryDialog .revision-time").nth(1).textContent();
    const label = await app.page.locator("#revisionHistoryDialog .revision-restore").nth(1).getAttribute("aria-label");
    const question = await restoreRow(1);
    assert.equal(question.intro, `Return the board to ${listed}.`);
    assert.equal(label, `Restore revision from ${listed}`);
    assert.equal((await history())[0].changes.at(-1), `Restored revision from ${listed}`);
    assert.deepEqual(await cardTitles(), ["Alpha"]);
    assert.deepEqual(app.pageErrors, []);
  });

  test("inline images come back by attachment id, else a placeholder is kept and counted", async () => {
    const cases = [
      ["the attachment is still on the board", false, "Board revision restored", IMAGE, false],
      [
        "the attachment was removed",
        true,
        "Board restored, but 1 old embedded image was unavailable. The attachment placeholder was kept.",
        "",
        true,
      ],
    ];
    for (const [name, removeAttachment, toast, url, placeholder] of cases) {
      await freshBoard();
      await addCard(
        "Screenshot card",
        { forceRevision: true },
        {
          attachments: [{ id: "attachment_shot", label: "Shot", url: IMAGE, isImage: true }],
        },
      );
      const stored = await app.page.evaluate(
        () => globalThis.__tambryStorageFaults.api.state.boards[0].revisions[0].delta.cards.upsert[0].card.attachments,
      );
      assert.deepEqual(stored, [
        {
          id: "attachment_shot",
          label: "Shot",
          url: "",
          isImage: true,
          legacyImageUnavailable: false,
          embeddedImageOmitted: true,
        },
      ]);
      await app.page.evaluate((remove) => {
        const { api } = globalThis.__tambryStorageFaults;
        const card = api.state.boards[0].lists[0].cards[0];
        card.title = "Renamed";
        if (remove) card.attachments = [];
        api.saveState({ forceRevision: true });
      }, removeAttachment);
      await settled();
      await openHistory();
      await restoreRow(1);
      assert.equal(await app.page.textContent("#toastMessage"), toast, name);
      const attachment = await app.page.evaluate(
        () => globalThis.__tambryStorageFaults.api.state.boards[0].lists[0].cards[0].attachments[0],
      );
      assert.equal(attachment.url, url, name);
      assert.equal(attachment.legacyImageUnavailable, placeholder, name);
      assert.equal("embeddedImageOmitted" in attachment, false, name);
      const diagnostics = await diagnosticsMatching(app.page, /legacy image attachment could not be recovered/);
      assert.deepEqual(
        diagnostics.map((event) => [event.area, event.message]),
        placeholder ? [["Revision restore", "1 legacy image attachment could not be recovered."]] : [],
        name,
      );
    }
  });

  test("a reload after any write of a restore finds the old board or the restored one, and nothing lost", async () => {
    await freshBoard();
    for (const title of ["Alpha", "Beta", "Gamma"]) await addCard(title, { forceRevision: true });
    // An unsaved change makes the restore write a safety copy as well.
    await app.page.evaluate(() => {
      const { api } = globalThis.__tambryStorageFaults;
      api.state.boards[0].lists[0].cards.push({ id: "card_unsaved", title: "Unsaved" });
    });
    const boardId = await activeBoardId();
    const start = await app.page.evaluate(() => globalThis.__idbCommits.length);
    await openHistory();
    await restoreRow(2);
    const outcome = await app.page.evaluate(
      async ({ boardId, start }) => {
        const { api } = globalThis.__tambryStorageFaults;
        const core = globalThis.TambryCore;
        const commits = globalThis.__idbCommits;
        // What the stores held before the restore: replay every earlier commit.
        let live = null;
        const rows = new Map();
        const replay = (commit) => {
          for (const operation of commit.operations) {
            if (commit.database === "tambry-live-state" && operation.op === "put") live = operation.value.data;
            if (commit.database !== "tambry-revision-history") continue;
            if (operation.op === "put") rows.set(operation.value.key, operation.value);
            else rows.delete(operation.key);
          }
        };
        commits.slice(0, start).forEach(replay);
        const text = (board) => JSON.stringify(board);
        const oldBoard = core.revisionSnapshot(api.state.boards[0]);
        const states = [];
        const check = () => {
          const board = live.boards.find((candidate) => candidate.id === boardId);
          const list = [...rows.values()]
            .filter((row) => row.boardId === boardId)
            .map((row) => row.data)
            .sort((a, b) => Date.parse(b.updatedAt) - Date.parse(a.updatedAt));
          const rebuilt = list.map((entry) => core.rebuildRevision(list, entry.id));
          states.push({
            live: board.lists[0].cards.map((card) => card.title).join(","),
            broken: rebuilt.filter((result) => result.problem).length,
            kept: rebuilt.some(
              (result) => result.state && result.state.lists[0].cards.some((card) => card.id === "card_unsaved"),
            ),
          });
        };
        check();
        for (const commit of commits.slice(start)) {
          replay(commit);
          check();
        }
        return { states, final: text(core.revisionSnapshot(api.state.boards[0])), old: text(oldBoard) };
      },
      { boardId, start },
    );
    const lives = [...new Set(outcome.states.map((state) => state.live))];
    assert.deepEqual(lives, ["Alpha,Beta,Gamma", "Alpha"], "only the old and the restored board are ever stored");
    for (const state of outcome.states.slice(1)) {
      assert.equal(state.broken, 0, "every stored entry can be rebuilt after every write");
      assert.equal(state.kept, true, "the unsaved change is in the history from the safety copy on");
    }

    await reloadApp(app.page);
    await settled();
    assert.deepEqual(await cardTitles(), ["Alpha"]);
    const entries = await history();
    assert.match(entries[0].changes.at(-1), /^Restored revision from /);
    assert.equal(entries[1].changes.at(-1), "Safety copy before restore");
    assert.deepEqual(app.pageErrors, []);
  });
});

describe("stored histories that cannot be fully rebuilt", () => {
  // Writes rows straight into the revision store, as an older build or a damaged store left
  // them, then reloads.
  function writeRows(rows, remove = []) {
    return app.page.evaluate(
      ({ rows, remove }) =>
        new Promise((resolve, reject) => {
          const request = indexedDB.open("tambry-revision-history");
          request.onsuccess = () => {
            const database = request.result;
            const transaction = database.transaction("revisions", "readwrite");
            const store = transaction.objectStore("revisions");
            for (const row of rows) store.put(row);
            for (const key of remove) store.delete(key);
            transaction.oncomplete = () => {
              database.close();
              resolve();
            };
            transaction.onabort = () => reject(transaction.error);
          };
        }),
      { rows, remove },
    );
  }

  const storedLiveBoards = () =>
    app.page.evaluate(() =>
      JSON.stringify(globalThis.TambryCore.compactStoredState(globalThis.__tambryStorageFaults.api.state).boards),
    );

  test("the dialog lists what it can rebuild, says what it cannot, and leaves the board alone", async () => {
    await freshBoard("Chain board");
    for (const title of ["Alpha", "Beta", "Gamma"]) await addCard(title, { forceRevision: true });
    const chainBoard = await activeBoardId();
    const chain = await storedRows(chainBoard);
    await createBoard(app.page, "Headless board", "mod");
    await settled();
    for (const title of ["One", "Two"]) await addCard(title, { forceRevision: true });
    const headlessBoard = await activeBoardId();
    const headless = await storedRows(headlessBoard);

    // The chain board: its third entry saved against another state, a row that is not JSON,
    // and rows of a board that no longer exists. The headless board: its checkpoint is gone.
    const damaged = await app.page.evaluate(
      ({ boardId, key }) =>
        new Promise((resolve) => {
          const request = indexedDB.open("tambry-revision-history");
          request.onsuccess = () => {
            const database = request.result;
            const read = database.transaction("revisions").objectStore("revisions").get(key);
            read.onsuccess = () => {
              database.close();
              const row = read.result;
              row.data.baseFingerprint = "f".repeat(64);
              resolve([
                row,
                { key: `${boardId}:revision_text`, boardId, updatedAt: "2026-01-01T00:00:00.000Z", data: "{not json" },
                {
                  key: "board_gone:revision_1",
                  boardId: "board_gone",
                  updatedAt: "2026-01-01T00:00:00.000Z",
                  data: { id: "revision_1", kind: "delta", delta: {} },
                },
              ]);
            };
          };
        }),
      { boardId: chainBoard, key: chain[1].key },
    );
    await writeRows(damaged, [headless.at(-1).key]);
    const liveBefore = await storedLiveBoards();

    await reloadApp(app.page);
    await settled();
    await openHistory();
    const headlessRows = await historyRows();
    assert.deepEqual(
      headlessRows.map((row) => [row.counts, row.restorable]),
      [
        ["Cannot be rebuilt", false],
        ["Cannot be rebuilt", false],
      ],
    );
    assert.match(headlessRows[1].problem, /checkpoint this revision builds on is missing/);
    await app.page.keyboard.press("Escape");

    await app.page.click("#boardSwitcherButton");
    await app.page.click(`#boardList [data-board-id="${chainBoard}"]`);
    await settled();
    await openHistory();
    assert.equal(
      await app.page.textContent("#revisionHistoryDialog .revision-history > .revision-problem"),
      "1 saved revision could not be read and is not listed.",
    );
    const chainRows = await historyRows();
    assert.deepEqual(
      chainRows.map((row) => [row.counts, row.restorable]),
      [
        ["Cannot be rebuilt", false],
        ["Cannot be rebuilt", false],
        ["3 lists · 1 card · 1 release", true],
        ["3 lists · 0 cards · 1 release", true],
      ],
    );
    assert.match(chainRows[1].problem, /saved against a state that is no longer in the history/);
    await app.page.keyboard.press("Escape");
    assert.equal(
      await storedLiveBoards(),
      liveBefore.replace(/"activeBoardId":"[^"]*"/, (match) => match),
    );
    assert.ok((await diagnosticsMatching(app.page, /^1 saved revision of a board could not be read\.$/)).length);

    // The next edit of the chain board starts a new checkpoint, so its history records again.
    await addCard("Delta");
    const entries = await history();
    assert.equal(entries[0].kind, "checkpoint");
    await openHistory();
    assert.equal((await historyRows())[0].counts, "3 lists · 4 cards · 1 release");
    await app.page.keyboard.press("Escape");
    assert.deepEqual(app.pageErrors, []);
  });

  test("a history over the text budget, written by an older build, is listed and trimmed at the next edit", async () => {
    await freshBoard("Heavy board");
    const boardId = await activeBoardId();
    await app.page.evaluate(
      async ({ boardId }) => {
        const { api } = globalThis.__tambryStorageFaults;
        const core = globalThis.TambryCore;
        const board = api.state.boards[0];
        const rows = [];
        for (let index = 0; index < 5; index += 1) {
          board.lists[0].cards = Array.from({ length: 40 }, (_, n) => ({
            id: `card_heavy_${n}`,
            title: `Heavy ${index}-${n}`,
            description: "x".repeat(10000),
          }));
          const snapshot = core.revisionSnapshot(board);
          const at = new Date(Date.UTC(2026, 0, 1 + index)).toISOString();
          const data = {
            id: `revision_old_${index}`,
            createdAt: at,
            updatedAt: at,
            changes: [`Old build ${index}`],
            fingerprint: await core.strongRevisionFingerprint(snapshot),
            kind: "checkpoint",
            snapshot,
          };
          rows.push({ key: `${boardId}:${data.id}`, boardId, updatedAt: at, data });
        }
        board.lists[0].cards = [];
        api.saveState();
        await api.revisionRecordingSettled();
        await new Promise((resolve) => {
          const request = indexedDB.open("tambry-revision-history");
          request.onsuccess = () => {
            const database = request.result;
            const transaction = database.transaction("revisions", "readwrite");
            const store = transaction.objectStore("revisions");
            store.clear();
            for (const row of rows) store.put(row);
            transaction.oncomplete = () => {
              database.close();
              resolve();
            };
          };
        });
      },
      { boardId },
    );
    await reloadApp(app.page);
    await settled();
    await openHistory();
    const rows = await historyRows();
    assert.deepEqual(
      rows.map((row) => [row.changes[0], row.counts]),
      [4, 3, 2, 1, 0].map((index) => [`Old build ${index}`, "3 lists · 40 cards · 1 release"]),
    );
    await app.page.keyboard.press("Escape");

    await addCard("Light");
    const stored = await app.page.evaluate(() => {
      const board = globalThis.__tambryStorageFaults.api.state.boards[0];
      return { count: board.revisions.length, length: JSON.stringify(board.revisions).length };
    });
    assert.ok(stored.length <= 1500000, `${stored.length} characters`);
    assert.equal(stored.count, 4, "the two oldest entries went");
    const storedIds = (await storedRows(boardId)).map((row) => row.id);
    assert.deepEqual(
      storedIds,
      (await history()).map((entry) => entry.id),
    );
    assert.equal((await history()).at(-1).kind, "checkpoint");
    assert.deepEqual(app.pageErrors, []);
  });
});
