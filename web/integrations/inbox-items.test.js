import assert from "node:assert/strict";
import test from "node:test";
import { byTimeDescending, cardsById, dueItems, messageItems, viewerItems } from "./inbox-items.js";

const NOW = new Date(2027, 0, 3, 12, 0, 0);

function board() {
  return {
    lists: [
      {
        id: "l1",
        name: "Doing",
        cards: [
          { id: "overdue", title: "Overdue", dueDate: "2026-12-20" },
          { id: "seventh", title: "Seventh day", dueDate: "2027-01-09" },
          { id: "eighth", title: "Too far", dueDate: "2027-01-10" },
          { id: "undated", title: "No date" },
        ],
      },
      { id: "l2", name: "Completed", cards: [{ id: "done", title: "Done", dueDate: "2027-01-04" }] },
    ],
    triage: [
      { id: "info", name: "Needs info", cards: [{ id: "t1", title: "Report", dueDate: "2027-01-05" }] },
      { id: "resolved", name: "Resolved", cards: [{ id: "t2", title: "Fixed", dueDate: "2027-01-05" }] },
    ],
    suggestions: [],
  };
}

test("due work is open work whose due day ends within seven days, overdue included", () => {
  assert.deepEqual(
    dueItems(board(), NOW).map((item) => item.cardId),
    ["overdue", "seventh", "t1"],
  );
  assert.match(dueItems(board(), NOW)[2].text, /^Needs info · due /);
});

test("inbox rows name the card, fall back for missing text and sort newest first", () => {
  const cards = cardsById(board());
  const messages = messageItems(
    [
      {
        id: "m1",
        card_id: "t1",
        visibility: "private",
        author_name: "Ann",
        body: "<img src=x>",
        created_at: "2027-01-03T09:00:00Z",
        read_at: null,
      },
      {
        id: "m2",
        card_id: "gone",
        visibility: "public",
        body: "",
        discord_created_at: "2027-01-02T09:00:00Z",
        created_at: "2027-01-03T11:00:00Z",
        read_at: "x",
      },
    ],
    cards,
  );
  assert.deepEqual(
    messages.map(({ kind, tag, title, text, time, unread }) => [kind, tag, title, text, time, unread]),
    [
      ["Private Discord", "Private", "Report", "Ann: <img src=x>", "2027-01-03T09:00:00Z", true],
      ["Public Discord", "Public", "Linked report", "Discord user: Attachment added", "2027-01-02T09:00:00Z", false],
    ],
  );
  const viewers = viewerItems([{ card_id: "gone", body: "hi", created_at: "2027-01-03T10:00:00Z" }], cards);
  assert.deepEqual([viewers[0].title, viewers[0].text], ["Shared card", "Viewer: hi"]);
  const sorted = byTimeDescending([...messages, ...viewers, ...dueItems(board(), NOW)]);
  assert.deepEqual(
    sorted.map((item) => item.time),
    ["2027-01-09", "2027-01-05", "2027-01-03T10:00:00Z", "2027-01-03T09:00:00Z", "2027-01-02T09:00:00Z", "2026-12-20"],
  );
});
