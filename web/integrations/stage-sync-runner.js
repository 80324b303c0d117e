// Telling Discord about a card's new stage: the forum post's state, an information request or the
// ticket's resolution, after the workspace reached the cloud (the service reads the card there).
// One sync per card runs at a time; a move made meanwhile waits, and only the latest target of a
// card is sent once the running sync ends, so Discord never stays on a stage the card left.
// The page's effects come in as `deps`, which keeps the order of the steps testable.
import { inBatches, sendsAnything, stageSyncPlan, triageMovesToSync } from "./discord-routes.js";

export const DISCORD_TRIAGE_SYNC_BATCH_SIZE = 5;

const REQUESTS = [
  {
    step: "forum",
    path: "/api/forum-state",
    fallback: "Forum status could not be updated.",
  },
  {
    step: "requestInfo",
    path: "/api/request-info",
    fallback: "The reporter could not be asked for more information.",
    field: "moreInfoRequestedAt",
    answerField: "requestedAt",
    activity: "Asked the Discord reporter for more information",
    revision: "Requested more information from Discord reporter",
  },
  {
    step: "resolve",
    path: "/api/resolve",
    fallback: "The private ticket could not be resolved.",
    field: "resolvedNotifiedAt",
    answerField: "notifiedAt",
    activity: "Notified Discord that the bug is resolved and locked the ticket",
    revision: "Notified and locked resolved Discord ticket",
  },
];

// The report of a finished sync, first match wins.
const SUCCESS_MESSAGES = [
  ["resolve", "Discord reporter notified and ticket locked"],
  ["requestInfo", "Discord reporter asked for more information"],
  ["forum", "Discord forum status updated"],
];

// deps: {
//   isSignedIn() → boolean, accessToken() → Promise<text>, saveCloudSilently() → Promise<boolean>,
//   post(path, body, fallback) → Promise<answer> (throws with the text to show),
//   currentCard(cardId) → the card as the workspace holds it now, or null,
//   updateCard(card, { field, value, activity, revision }) — stores one Discord stamp,
//   clearInfoRequest(card) — stores the card without its pending request,
//   tell(message, { error }), diagnose(message), pause() → Promise, now() → ISO text }
export function createStageSync(deps) {
  // cardId → the latest { card, boardId, stageId } asked for while that card's sync runs.
  const running = new Map();

  async function syncDiscordCardStage(card, boardId, stageId) {
    if (!card) return;
    if (running.has(card.id)) {
      running.set(card.id, { card, boardId, stageId });
      return;
    }
    const plan = stageSyncPlan(card, stageId);
    if (plan.clearRequest) deps.clearInfoRequest(card);
    if (!sendsAnything(plan)) return;
    if (!deps.isSignedIn()) {
      deps.tell("Card moved locally; sign in to update Discord");
      return;
    }
    running.set(card.id, null);
    try {
      await runSync(card, boardId, plan);
    } catch (error) {
      deps.diagnose(error.message);
      deps.tell(`Card moved; ${error.message}`, { error: true });
    } finally {
      const queued = running.get(card.id);
      running.delete(card.id);
      if (queued) await syncDiscordCardStage(deps.currentCard(card.id) || queued.card, queued.boardId, queued.stageId);
    }
  }

  async function runSync(card, boardId, plan) {
    if (!(await deps.saveCloudSilently())) throw new Error("Tambry must finish syncing before Discord can be updated.");
    if (!(await deps.accessToken())) throw new Error("Sign in to Tambry again to update Discord.");
    const warnings = [];
    const done = new Set();
    for (const request of REQUESTS) {
      if (!plan[request.step]) continue;
      let answer;
      try {
        answer = await deps.post(request.path, { boardId, cardId: card.id }, request.fallback);
      } catch (error) {
        warnings.push(error?.message || request.fallback);
        continue;
      }
      if (answer?.skipped) continue;
      done.add(request.step);
      if (!request.field) continue;
      const current = deps.currentCard(card.id);
      if (!current) continue;
      const value = typeof answer?.[request.answerField] === "string" ? answer[request.answerField] : deps.now();
      await deps.updateCard(current, { ...request, value });
    }
    if (warnings.length) {
      const joined = warnings.join(" ");
      deps.diagnose(joined);
      deps.tell(`Card moved; ${joined}`, { error: true });
      return;
    }
    const success = SUCCESS_MESSAGES.find(([step]) => done.has(step));
    if (success) deps.tell(success[1]);
  }

  // The assistant's bulk moves: five cards at a time, each batch finished before the next starts.
  async function syncDiscordTriageMoves(moved, boardId) {
    const batches = inBatches(triageMovesToSync(moved), DISCORD_TRIAGE_SYNC_BATCH_SIZE);
    for (const [index, batch] of batches.entries()) {
      if (index > 0) await deps.pause();
      await Promise.allSettled(batch.map(({ card, stageId }) => syncDiscordCardStage(card, boardId, stageId)));
    }
  }

  return { syncDiscordCardStage, syncDiscordTriageMoves, isSyncing: (cardId) => running.has(cardId) };
}
