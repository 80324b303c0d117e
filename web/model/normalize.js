// Bringing any stored workspace to the current shape. Workspaces arrive from the legacy copy,
// the local database, the cloud, backups and board files, any of them possibly written by an
// older version. A small versioned migration runs on whole workspaces; everything else is an
// idempotent board normalisation that runs on every board whenever it is loaded or looked up,
// whatever its version. Nothing here throws on malformed data: missing collections are created,
// unknown values replaced, and entries that are not records are left out.
import {
  ACCENT_LABELS,
  FILTER_ALL_RELEASES,
  FILTER_CRITICAL,
  FILTER_NONE,
  CURRENT_SCHEMA_VERSION,
  REVISION_CHECKPOINT_INTERVAL,
  REVISION_LIMIT,
  SUGGESTION_STAGES,
  TRIAGE_STAGES,
  VALID_LABELS,
  VALID_PRIORITIES,
  VERSION_INCREMENT_MODES,
  VIEW_IDS,
  normalizeTheme,
} from "../core/constants.js";
import { id } from "../core/ids.js";
import { cloneJson, isRecord } from "../core/json.js";
import { forEachBoardCard } from "../core/containers.js";
import { applyRevisionDelta, createRevisionDelta } from "../core/revision-delta.js";
import { ensureCardDetails } from "./cards.js";

const CUSTOM_FIELD_TYPES = ["text", "number", "checkbox", "date", "select"];
const WHOLE_VERSION = /^v?\d+$/;

// Cuts to `max` UTF-16 units without leaving half of a surrogate pair at the end.
function cutText(text, max) {
  if (text.length <= max) return text;
  const code = text.charCodeAt(max - 1);
  return text.slice(0, code >= 0xd800 && code <= 0xdbff ? max - 1 : max);
}

function asText(value) {
  return value === undefined || value === null ? "" : String(value);
}

// The same list when every entry is a record, so references held by the page stay valid.
function recordsOf(value) {
  if (!Array.isArray(value)) return [];
  return value.every(isRecord) ? value : value.filter(isRecord);
}

/* ---------- workspace migration ---------- */

export function migrateState(saved) {
  if (!isRecord(saved)) return saved;
  if (!Array.isArray(saved.boards)) saved.boards = [];
  const stored = saved.schemaVersion === undefined ? 1 : Number(saved.schemaVersion);
  const previous = stored === 0 ? 1 : stored;
  for (const board of saved.boards) {
    if (!isRecord(board)) continue;
    if (previous < 2) board.schemaVersion = CURRENT_SCHEMA_VERSION;
    if (previous < 3) board.theme = normalizeTheme(board.theme ?? "foundry");
    if (previous < 5) migrateLegacyRevisions(board);
  }
  saved.schemaVersion = CURRENT_SCHEMA_VERSION;
  return saved;
}

/* ---------- reusable board records ---------- */

function normalizeSavedView(view) {
  const label = asText(view.label);
  const priority = asText(view.priority);
  return {
    id: String(view.id),
    name: cutText(String(view.name), 60),
    text: asText(view.text),
    label: VALID_LABELS.includes(label) || label === FILTER_NONE ? label : "",
    priority:
      VALID_PRIORITIES.includes(priority) || priority === FILTER_CRITICAL || priority === FILTER_NONE ? priority : "",
    releaseId: view.releaseId === undefined || view.releaseId === null ? FILTER_ALL_RELEASES : String(view.releaseId),
    view: VIEW_IDS.includes(view.view) ? view.view : "board",
  };
}

function normalizeCardTemplate(template) {
  return {
    id: String(template.id),
    name: cutText(String(template.name), 80),
    card: ensureCardDetails(cloneJson(template.card)),
  };
}

function normalizeCustomFieldDefinition(definition) {
  const options = Array.isArray(definition.options)
    ? definition.options
        .map((option) => cutText(asText(option).trim(), 60))
        .filter(Boolean)
        .slice(0, 30)
    : [];
  return {
    id: String(definition.id),
    name: cutText(String(definition.name), 60),
    type: CUSTOM_FIELD_TYPES.includes(definition.type) ? definition.type : "text",
    options,
    showOnCard: Boolean(definition.showOnCard),
  };
}

