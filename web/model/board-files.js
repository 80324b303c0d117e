// The board and workspace files: what an export writes, the names it proposes, and the
// preparation of an imported board, in which every identifier is new so that the board can sit
// beside the one it was exported from. Nothing here touches the workspace in memory.
import { normalizeTheme, CURRENT_SCHEMA_VERSION } from "../core/constants.js";
import { compactBoardCardDefaults } from "../core/cards.js";
import {
  TAMBRY_EXPORT_FORMAT,
  TAMBRY_EXPORT_VERSION,
  TAMBRY_WORKSPACE_EXPORT_FORMAT,
  TAMBRY_WORKSPACE_EXPORT_VERSION,
  CARDS_PER_STEP,
  validationSteps,
} from "../core/board-export.js";
import { id } from "../core/ids.js";
import { cloneJson, isRecord, setOwnField, textOf } from "../core/json.js";
import { runSteps, runStepsPaced } from "../core/steps.js";
import { compactStoredState } from "../core/stored-state.js";
import { safeExternalUrl } from "../core/urls.js";
import { BOARD_NAME_LIMIT, importedBoardName } from "./board-names.js";
import { ensureCardDetails } from "./cards.js";
import { countText } from "./format.js";
import { ensureBoardTriage } from "./normalize.js";

export function boardExportText(board) {
  const copy = compactBoardCardDefaults(board, true);
  copy.schemaVersion = CURRENT_SCHEMA_VERSION;
  copy.exportFormat = TAMBRY_EXPORT_FORMAT;
  copy.exportVersion = TAMBRY_EXPORT_VERSION;
  return JSON.stringify(copy);
}

export function workspaceExportText(workspace, now = new Date()) {
  return JSON.stringify({
    exportFormat: TAMBRY_WORKSPACE_EXPORT_FORMAT,
    exportVersion: TAMBRY_WORKSPACE_EXPORT_VERSION,
    schemaVersion: CURRENT_SCHEMA_VERSION,
    exportedAt: now.toISOString(),
    state: compactStoredState(workspace, CURRENT_SCHEMA_VERSION),
  });
}

export function boardFileName(name) {
  const stem = textOf(name)
    .replace(/[^A-Za-z0-9]+/g, "-")
    .replace(/^-|-$/g, "");
  return stem ? `${stem}.json` : "board.json";
}

export function workspaceFileName(now = new Date()) {
  return `Tambry-Workspace-${now.toISOString().slice(0, 10)}.json`;
}

// Deeper than any board Tambry writes (a card's fields sit about six levels down); checked
// without recursion before anything copies the tree recursively.
export const IMPORT_NESTING_LIMIT = 64;
export const TOO_DEEP_MESSAGE = "The file nests deeper than any Tambry board.";

export function nestingDepthExceeds(value, limit = IMPORT_NESTING_LIMIT) {
  return runSteps(nestingSteps(value, limit));
}

// The page's own import checks the depth between its turns (steps.js).
export function nestingDepthExceedsPaced(value, limit = IMPORT_NESTING_LIMIT) {
  return runStepsPaced(nestingSteps(value, limit));
}

function* nestingSteps(value, limit) {
  const pending = [[value, 1]];
  let visited = 0;
  while (pending.length) {
    const [item, depth] = pending.pop();
    if (item === null || typeof item !== "object") continue;
    if (depth > limit) return true;
    for (const child of Array.isArray(item) ? item : Object.values(item)) {
      if (child !== null && typeof child === "object") pending.push([child, depth + 1]);
    }
    visited += 1;
    if (visited % (CARDS_PER_STEP * 10) === 0) yield;
  }
  return false;
}

const cut = (value, length) => textOf(value).slice(0, length);
const recordsOf = (value) => (Array.isArray(value) ? value.filter(isRecord) : []);

function renewEntries(entries, prefix, rebuild = (entry) => entry) {
  return recordsOf(entries).map((entry) => {
    const copy = rebuild(entry);
    copy.id = id(prefix);
    return copy;
  });
}

function rebuildAttachments(card) {
  const coverId = card.coverAttachmentId;
  let newCoverId;
  const attachments = [];
  for (const entry of recordsOf(card.attachments)) {
    const attachment = { ...entry, id: id("attachment") };
    attachment.label = cut(entry.label, 160) || "Attachment";
    attachment.url = safeExternalUrl(entry.url, true);
    attachment.storagePath = typeof entry.storagePath === "string" ? entry.storagePath.slice(0, 500) : "";
    attachment.legacyImageUnavailable = Boolean(entry.legacyImageUnavailable);
    if (!attachment.url && !attachment.storagePath && !attachment.legacyImageUnavailable) continue;
    if (entry.id === coverId && coverId !== undefined) newCoverId = attachment.id;
    attachments.push(attachment);
  }
  card.attachments = attachments;
  if (card.coverAttachmentId === false) return;
  if (newCoverId) card.coverAttachmentId = newCoverId;
  else delete card.coverAttachmentId;
}

