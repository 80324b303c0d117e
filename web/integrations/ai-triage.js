// "AI assisted" in the Triage Assistant: the cloud gets the latest board first (the service reads
// the cards from there), then the service reviews Raw Intake 25 reports at a time. Its duplicate
// claims are checked against the rule pass; when the service says AI is unavailable the
// assistant shows the rule-based results instead. Asked at most once per opening.
import { isSignedIn } from "../cloud/cloud-state.js";
import { saveCloudState } from "../cloud/sync.js";
import { guardAiDuplicateFindings } from "../core/triage-guard.js";
import { compactTriageBoardForAnalysis } from "../core/triage-analysis.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { showAuthDialog } from "../ui/auth-dialog.js";
import { toast } from "../ui/messages.js";
import { reviewInBatches } from "./ai-batches.js";
import { droppedFindingsText } from "./ai-findings.js";
import { knownGptConfig, loadGptConfigStatus } from "./ai-config.js";
import { OPENAI_BILLING_URL } from "./provider-addresses.js";
import { tambryWorkerRequest, WorkerError } from "./worker-client.js";

const FALLBACK_LABEL = "Rule-based fallback";

function rawCardIds(board) {
  const raw = (Array.isArray(board?.triage) ? board.triage : []).find((stage) => stage?.id === "raw");
  return (Array.isArray(raw?.cards) ? raw.cards : []).map((card) => String(card?.id ?? ""));
}

function showRuleFallback(assistant) {
  const rules = assistant.ruleReport() || assistant.ruleAnalysis();
  assistant.showReport(
    { findings: rules.findings.map((finding) => ({ ...finding })), summary: rules.summary },
    FALLBACK_LABEL,
  );
  assistant.setMessage(
    "Free AI and the optional personal backup were unavailable, so Tambry used its built-in rules. " +
      "Review the recommendations before applying them.",
  );
  toast("AI unavailable · rule-based recommendations loaded");
}

function showFailure(assistant, error) {
  const message = error?.message || "AI triage failed.";
  recordDiagnostic("AI triage", "error", message);
  assistant.setMessage(message, {
    error: true,
    helpLink: error?.code === "openai_quota" ? { href: OPENAI_BILLING_URL, text: "Open OpenAI API billing ↗" } : null,
  });
  toast(message, { error: true });
}

async function reviewRawIntake(assistant, board) {
  assistant.setMessage("Preparing free AI analysis…");
  const config = await loadGptConfigStatus();
  const cardIds = rawCardIds(board);
  if (!cardIds.length) {
    assistant.showReport({ findings: [] }, "Free Cloudflare AI");
    assistant.setMessage("Raw Intake is clear.");
    return;
  }
  assistant.setMessage("Saving the latest board before AI analysis…");
  if (!(await saveCloudState({ silent: true })))
    throw new WorkerError("Tambry could not sync the latest board. Wait for Synced and try again.");
  const result = await reviewInBatches(cardIds, {
    request: (batch) =>
      tambryWorkerRequest("/api/ai-triage", { method: "POST", body: { boardId: board.id, cardIds: batch } }),
    onBatch: (text) => assistant.isOpen(assistant.opening) && assistant.setMessage(text),
    configuredModel: config?.model || knownGptConfig()?.model || "",
  });
  if (!assistant.isOpen(assistant.opening)) return;
  // The duplicate test runs on the same compact board the rule pass reads.
  const guarded = guardAiDuplicateFindings(
    result.findings,
    compactTriageBoardForAnalysis(assistant.board()),
    assistant.ruleReport()?.findings || [],
  );
  assistant.showReport({ findings: guarded }, result.label);
  assistant.setMessage(
    "AI analysis complete. Review or adjust every selected recommendation before applying it." +
      droppedFindingsText(result.dropped),
  );
}

export async function runGptTriage(assistant) {
  const board = assistant.board();
  if (!board) return;
  if (!isSignedIn()) {
    assistant.close();
    showAuthDialog();
    return;
  }
  assistant.captureEdits();
  const cached = assistant.methodReport();
  if (cached) {
    assistant.showReport(cached, cached.providerLabel || "Cloudflare AI");
    assistant.setMessage(
      "Cached AI recommendations. Close and reopen Triage Assistant when you want a fresh analysis.",
    );
    return;
  }
  assistant.setBusy(true);
  try {
    await reviewRawIntake(assistant, board);
  } catch (error) {
    if (!assistant.isOpen(assistant.opening)) return;
    if (error?.fallbackToRules) showRuleFallback(assistant);
    else showFailure(assistant, error);
  } finally {
    if (assistant.isOpen(assistant.opening)) assistant.setBusy(false);
  }
}

export const aiTriageMethod = {
  id: "ai-triage",
  label: "AI assisted",
  buttonId: "runGptTriageButton",
  run: runGptTriage,
};
