// The undo point in Chromium: a risky action captured before it changes the board is undone
// through the toast's Undo button within 15 seconds, at most once, and never after; the
// keyboard's undo leaves a text field's own undo alone.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { waitForToast } from "./support/actions.mjs";
import { createBoard, injectStorageFaults, openPage, readLiveRow } from "./support/storage.mjs";

let app;

before(async () => {
  app = await launchApp();
  await injectStorageFaults(app.page);
  await app.page.clock.install();
  await openPage(app);
  await createBoard(app.page, "Undo board", "mod");
  await app.page.evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    api.state.boards[0].lists[0].cards.push({ id: "card_crash", title: "Crash on save" });
    api.saveState();
  });
});

after(() => app.close());

// Captures an undo point, moves the card to the next list as a move does, and confirms with
// the toast that offers Undo. Returns the list index the card is in afterwards.
function moveCard(label = "Move Crash on save") {
  return app.page.evaluate((undoLabel) => {
    const { api } = globalThis.__tambryStorageFaults;
    const board = api.state.boards[0];
    api.captureUndo(board, undoLabel);
    const from = board.lists.findIndex((list) => list.cards.some((card) => card.id === "card_crash"));
    const to = (from + 1) % board.lists.length;
    board.lists[to].cards.push(...board.lists[from].cards.splice(0));
    api.saveState();
    api.toast("Card moved", { undo: true });
    return to;
  }, label);
}

function cardListIndex() {
  return app.page.evaluate(() =>
    globalThis.__tambryStorageFaults.api.state.boards[0].lists.findIndex((list) =>
      list.cards.some((card) => card.id === "card_crash"),
    ),
  );
}

test("Undo within 15 seconds restores the board, records a forced revision and confirms", async () => {
  const start = await cardListIndex();
  assert.equal(await moveCard(), start + 1);
  await app.page.clock.fastForward(9000);
  await app.page.click("#toastActionButton");
  assert.equal(await cardListIndex(), start);
  await waitForToast(app.page, "Undid Move Crash on save");
  assert.equal(await app.page.isHidden("#toastActionButton"), true);
  // Forced: a new entry, although the move was saved seconds before into the current one.
  const newest = await app.page.waitForFunction(() => {
    const [entry, before] = globalThis.__tambryStorageFaults.api.state.boards[0].revisions;
    return entry?.changes.includes("Undid Move Crash on save") && { entry: entry.changes, before: before.changes };
  });
  const { entry, before } = await newest.jsonValue();
  assert.deepEqual(entry, ["Updated Crash on save", "Undid Move Crash on save"]);
  assert.ok(before.includes("Updated Crash on save"), JSON.stringify(before));
  await app.page.evaluate(() => globalThis.__tambryStorageFaults.api.writeLocalState(undefined, { notify: false }));
  const row = await readLiveRow(app.page);
  assert.equal(row.data.boards[0].lists[start].cards[0].id, "card_crash", "the undone board is saved");
  assert.equal(await app.page.evaluate(() => globalThis.__tambryStorageFaults.api.performUndo()), false, "only once");
});

test("the undo window ends after exactly 15,000 ms", async () => {
  const cases = [
    [15000, true],
    [15001, false],
    [16000, false],
  ];
  for (const [wait, undone] of cases) {
    await app.page.clock.pauseAt(await app.page.evaluate(() => Date.now() + 1000));
    const before = await cardListIndex();
    const moved = await moveCard();
    await app.page.clock.fastForward(wait);
    assert.equal(await app.page.isHidden("#toastActionButton"), true, "the toast's Undo is gone after 10 seconds");
    assert.equal(await app.page.evaluate(() => globalThis.__tambryStorageFaults.api.performUndo()), undone, `${wait}`);
    assert.equal(await cardListIndex(), undone ? before : moved, `${wait}`);
    await app.page.clock.resume();
  }
});

test("two undoable actions in a row: only the second is undone", async () => {
  const start = await cardListIndex();
  await moveCard("Move Crash on save");
  const afterFirst = await cardListIndex();
  await app.page.evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    api.captureUndo(api.state.boards[0], "Delete Backlog");
    api.state.boards[0].lists[2].name = "Renamed";
    api.saveState();
    api.toast("List deleted", { undo: true });
  });
  await app.page.click("#toastActionButton");
  await waitForToast(app.page, "Undid Delete Backlog");
  assert.equal(await cardListIndex(), afterFirst, "the first action stays");
  assert.notEqual(afterFirst, start);
  assert.notEqual(
    await app.page.evaluate(() => globalThis.__tambryStorageFaults.api.state.boards[0].lists[2].name),
    "Renamed",
  );
});

test("undo after the board was deleted does nothing", async () => {
  await app.page.evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    api.state.boards.push({ id: "board_other", name: "Other", lists: [] });
    const other = api.state.boards[1];
    api.captureUndo(other, "Purge Raw Intake");
    api.state.boards.splice(1, 1);
    api.saveState();
  });
  const result = await app.page.evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    return { undone: api.performUndo(), boards: api.state.boards.map((board) => board.id) };
  });
  assert.equal(result.undone, false);
  assert.equal(result.boards.length, 1);
  assert.deepEqual(app.pageErrors, []);
});

test("Ctrl+Z in a text field undoes the typing there; outside it, the last action", async () => {
  const start = await cardListIndex();
  const moved = await moveCard();
  await app.page.click("#searchInput");
  await app.page.keyboard.insertText("lantern");
  await app.page.keyboard.press("Control+z");
  assert.equal(await app.page.inputValue("#searchInput"), "", "the field's own undo");
  assert.equal(await cardListIndex(), moved, "the board is untouched");
  await app.page.evaluate(() => document.activeElement.blur());
  await app.page.keyboard.press("Control+z");
  await waitForToast(app.page, "Undid Move Crash on save");
  assert.equal(await cardListIndex(), start);
  assert.deepEqual(app.pageErrors, []);
});
