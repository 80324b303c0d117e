// The page's client of the intake service: one base address from the build's settings, the
// signed-in session's access token as the bearer, and JSON both ways. Every failure is a
// `WorkerError` whose message can be shown to the user as it is.
import { cloud } from "../cloud/cloud-state.js";

export class WorkerError extends Error {
  constructor(message, { status = 0, code = "", fallbackToRules = false } = {}) {
    super(message);
    this.name = "WorkerError";
    this.status = status;
    this.code = code;
    this.fallbackToRules = fallbackToRules;
  }
}

export function workerBaseUrl(settings = globalThis.TAMBRY_SETTINGS) {
  return String(settings?.workerUrl || "")
    .trim()
    .replace(/\/+$/, "");
}

const unreadable = (status) => `Tambry received an unreadable server response (${status}).`;

// The answer's JSON body; blank gives {}. A body that is not JSON is a failure when the status
// says success (the caller would otherwise act on an answer without its fields); with an error
// status it becomes the error text.
export async function readJsonResponse(response) {
  const text = await response.text().catch(() => null);
  if (text !== null && !text.trim()) return {};
  const body = parsedObject(text);
  if (body) return body;
  if (response.ok) throw new WorkerError(unreadable(response.status), { status: response.status });
  return { error: unreadable(response.status) };
}

function parsedObject(text) {
  try {
    const body = JSON.parse(text);
    return body !== null && typeof body === "object" && !Array.isArray(body) ? body : null;
  } catch {
    return null;
  }
}

// The current session's access token, or "" when there is none.
export async function sessionAccessToken() {
  if (!cloud.client || !cloud.user) return "";
  try {
    const { data } = await cloud.client.auth.getSession();
    return String(data?.session?.access_token || "");
  } catch {
    return "";
  }
}

function failure(body, status, fallback) {
  const message = typeof body?.error === "string" && body.error.trim() ? body.error : fallback;
  return new WorkerError(message, {
    status,
    code: typeof body?.code === "string" ? body.code : "",
    fallbackToRules: body?.fallbackToRules === true,
  });
}

async function send(path, { method, body, token, fallback }) {
  const headers = { authorization: `Bearer ${token}` };
  const init = { method, headers, credentials: "omit", cache: "no-store" };
  if (body !== undefined) {
    headers["content-type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  let response;
  try {
    response = await fetch(`${workerBaseUrl()}${path}`, init);
  } catch (error) {
    throw new WorkerError(`Tambry server could not be reached: ${error?.message || "network error"}.`);
  }
  const answer = await readJsonResponse(response);
  if (!response.ok) throw failure(answer, response.status, fallback(response.status));
  return answer;
}

// The authenticated call of the AI configuration, AI triage and conversation endpoints.
export async function tambryWorkerRequest(path, { method = "GET", body } = {}) {
  if (!cloud.client || !cloud.user) throw new WorkerError("Sign in to Tambry first.");
  const token = await sessionAccessToken();
  if (!token) throw new WorkerError("Sign in to Tambry again.");
  return send(path, { method, body, token, fallback: (status) => `Tambry server request failed (${status}).` });
}

// The other endpoints: a POST with the session's token (empty without one) that fails with the
// answer's error or the caller's own message.
export async function postToWorker(path, body, fallbackMessage) {
  const token = await sessionAccessToken();
  return send(path, { method: "POST", body, token, fallback: () => fallbackMessage });
}
