// The page's Discord stage sync: the runner with the workspace, the cloud save and the intake
// service behind it. Moves call it through the registry's `stageSync` and `stageSyncBatch` hooks.
import { commit, tell } from "../app/commit.js";
import { isSignedIn } from "../cloud/cloud-state.js";
import { saveCloudState } from "../cloud/sync.js";
import { logCardActivity } from "../model/cards.js";
import { findCard } from "../model/lookups.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { createStageSync } from "./stage-sync-runner.js";
import { postToWorker, sessionAccessToken } from "./worker-client.js";

const PAUSE_BETWEEN_BATCHES_MS = 50;

function storeCard(change, revision) {
  commit({ undoable: false, change, save: { revisionChanges: [revision] } });
}

const stageSync = createStageSync({
  isSignedIn,
  accessToken: sessionAccessToken,
  saveCloudSilently: () => saveCloudState({ silent: true }),
  post: postToWorker,
  currentCard: (cardId) => findCard(cardId)?.card || null,
  updateCard: async (card, { field, value, activity, revision }) => {
    storeCard(() => {
      card[field] = value;
      logCardActivity(card, activity);
    }, revision);
    await saveCloudState({ silent: true });
  },
  clearInfoRequest: (card) =>
    storeCard(() => {
      card.moreInfoRequestedAt = "";
    }, "Cleared Discord information request state"),
  tell,
  diagnose: (message) => recordDiagnostic("Discord sync", "error", message),
  pause: () => new Promise((resolve) => setTimeout(resolve, PAUSE_BETWEEN_BATCHES_MS)),
  now: () => new Date().toISOString(),
});

export const { syncDiscordCardStage, syncDiscordTriageMoves } = stageSync;
