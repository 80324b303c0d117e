// The board file that a foreign export becomes: the shape the board import validates and
// prepares, so a foreign board takes the same checks, new ids and commit as a Tambry file.
// Ids here only need to be unique within the file; the preparation renews every one.
import { CURRENT_SCHEMA_VERSION, SUGGESTION_STAGES, TRIAGE_STAGES } from "../../core/constants.js";
import { CARD_TEXT_LIMITS } from "../../core/cards.js";

export function emptyBoardFile(name) {
  return {
    id: "imported",
    name,
    schemaVersion: CURRENT_SCHEMA_VERSION,
    lists: [],
    triage: TRIAGE_STAGES.map(({ id, name: stageName }) => ({ id, name: stageName, cards: [] })),
    suggestions: SUGGESTION_STAGES.map(({ id, name: stageName }) => ({ id, name: stageName, cards: [] })),
    releases: [],
  };
}

export function triageStage(board, stageId) {
  return board.triage.find((stage) => stage.id === stageId);
}

const cleanText = (value) => (typeof value === "string" ? value : value == null ? "" : String(value));

// A time the card can hold (ISO text), or "" when the value is no time.
export function isoTime(value) {
  const text = cleanText(value).trim();
  if (!text) return "";
  const time = Date.parse(text.includes(" ") && !text.includes("T") ? text.replace(" ", "T") : text);
  return Number.isFinite(time) ? new Date(time).toISOString() : "";
}

// Counts what had to be fitted into the card's limits, for the report.
export function fitCounter() {
  return { titles: 0, descriptions: 0 };
}

// A card of the file from the foreign title and description. A title beyond the title limit is
// shortened and kept whole at the start of the description; a description beyond its limit is
// cut, and both are counted in `fits`.
export function foreignCard(serial, title, description, fits, fields = {}) {
  let fullTitle = cleanText(title).replace(/\s+/g, " ").trim() || "Untitled card";
  let text = cleanText(description).replace(/\r\n?/g, "\n");
  if (fullTitle.length > CARD_TEXT_LIMITS.title) {
    fits.titles += 1;
    text = text ? `${fullTitle}\n\n${text}` : fullTitle;
    fullTitle = `${fullTitle.slice(0, CARD_TEXT_LIMITS.title - 1).trimEnd()}…`;
  }
  if (text.length > CARD_TEXT_LIMITS.description) {
    fits.descriptions += 1;
    text = text.slice(0, CARD_TEXT_LIMITS.description);
  }
  const card = { id: `imported-${serial}`, title: fullTitle, description: text, activity: [] };
  for (const [field, value] of Object.entries(fields)) {
    if (value === "" || value === undefined || value === null) continue;
    const limit = CARD_TEXT_LIMITS[field];
    card[field] = typeof value === "string" && limit ? value.slice(0, limit) : value;
  }
  return card;
}

// Report lines for what the card limits changed.
export function fitNotes(fits) {
  const notes = [];
  if (fits.titles)
    notes.push(
      `${fits.titles} titles over ${CARD_TEXT_LIMITS.title} characters were shortened; the full title opens the description.`,
    );
  if (fits.descriptions)
    notes.push(
      `${fits.descriptions} descriptions over ${CARD_TEXT_LIMITS.description.toLocaleString("en-US")} characters were cut to that length.`,
    );
  return notes;
}
