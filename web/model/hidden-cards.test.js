// What the filters hide, as counted in the filter pass and said to the user: the tallies per
// filter, the badge that counts the release filter only while it hides cards, the line above
// the cards and the note of an edit that took its card out of the filters.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { FILTER_ALL_RELEASES, FILTER_CRITICAL, FILTER_UNSCHEDULED } from "../core/constants.js";
import { activeFilterCount, applyViewFilters, filterMisses } from "./filters.js";
import { filterExitNote, hiddenCardsSummary } from "./hidden-cards.js";

const NEXT = "release_next";
const SHIPPED = "release_shipped";
const board = {
  releases: [
    { id: SHIPPED, version: "1.0.0", status: "published" },
    { id: NEXT, version: "1.0.1", status: "draft" },
  ],
};
const NO_FILTERS = { text: "", label: "", priority: "" };

const card = (id, fields = {}) => ({
  card: { id, title: id, label: "", priority: "", targetReleaseId: NEXT, ...fields },
});
const entries = [
  card("alpha", { label: "red", priority: "p0" }),
  card("beta", { priority: "p1" }),
  card("gamma", { targetReleaseId: SHIPPED }),
  card("delta", { targetReleaseId: SHIPPED, priority: "p1" }),
  card("epsilon", { targetReleaseId: "" }),
];

function summary(filters, release, list = entries) {
  const full = { ...NO_FILTERS, ...filters };
  const result = applyViewFilters(list, full, release);
  return { result, line: hiddenCardsSummary(result, full, release, board) };
}

describe("the filter pass counts what each filter leaves out", () => {
  test("tallies, shown entries and the unscheduled part of the release's", () => {
    const { result } = summary({ priority: FILTER_CRITICAL }, NEXT);
    assert.deepEqual(
      result.entries.map((entry) => entry.card.id),
      ["alpha", "beta"],
    );
    assert.deepEqual(result.hiddenBy, { release: 3, text: 0, label: 0, priority: 2 });
    assert.equal(result.total, 5);
    assert.equal(result.unscheduledOutside, 1);
  });

  test("a card's misses name every filter that leaves it out", () => {
    const gamma = entries[2].card;
    assert.deepEqual(filterMisses(gamma, { text: "zzz", label: "red", priority: "p0" }, NEXT), [
      "release",
      "text",
      "label",
      "priority",
    ]);
    assert.deepEqual(filterMisses(gamma, NO_FILTERS, FILTER_ALL_RELEASES), []);
  });
});

describe("the badge", () => {
  const cases = [
    ["an empty board under its release", [], NO_FILTERS, NEXT, 0],
    ["every card in the release", entries.slice(0, 2), NO_FILTERS, NEXT, 0],
    ["the release hides cards", entries, NO_FILTERS, NEXT, 1],
    ["all releases", entries, NO_FILTERS, FILTER_ALL_RELEASES, 0],
    ["a keyword counts even when it hides nothing", entries.slice(0, 2), { text: "a" }, NEXT, 1],
    ["a blank keyword is no filter", entries, { text: "   " }, FILTER_ALL_RELEASES, 0],
    ["every filter", entries, { text: "a", label: "red", priority: "p0" }, NEXT, 4],
  ];
  for (const [name, list, filters, release, count] of cases) {
    test(name, () => {
      const full = { ...NO_FILTERS, ...filters };
      assert.equal(activeFilterCount(full, applyViewFilters(list, full, release)), count);
    });
  }
});

describe("the line above the cards", () => {
  const [alpha, , , delta, epsilon] = entries;
  const cases = [
    ["nothing hidden", {}, FILTER_ALL_RELEASES, entries, null],
    [
      "cards of both kinds outside",
      {},
      SHIPPED,
      entries,
      ["Release 1.0.0 · 3 cards in other releases or unscheduled", ["release"]],
    ],
    [
      "one card in another release",
      {},
      NEXT,
      [alpha, delta],
      ["Release 1.0.1 · 1 card in other releases", ["release"]],
    ],
    ["unscheduled cards only", {}, NEXT, [alpha, epsilon], ["Release 1.0.1 · 1 unscheduled card", ["release"]]],
    ["the unscheduled filter", {}, FILTER_UNSCHEDULED, entries, ["Unscheduled · 4 cards in releases", ["release"]]],
    [
      "release and priority",
      { priority: "p1" },
      NEXT,
      entries,
      ["Release 1.0.1 · Priority P1 · 4 cards hidden", ["release", "priority"]],
    ],
    [
      "label and critical work over every release",
      { label: "red", priority: FILTER_CRITICAL },
      FILTER_ALL_RELEASES,
      entries,
      ["Label Red · Priority P0 and P1 · 4 cards hidden", ["label", "priority"]],
    ],
    [
      "a search that matches",
      { text: "alp" },
      FILTER_ALL_RELEASES,
      entries,
      ["Search “alp” · 4 cards hidden", ["text"]],
    ],
    [
      "a search matching only cards of other releases",
      { text: "gamma" },
      NEXT,
      entries,
      ["Release 1.0.1 · Search “gamma” · 5 cards hidden", ["release", "text"]],
    ],
  ];
  for (const [name, filters, release, list, expected] of cases) {
    test(name, () => {
      const { line } = summary(filters, release, list);
      assert.deepEqual(line && [line.text, line.clears, line.noMatch], expected && [...expected, false]);
    });
  }

  test("a search that matches nothing says so, on a full board and an empty one", () => {
    for (const list of [entries, []]) {
      const { line } = summary({ text: " zebra " }, NEXT, list);
      assert.deepEqual(line, { text: "No cards match “zebra”", clears: ["text"], noMatch: true });
    }
  });
});

describe("the note of an edit that hid its card", () => {
  const cases = [
    ["unscheduled", { targetReleaseId: "" }, NO_FILTERS, NEXT, "now in Unscheduled, hidden by the release filter"],
    [
      "another release",
      { targetReleaseId: SHIPPED },
      NO_FILTERS,
      NEXT,
      "now in release 1.0.0, hidden by the release filter",
    ],
    ["a priority change", { priority: "p3" }, { priority: FILTER_CRITICAL }, NEXT, "hidden by the priority filter"],
    [
      "several filters",
      { title: "renamed", label: "", targetReleaseId: "" },
      { text: "alpha", label: "red" },
      NEXT,
      "now in Unscheduled, hidden by the release filter, the search “alpha” and the label filter",
    ],
    ["still shown", {}, NO_FILTERS, NEXT, ""],
  ];
  for (const [name, fields, filters, release, note] of cases) {
    test(name, () => {
      const edited = { ...entries[0].card, ...fields };
      const full = { ...NO_FILTERS, ...filters };
      assert.equal(filterExitNote(edited, filterMisses(edited, full, release), full, board), note);
    });
  }
});
