// The personal AI backup's status as the intake service reports it. Kept in memory only and
// forgotten when the signed-in user changes or signs out.
import { isSignedIn } from "../cloud/cloud-state.js";
import { tambryWorkerRequest } from "./worker-client.js";

export const DEFAULT_GPT_MODEL = "gpt-5-mini";

export const defaultGptConfig = () => ({ connected: false, model: DEFAULT_GPT_MODEL, keyHint: "" });

let gptConfigStatus = null;

export function knownGptConfig() {
  return gptConfigStatus;
}

export function rememberGptConfig(status) {
  gptConfigStatus = status
    ? {
        connected: status.connected === true,
        model: typeof status.model === "string" ? status.model : "",
        keyHint: typeof status.keyHint === "string" ? status.keyHint : "",
      }
    : null;
  return gptConfigStatus;
}

export function forgetGptConfig() {
  gptConfigStatus = null;
}

// quiet: a failure leaves no status instead of passing the failure on.
export async function loadGptConfigStatus({ quiet = false } = {}) {
  if (!isSignedIn()) return rememberGptConfig(defaultGptConfig());
  try {
    return rememberGptConfig(await tambryWorkerRequest("/api/ai-config"));
  } catch (error) {
    if (!quiet) throw error;
    return rememberGptConfig(null);
  }
}
