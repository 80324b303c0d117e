// A deterministic workspace with one large board, shaped like real use: most cards hold only
// a title and a release, some carry a description, a label, a checklist or a comment. Cards
// are hydrated, as they are in memory.
import { hydrateCardDefaults } from "../../web/core/cards.js";
import { TRIAGE_STAGES } from "../../web/core/constants.js";

function uuidLike(index) {
  const hex = index.toString(16).padStart(12, "0");
  return `7c9e6679-7425-40de-944b-${hex}`;
}

function card(index) {
  const value = {
    id: `card_${uuidLike(index)}`,
    title: `Card ${index}: texture flickers when the inventory opens`,
    createdAt: new Date(Date.UTC(2026, 0, 1, 0, index)).toISOString(),
    targetReleaseId: "release_7c9e6679-7425-40de-944b-a0b1c2d3e4f5",
  };
  if (index % 3 === 0) value.description = "Seen on the second load after switching worlds. Happens with shaders on.";
  if (index % 4 === 0) value.label = "blue";
  if (index % 5 === 0) value.priority = "p2";
  if (index % 7 === 0)
    value.checklist = [{ id: `check_${uuidLike(index)}`, text: "Reproduce on a clean profile", done: false }];
  if (index % 11 === 0) {
    value.comments = [{ id: `comment_${uuidLike(index)}`, text: "Confirmed.", createdAt: "2026-01-02T10:00:00.000Z" }];
  }
  return hydrateCardDefaults(value);
}

export function largeBoard(cardCount = 5000) {
  const lists = Array.from({ length: 8 }, (_, index) => ({
    id: `list_${uuidLike(index)}`,
    name: `List ${index}`,
    cards: [],
  }));
  const triage = TRIAGE_STAGES.map((stage) => ({ ...stage, cards: [], showOnMainBoard: false }));
  const containers = [...lists, ...triage];
  for (let index = 0; index < cardCount; index += 1) containers[index % containers.length].cards.push(card(index));
  return {
    id: "board_7c9e6679-7425-40de-944b-000000000001",
    name: "Large board",
    schemaVersion: 11,
    createdAt: "2026-01-01T00:00:00.000Z",
    theme: "foundry",
    compactMode: false,
    truncateChangelogComments: false,
    promptForCompletedCategory: true,
    modUrl: "",
    modLinkText: "",
    lists,
    triage,
    suggestions: [],
    releases: [
      {
        id: "release_7c9e6679-7425-40de-944b-a0b1c2d3e4f5",
        version: "1.0.0",
        status: "draft",
        createdAt: "2026-01-01T00:00:00.000Z",
      },
    ],
    activeReleaseId: "release_7c9e6679-7425-40de-944b-a0b1c2d3e4f5",
    versionIncrementMode: "patch",
    revisions: [],
    savedViews: [],
    cardTemplates: [],
    customFieldDefinitions: [],
    automationRules: [],
  };
}

// Median time in milliseconds of `rounds` runs of each task, run alternately so that noise
// from other work on the machine falls on both sides of a ratio alike.
export function medianTimes(tasks, rounds) {
  const samples = tasks.map(() => []);
  for (let round = 0; round < rounds; round += 1) {
    tasks.forEach((task, index) => {
      const start = performance.now();
      task();
      samples[index].push(performance.now() - start);
    });
  }
  return samples.map((times) => times.sort((a, b) => a - b)[Math.floor(times.length / 2)]);
}
