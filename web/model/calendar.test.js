import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { calendarGrid, cardsByDueDay, monthValue, parseMonthValue, shiftMonth, shownMonth } from "./calendar.js";

describe("the month grid", () => {
  const cases = [
    // [month, first key of the grid, muted days before the first]
    ["a month starting on Sunday (March 2026)", new Date(2026, 2, 1), "2026-03-01", 0],
    ["a month starting on Saturday (August 2026)", new Date(2026, 7, 1), "2026-07-26", 6],
    ["a month starting on Wednesday (January 2025)", new Date(2025, 0, 15), "2024-12-29", 3],
  ];
  for (const [name, month, firstKey, leading] of cases) {
    test(name, () => {
      const days = calendarGrid(month, new Date(2000, 0, 1));
      assert.equal(days.length, 42);
      assert.equal(days[0].key, firstKey);
      assert.equal(
        days.findIndex((day) => day.inMonth),
        leading,
      );
      assert.equal(days[leading].day, 1);
    });
  }

  test("the last day of a month shows muted in the next month's first week", () => {
    const days = calendarGrid(new Date(2026, 4, 1), new Date(2000, 0, 1));
    const april30 = days.find((day) => day.key === "2026-04-30");
    assert.deepEqual(april30, { key: "2026-04-30", day: 30, inMonth: false, today: false });
  });

  test("today is marked once, and days run across a daylight-saving change without repeats", () => {
    const days = calendarGrid(new Date(2026, 2, 1), new Date(2026, 2, 29, 18));
    assert.deepEqual(
      days.filter((day) => day.today).map((day) => day.key),
      ["2026-03-29"],
    );
    assert.equal(new Set(days.map((day) => day.key)).size, 42);
  });
});

describe("choosing the month", () => {
  const parseCases = [
    ["2026-02", "2026-02"],
    ["0999-12", "0999-12"],
    ["2026-13", null],
    ["2026-00", null],
    ["2026-2", null],
    ["2026-02-01", null],
    ["", null],
  ];
  for (const [text, expected] of parseCases) {
    test(`the field value ${JSON.stringify(text)}`, () => {
      const month = parseMonthValue(text);
      assert.equal(month && monthValue(month), expected);
    });
  }

  test("an invalid stored month falls back to the current one, and months roll over years", () => {
    const today = new Date(2026, 7, 24);
    assert.equal(monthValue(shownMonth(new Date("nonsense"), today)), "2026-08");
    assert.equal(monthValue(shownMonth(null, today)), "2026-08");
    assert.equal(monthValue(shiftMonth(new Date(2026, 11, 1), 1)), "2027-01");
    assert.equal(monthValue(shiftMonth(new Date(2026, 0, 1), -1)), "2025-12");
  });

  test("cards group by due day in their order, undated ones left out", () => {
    const cards = [{ id: "a", dueDate: "2026-08-02" }, { id: "b" }, { id: "c", dueDate: "2026-08-02" }];
    assert.deepEqual(
      [...cardsByDueDay(cards)].map(([key, day]) => [key, day.map((card) => card.id)]),
      [["2026-08-02", ["a", "c"]]],
    );
  });
});
