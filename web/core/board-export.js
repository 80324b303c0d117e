// The board file: its format names and limits, and the check an imported file must pass before
// anything of it is prepared. The check stops at the first fault and names it; it reads the
// parsed file only through own fields, walks it without recursion and never changes it.
import { SUGGESTION_STAGES, TRIAGE_STAGES } from "./constants.js";
import { validateCardTextLimits } from "./cards.js";
import { isRecord } from "./json.js";
import { runSteps } from "./steps.js";

export const TAMBRY_EXPORT_FORMAT = "tambry-board";
export const TAMBRY_EXPORT_VERSION = 2;
export const TAMBRY_WORKSPACE_EXPORT_FORMAT = "tambry-workspace";
export const TAMBRY_WORKSPACE_EXPORT_VERSION = 1;
export const TAMBRY_IMPORT_LIMIT_BYTES = 20 * 1024 * 1024;
export const TAMBRY_TRIAGE_HEADERS = TRIAGE_STAGES.map(({ id, name }) => ({ id, name }));
export const TAMBRY_SUGGESTION_HEADERS = SUGGESTION_STAGES.map(({ id, name }) => ({ id, name }));

const INVALID_PREFIX = "This is not a valid Tambry board export. ";

function invalid(detail) {
  const error = new Error(INVALID_PREFIX + detail);
  error.code = "INVALID_TAMBRY_EXPORT";
  return error;
}

function own(record, field) {
  return Object.hasOwn(record, field) ? record[field] : undefined;
}

const isText = (value) => typeof value === "string";
const isNonBlankText = (value) => isText(value) && value.trim() !== "";
const isNonEmptyText = (value) => isText(value) && value !== "";
const hasCards = (container) => isRecord(container) && Array.isArray(own(container, "cards"));

function checkWorkflow(containers, headers, customPrefix, headerMessage, customMessage) {
  if (containers.length < headers.length) throw invalid(headerMessage);
  headers.forEach((header, index) => {
    const container = containers[index];
    if (!hasCards(container) || own(container, "id") !== header.id || own(container, "name") !== header.name) {
      throw invalid(headerMessage);
    }
  });
  const customId = new RegExp(`^${customPrefix}[a-z0-9_-]+$`, "i");
  for (const container of containers.slice(headers.length)) {
    if (
      !hasCards(container) ||
      own(container, "custom") !== true ||
      !isText(own(container, "id")) ||
      !customId.test(own(container, "id")) ||
      !isNonBlankText(own(container, "name"))
    ) {
      throw invalid(customMessage);
    }
  }
}

function cardTitle(card) {
  return String(own(card, "title")).trim();
}

// Cards checked between two chances for the page to take its turn (steps.js).
export const CARDS_PER_STEP = 2000;

export function validateTambryBoardExport(source, maxSchemaVersion) {
  return runSteps(validationSteps(source, maxSchemaVersion));
}

// The validation as a pass that yields every CARDS_PER_STEP cards; returns the report.
export function* validationSteps(source, maxSchemaVersion) {
  if (!isRecord(source)) throw invalid("Export the board from Tambry and try again.");
  if (Object.hasOwn(source, "exportFormat") && source.exportFormat !== TAMBRY_EXPORT_FORMAT) {
    throw invalid("Its export format is not recognised.");
  }
  if (Object.hasOwn(source, "exportVersion") && source.exportVersion !== 1 && source.exportVersion !== 2) {
    throw invalid("Its export version is not supported.");
  }
  const rawSchema = own(source, "schemaVersion");
  // Only a number or numeric text counts: converting an object such as {"toString": 1} would throw.
  const schemaVersion =
    typeof rawSchema === "number" || (typeof rawSchema === "string" && rawSchema.trim() !== "")
      ? Number(rawSchema)
      : NaN;
  if (!Number.isInteger(schemaVersion) || schemaVersion < 1) {
    throw invalid("Its schema version is missing or invalid.");
  }
  if (maxSchemaVersion !== undefined && schemaVersion > maxSchemaVersion) {
    throw invalid("It was created by a newer version of Tambry. Update Tambry before importing it.");
  }
  if (!isNonBlankText(own(source, "id")) || !isNonBlankText(own(source, "name"))) {
    throw invalid("Its board identity is missing.");
  }
  const lists = own(source, "lists");
  const triage = own(source, "triage");
  const suggestions = own(source, "suggestions");
  const releases = own(source, "releases");
  if (![lists, triage, suggestions, releases].every(Array.isArray))
    throw invalid("Required board sections are missing.");
  checkWorkflow(
    triage,
    TAMBRY_TRIAGE_HEADERS,
    "custom_triage_",
    "Bug Triage headers do not match Tambry.",
    "A custom bug triage list is malformed.",
  );
  checkWorkflow(
    suggestions,
    TAMBRY_SUGGESTION_HEADERS,
    "custom_suggestion_",
    "Suggestion headers do not match Tambry.",
    "A custom suggestion list is malformed.",
  );
  for (const list of lists) {
    if (!isRecord(list) || !isNonEmptyText(own(list, "id")) || !isText(own(list, "name")) || !hasCards(list)) {
      throw invalid("A main-board list is malformed.");
    }
  }

  const counts = { mainCardCount: 0, triageCardCount: 0, suggestionCardCount: 0 };
  const seenCards = new Set();
  const cards = [];
  for (const [containers, counter] of [
    [lists, "mainCardCount"],
    [triage, "triageCardCount"],
    [suggestions, "suggestionCardCount"],
  ]) {
    for (const container of containers) {
      for (const card of container.cards) {
        if (!isRecord(card) || !isNonEmptyText(own(card, "id")) || !isNonBlankText(own(card, "title"))) {
          throw invalid("A card is malformed.");
        }
        const limits = validateCardTextLimits(card);
        if (!limits.ok) {
          throw invalid(`Card “${cardTitle(card).slice(0, 80)}” exceeds Tambry's text limits. ${limits.message}`);
        }
        if (seenCards.has(card.id)) throw invalid(`Card ID ${card.id} appears more than once.`);
        seenCards.add(card.id);
        cards.push(card);
        counts[counter] += 1;
        if (cards.length % CARDS_PER_STEP === 0) yield;
      }
    }
  }

  const releaseIds = new Set();
  for (const release of releases) {
    if (!isRecord(release) || !isNonEmptyText(own(release, "id")) || !isNonBlankText(own(release, "version"))) {
      throw invalid("A release is malformed.");
    }
    if (releaseIds.has(release.id)) throw invalid(`Release ID ${release.id} appears more than once.`);
    releaseIds.add(release.id);
  }
  const activeReleaseId = own(source, "activeReleaseId");
  if (activeReleaseId && !releaseIds.has(activeReleaseId)) throw invalid("Its active release does not exist.");
  for (let index = 0; index < cards.length; index += 1) {
    const card = cards[index];
    if (index % (CARDS_PER_STEP * 10) === 0) yield;
    const target = own(card, "targetReleaseId");
    if (target && !releaseIds.has(target)) throw invalid(`Card ${cardTitle(card)} points to a missing release.`);
  }

  return {
    schemaVersion,
    cardCount: counts.mainCardCount + counts.triageCardCount + counts.suggestionCardCount,
    ...counts,
    listCount: lists.length,
    releaseCount: releases.length,
  };
}