// Rules keep every stored field: their settings are read as stored when they run.
function normalizeAutomationRule(rule) {
  return { ...rule, id: String(rule.id), name: cutText(String(rule.name), 80), enabled: rule.enabled !== false };
}

function normalizeRecords(value, required, normalize) {
  return recordsOf(value)
    .filter((record) =>
      required.every((field) => record[field] !== undefined && record[field] !== null && record[field] !== ""),
    )
    .map(normalize);
}

/* ---------- workflow collections ---------- */

function ensureWorkflowCards(container) {
  container.cards = recordsOf(container.cards);
  for (const card of container.cards) ensureWorkflowCard(card);
}

// ensureCardDetails already resets an empty or "auto" change type; the workflow rule is stated
// here as well so it holds whatever the card normaliser does.
function ensureWorkflowCard(card) {
  ensureCardDetails(card);
  if (card.changeType === "" || card.changeType === "auto") card.changeType = "ignore";
}

export function normalizeCustomWorkflowLists(collection, canonicalStages, type) {
  const canonicalIds = new Set(canonicalStages.map((stage) => stage.id));
  const fallbackAccent = type === "suggestion" ? "purple" : "blue";
  const seen = new Set();
  const kept = [];
  for (const container of Array.isArray(collection) ? collection : []) {
    if (!isRecord(container) || container.custom !== true) continue;
    if (canonicalIds.has(container.id) || seen.has(container.id)) continue;
    seen.add(container.id);
    ensureWorkflowCards(container);
    const name = cutText(asText(container.name ?? "Untitled list").trim(), 100);
    container.name = name || "Untitled list";
    if (!ACCENT_LABELS.includes(container.accent)) container.accent = fallbackAccent;
    container.showOnMainBoard = Boolean(container.showOnMainBoard);
    container.custom = true;
    kept.push(container);
  }
  return kept;
}

function normalizeWorkflowCollection(board, field, canonicalStages, type, legacyContainer) {
  const collection = Array.isArray(board[field]) ? board[field] : [];
  const custom = normalizeCustomWorkflowLists(collection, canonicalStages, type).filter(
    (container) => container !== legacyContainer,
  );
  const stages = canonicalStages.map((definition) => {
    const stage = collection.find((container) => isRecord(container) && container.id === definition.id) || {
      id: definition.id,
      name: definition.name,
      accent: definition.accent,
      cards: [],
    };
    ensureWorkflowCards(stage);
    stage.name = definition.name;
    stage.accent = definition.accent;
    stage.showOnMainBoard = Boolean(stage.showOnMainBoard);
    return stage;
  });
  board[field] = [...stages, ...custom];
}

// The suggestions workflow used to live inside triage as a container with id "suggestions";
// its cards move to Submissions unless a card with the same id is already there.
function adoptLegacySuggestions(board, legacyContainer) {
  if (!legacyContainer || !Array.isArray(legacyContainer.cards) || legacyContainer.cards.length === 0) return;
  const submissions = board.suggestions.find((stage) => stage.id === "submissions");
  const presentIds = new Set(submissions.cards.map((card) => card.id));
  for (const card of legacyContainer.cards) {
    if (!isRecord(card)) continue;
    ensureWorkflowCard(card);
    if (!presentIds.has(card.id)) submissions.cards.push(card);
  }
}

/* ---------- board normalisation ---------- */

export function ensureBoardTriage(board) {
  if (!isRecord(board)) return;
  board.schemaVersion = CURRENT_SCHEMA_VERSION;
  board.theme = normalizeTheme(board.theme ?? "foundry");
  board.compactMode = Boolean(board.compactMode);
  board.truncateChangelogComments = Boolean(board.truncateChangelogComments);

  board.savedViews = normalizeRecords(board.savedViews, ["id", "name"], normalizeSavedView);
  board.cardTemplates = normalizeRecords(
    recordsOf(board.cardTemplates).filter((template) => isRecord(template.card)),
    ["id", "name"],
    normalizeCardTemplate,
  );
  board.customFieldDefinitions = normalizeRecords(
    board.customFieldDefinitions,
    ["id", "name"],
    normalizeCustomFieldDefinition,
  );
  board.automationRules = normalizeRecords(board.automationRules, ["id", "name"], normalizeAutomationRule);

  board.lists = recordsOf(board.lists);
  for (const list of board.lists) {
    list.cards = recordsOf(list.cards);
    for (const card of list.cards) ensureCardDetails(card);
    delete list.systemType;
  }

  if (board.promptForCompletedCategory === undefined) board.promptForCompletedCategory = true;

  const triage = Array.isArray(board.triage) ? board.triage : [];
  const legacySuggestions = triage.find((container) => isRecord(container) && container.id === "suggestions") || null;
  normalizeWorkflowCollection(board, "triage", TRIAGE_STAGES, "triage", legacySuggestions);
  normalizeWorkflowCollection(board, "suggestions", SUGGESTION_STAGES, "suggestion", null);
  adoptLegacySuggestions(board, legacySuggestions);

  ensureBoardReleases(board);
}

