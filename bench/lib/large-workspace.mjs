// Deterministic large workspaces, shaped like the boards people keep: main lists plus the
// triage and suggestions workflows; most cards hold a title and a release, and a seeded share
// carries descriptions of varied length, checklists, labels, priorities, due dates, links to
// other cards, activity, comments and now and then an inline image placeholder. Cards are
// hydrated, as they are in memory. Shared by the benchmarks and the browser tests.
import { hydrateCardDefaults } from "../../web/core/cards.js";
import { SUGGESTION_STAGES, TRIAGE_STAGES } from "../../web/core/constants.js";
import { seededRandom } from "./seeded-random.mjs";

export const GROWTH_SIZES = [5000, 20000, 50000];
const RELEASE_ID = "release_7c9e6679-7425-40de-944b-a0b1c2d3e4f5";
const LIST_COUNT = 8;
// The smallest valid PNG, as older versions embedded covers.
const IMAGE_PLACEHOLDER =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=";
const WORDS = (
  "the inventory opens after switching worlds crash when loading save shaders texture flickers server " +
  "console player disconnects config resets update chunk generation stalls tooltip overlaps hotbar scaling " +
  "controller menus audio desync villager trades difficulty localise settings screen copper tools"
).split(" ");
const LABELS = ["blue", "purple", "green", "yellow", "red"];
const PRIORITIES = ["p0", "p1", "p2", "p3"];

function uuidLike(index) {
  const hex = index.toString(16).padStart(12, "0");
  return `7c9e6679-7425-40de-944b-${hex}`;
}

function sentence(random, words) {
  const out = [];
  for (let index = 0; index < words; index += 1) out.push(WORDS[Math.floor(random() * WORDS.length)]);
  return out.join(" ");
}

function stamp(minutes) {
  return new Date(Date.UTC(2026, 0, 1) + minutes * 60000).toISOString();
}

function card(index, random, prefix) {
  const id = `${prefix}_${uuidLike(index)}`;
  const value = {
    id,
    title: `Card ${index}: ${sentence(random, 3 + Math.floor(random() * 8))}`,
    createdAt: stamp(index),
    targetReleaseId: RELEASE_ID,
  };
  const roll = random();
  // Descriptions: most short, some a paragraph, a few long write-ups.
  if (roll < 0.35) value.description = sentence(random, 8 + Math.floor(random() * 30));
  else if (roll < 0.42) value.description = sentence(random, 150 + Math.floor(random() * 250));
  if (random() < 0.3) value.label = LABELS[Math.floor(random() * LABELS.length)];
  if (random() < 0.25) value.priority = PRIORITIES[Math.floor(random() * PRIORITIES.length)];
  if (random() < 0.12) value.dueDate = stamp(index * 97).slice(0, 10);
  if (random() < 0.15) {
    value.checklist = Array.from({ length: 1 + Math.floor(random() * 5) }, (_, item) => ({
      id: `check_${uuidLike(index * 8 + item)}`,
      text: sentence(random, 4),
      done: random() < 0.5,
    }));
  }
  if (random() < 0.1) {
    value.comments = [{ id: `comment_${uuidLike(index)}`, text: sentence(random, 10), createdAt: stamp(index + 60) }];
  }
  if (random() < 0.2) {
    value.activity = Array.from({ length: 1 + Math.floor(random() * 3) }, (_, entry) => ({
      id: `activity_${uuidLike(index * 4 + entry)}`,
      text: entry === 0 ? "Card created" : `Moved to List ${entry}`,
      createdAt: stamp(index + entry),
    }));
  }
  if (index > 0 && random() < 0.05) {
    value.linkedCards = [{ cardId: `card_${uuidLike(Math.floor(random() * index))}`, type: "related" }];
  }
  if (random() < 0.002) {
    value.attachments = [
      { id: `attachment_${uuidLike(index)}`, label: "Screenshot", url: IMAGE_PLACEHOLDER, isImage: true },
    ];
  }
  return hydrateCardDefaults(value);
}

// One board of `cardCount` cards: about 70 % on eight main lists, 20 % over the triage stages
// and 10 % over the suggestion stages.
export function largeBoard(cardCount = 5000, { seed = 1 } = {}) {
  const random = seededRandom(seed);
  const lists = Array.from({ length: LIST_COUNT }, (_, index) => ({
    id: `list_${uuidLike(index)}`,
    name: `List ${index}`,
    cards: [],
  }));
  const triage = TRIAGE_STAGES.map((stage) => ({ ...stage, cards: [], showOnMainBoard: false }));
  const suggestions = SUGGESTION_STAGES.map((stage) => ({ ...stage, cards: [], showOnMainBoard: false }));
  for (let index = 0; index < cardCount; index += 1) {
    const where = random();
    if (where < 0.7) lists[index % lists.length].cards.push(card(index, random, "card"));
    else if (where < 0.9) triage[index % triage.length].cards.push(card(index, random, "card"));
    else suggestions[index % suggestions.length].cards.push(card(index, random, "card"));
  }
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
    suggestions,
    releases: [{ id: RELEASE_ID, version: "1.0.0", status: "draft", createdAt: "2026-01-01T00:00:00.000Z" }],
    activeReleaseId: RELEASE_ID,
    versionIncrementMode: "patch",
    revisions: [],
    savedViews: [],
    cardTemplates: [],
    customFieldDefinitions: [],
    automationRules: [],
  };
}

export function largeWorkspace(cardCount = 5000, options = {}) {
  const board = largeBoard(cardCount, options);
  return { schemaVersion: 11, boards: [board], activeBoardId: board.id };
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