function rebuildCard(source, releaseIds, cardIds) {
  const card = isRecord(source) ? cloneJson(source) : {};
  const oldId = card.id;
  card.id = id("card");
  if (typeof oldId === "string") cardIds.set(oldId, card.id);
  card.title = textOf(card.title) || "Untitled card";
  card.targetReleaseId = releaseIds.get(card.targetReleaseId) || null;
  card.sourceUrl = safeExternalUrl(card.sourceUrl);
  card.checklist = (Array.isArray(card.checklist) ? card.checklist : [])
    .filter((entry) => isRecord(entry) || typeof entry === "string")
    .map((entry) => {
      const item = isRecord(entry) ? { ...entry } : {};
      item.id = id("check");
      item.text = cut(isRecord(entry) ? entry.text : entry, 500);
      return item;
    });
  rebuildAttachments(card);
  const withText = (entry) => ({ ...entry, text: textOf(entry.text) });
  card.comments = renewEntries(card.comments, "comment", withText);
  card.activity = renewEntries(card.activity, "activity", withText);
  return ensureCardDetails(card);
}

// Links between cards of the file follow their cards to the new ids; links to cards elsewhere
// are kept as they are.
function remapCardLinks(cards, cardIds) {
  for (const card of cards) {
    if (!Array.isArray(card.linkedCards)) continue;
    for (const link of card.linkedCards) {
      if (isRecord(link) && cardIds.has(link.cardId)) link.cardId = cardIds.get(link.cardId);
    }
  }
}

const CARD_COLLECTIONS = ["lists", "triage", "suggestions"];

// The containers of one collection with their cards left out (each keeps its place).
function withoutCards(containers) {
  if (!Array.isArray(containers)) return containers;
  return containers.map((container) => (isRecord(container) ? { ...container, cards: [] } : container));
}

// The new board and the file's report, or an error whose message says why. The board is named
// apart from `takenNames` (the workspace's board names); the report's `renamedFrom` then holds
// the name the file gave it.
export function prepareImportedBoard(source, takenNames = []) {
  return runSteps(preparationSteps(source, takenNames));
}

// The same, giving the page its turn between slices of cards, so a file of 200,000 cards
// does not freeze it (steps.js).
export function prepareImportedBoardPaced(source, takenNames = []) {
  return runStepsPaced(preparationSteps(source, takenNames));
}

function* preparationSteps(source, takenNames) {
  const report = yield* validationSteps(source, CURRENT_SCHEMA_VERSION);
  const board = {};
  for (const field of Object.keys(source)) {
    if (field === "exportFormat" || field === "exportVersion" || field === "revisions") continue;
    // The cards are copied one by one below, between the page's turns.
    const value = CARD_COLLECTIONS.includes(field) ? withoutCards(source[field]) : source[field];
    setOwnField(board, field, cloneJson(value));
  }
  board.id = id("board");
  board.schemaVersion = CURRENT_SCHEMA_VERSION;
  const fileName = textOf(source.name).trim().slice(0, BOARD_NAME_LIMIT) || "Imported board";
  board.name = importedBoardName(fileName, takenNames);
  board.theme = normalizeTheme(board.theme);
  board.createdAt = new Date().toISOString();
  board.modUrl = safeExternalUrl(source.modUrl);
  board.modLinkText = board.modUrl ? (textOf(source.modLinkText) || fileName).slice(0, 100) : "";

  const releaseIds = new Map();
  board.releases = recordsOf(board.releases).map((release) => {
    const copy = { ...release, id: id("release") };
    releaseIds.set(release.id, copy.id);
    copy.version = cut(release.version, 40) || "1.0.0";
    return copy;
  });
  board.activeReleaseId = releaseIds.get(source.activeReleaseId) || null;

  const cardIds = new Map();
  const rebuilt = [];
  function* rebuildCards(container, sourceCards) {
    container.cards = [];
    for (const card of Array.isArray(sourceCards) ? sourceCards : []) {
      const copy = rebuildCard(card, releaseIds, cardIds);
      container.cards.push(copy);
      rebuilt.push(copy);
      if (rebuilt.length % CARDS_PER_STEP === 0) yield;
    }
  }
  const sourceLists = recordsOf(source.lists);
  board.lists = recordsOf(board.lists).map((list) => ({
    ...list,
    id: id("list"),
    name: cut(list.name, 100) || "Imported list",
  }));
  for (let index = 0; index < board.lists.length; index += 1)
    yield* rebuildCards(board.lists[index], sourceLists[index].cards);
  for (const field of ["triage", "suggestions"]) {
    for (let index = 0; index < board[field].length; index += 1)
      yield* rebuildCards(board[field][index], source[field][index].cards);
  }
  remapCardLinks(rebuilt, cardIds);
  yield;
  ensureBoardTriage(board);
  const kept = [...board.lists, ...board.triage, ...board.suggestions].reduce(
    (sum, container) => sum + (Array.isArray(container.cards) ? container.cards.length : 0),
    0,
  );
  if (kept !== report.cardCount) {
    throw new Error(`Import stopped because ${countText(report.cardCount - kept, "card")} could not be preserved.`);
  }
  const renamed = board.name === fileName ? {} : { renamedFrom: fileName };
  return { board, report: { ...report, importedCount: kept, ...renamed } };
}
