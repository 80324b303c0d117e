// The one in-memory workspace and the page-wide session variables beside it. `state` is
// never replaced as an object: loading another copy replaces its fields in place, so every
// module can hold on to it. Session values are properties of `session`, because imported
// bindings cannot be assigned.
import { CURRENT_SCHEMA_VERSION } from "../core/constants.js";

export function emptyWorkspace() {
  return { schemaVersion: CURRENT_SCHEMA_VERSION, boards: [], activeBoardId: null };
}

export const state = emptyWorkspace();

function firstOfCurrentMonth() {
  const now = new Date();
  return new Date(now.getFullYear(), now.getMonth(), 1);
}

export const session = {
  activeView: "board",
  releaseViewId: null,
  filters: { text: "", label: "", priority: "" },
  calendarViewMonth: firstOfCurrentMonth(),
  draggedCard: null,
  pendingCompletedMove: null,
  editingCard: null,
  viewingAttachment: null,
  commentGroupOpenState: new Map(),
  ownerSharedComments: null,
  ownerDiscordComments: null,
  boardSetupTab: "templates",
  pendingTemplateDestination: null,
  automationDepth: 0,
  boardMenuTargetId: null,
  contextWorkflowList: null,
  commandPaletteTimer: null,
  textDialogAction: null,
  pendingConfirmationResolve: null,
  bulkSelectionMode: false,
  bulkSelectedCardIds: new Set(),
  triageAssistantResults: [],
  triageAssistantSource: "rules",
  triageAssistantPage: 0,
  triageAssistantRuleCache: null,
  triageAssistantAiCache: null,
  triageAnalysisWorker: null,
  triageAnalysisRunId: 0,
  triageAnalysisRunning: false,
  gptConfigStatus: null,
  lastAiProvider: "Cloudflare AI",
  archivedCardRows: [],
  archivedCardOffset: 0,
  archivedCardTotal: 0,
  sharedViewerToken: "",
  sharedViewerData: undefined,
  sharedViewerFilter: "",
  sharedViewerView: "board",
  sharedViewerRefreshTimer: undefined,
  sharedViewerRealtimeChannel: undefined,
  sharedViewerRevocationCheckPending: undefined,
  sharedViewerUnavailableReason: "unavailable",
  editingDiscordConfigId: null,
  discordSetupConfigs: new Map(),
  discordCardSyncsInFlight: new Set(),
  authMode: "signin",
};
