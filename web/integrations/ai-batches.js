// The AI pass over Raw Intake: the service reviews at most 25 reports a request, strictly one
// request after another, and every answer is checked against the ids it was asked about.
import { acceptAiFindings } from "./ai-findings.js";

export const GPT_TRIAGE_BATCH_SIZE = 25;

export function batchProgressText(offset, total) {
  const last = Math.min(offset + GPT_TRIAGE_BATCH_SIZE, total);
  return `AI is reviewing reports ${offset + 1}–${last} of ${total}…`;
}

export function providerLabel(answer, configuredModel) {
  if (answer?.provider !== "openai") return "Free Cloudflare AI";
  const model = (typeof answer.model === "string" && answer.model) || configuredModel || "";
  return `Personal OpenAI · ${model}`;
}

// request(cardIds) → the service's answer; onBatch(text) hears each batch's progress text.
// Resolves { findings, dropped, label }; a failed request fails the whole pass.
export async function reviewInBatches(cardIds, { request, onBatch, configuredModel = "", label = "" }) {
  const findings = [];
  let dropped = 0;
  let lastLabel = label;
  for (let offset = 0; offset < cardIds.length; offset += GPT_TRIAGE_BATCH_SIZE) {
    const batch = cardIds.slice(offset, offset + GPT_TRIAGE_BATCH_SIZE);
    onBatch(batchProgressText(offset, cardIds.length));
    const answer = await request(batch);
    const accepted = acceptAiFindings(answer?.findings, batch);
    findings.push(...accepted.findings);
    dropped += accepted.dropped;
    lastLabel = providerLabel(answer, configuredModel);
  }
  return { findings, dropped, label: lastLabel };
}