/* ---------- releases and revision list ---------- */

export function ensureBoardReleases(board) {
  if (!isRecord(board)) return;
  if (!Array.isArray(board.revisions)) board.revisions = [];
  migrateLegacyRevisions(board);
  if (board.revisions.length > REVISION_LIMIT) board.revisions = board.revisions.slice(0, REVISION_LIMIT);

  const now = new Date().toISOString();
  board.releases = recordsOf(board.releases);
  if (board.releases.length === 0) {
    const release = { id: id("release"), version: "1.0.0", status: "draft", createdAt: now };
    board.releases.push(release);
    board.activeReleaseId = release.id;
  }
  for (const release of board.releases) {
    release.version = asText(release.version) || "1.0.0";
    release.status = release.status === "published" ? "published" : "draft";
    if (release.createdAt === undefined || release.createdAt === null || release.createdAt === "") {
      release.createdAt = now;
    }
  }

  if (!VERSION_INCREMENT_MODES.includes(board.versionIncrementMode)) {
    const lastVersion = board.releases[board.releases.length - 1].version;
    board.versionIncrementMode = WHOLE_VERSION.test(lastVersion) ? "whole" : "patch";
  }

  const activeIsDraft = board.releases.some(
    (release) => release.id === board.activeReleaseId && release.status === "draft",
  );
  if (!activeIsDraft) {
    const drafts = board.releases.filter((release) => release.status === "draft");
    const chosen = drafts.length ? drafts[drafts.length - 1] : board.releases[board.releases.length - 1];
    board.activeReleaseId = chosen.id;
  }

  // Only a card that has never had the field joins the active release; empty and null both
  // mean the user left it unscheduled.
  forEachBoardCard(board, (card) => {
    if (card.targetReleaseId === undefined) card.targetReleaseId = board.activeReleaseId;
  });
}

/* ---------- legacy revision lists ---------- */

function isLegacyEntry(entry) {
  return isRecord(entry) && isRecord(entry.snapshot) && !entry.kind;
}

// Older versions kept every revision as a full snapshot. The list becomes the current chain:
// a checkpoint at the oldest entry and every tenth one after it, deltas in between.
export function migrateLegacyRevisions(board) {
  if (!isRecord(board) || !Array.isArray(board.revisions) || !board.revisions.some(isLegacyEntry)) return;
  // Full state of each entry, oldest first. A list may mix converted and legacy entries; an
  // entry whose state cannot be rebuilt (no snapshot and no usable delta base) is of no use
  // to anyone and is left out rather than becoming a delta on a wrong base.
  const usable = [];
  let state = null;
  for (const entry of [...board.revisions].reverse()) {
    if (!isRecord(entry)) continue;
    if (isRecord(entry.snapshot) && entry.kind !== "delta") state = entry.snapshot;
    else if (entry.kind === "delta" && state) state = applyRevisionDelta(state, entry.delta);
    else continue;
    usable.push({ entry, state });
  }
  let previousState = null;
  usable.forEach(({ entry, state: entryState }, position) => {
    if (position === 0 || position % REVISION_CHECKPOINT_INTERVAL === 0) {
      entry.kind = "checkpoint";
      entry.snapshot = entryState;
      delete entry.delta;
    } else {
      entry.kind = "delta";
      entry.delta = createRevisionDelta(previousState, entryState);
      delete entry.snapshot;
    }
    previousState = entryState;
  });
  board.revisions = usable.map(({ entry }) => entry).reverse();
}
