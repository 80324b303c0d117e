// Shared helpers of the intake service's integration tests, on the running dev stack (two intake
// instances behind its database, the simulated AI provider and, once built, the simulated
// Discord): requests as a signed-in user, the simulations' switches, workspaces written as the
// page writes them, and everything the service leaves behind (logs, database rows) for checks.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { newUser, stack, stackDir } from "../cloud/stack.mjs";

export { newUser, signToken, stack, stackDir, userClaims } from "../cloud/stack.mjs";

export const intakeUrls = stack.intake.urls;

function parseOrNull(text) {
  try {
    return text ? JSON.parse(text) : null;
  } catch {
    return null;
  }
}

// One request to an intake instance (the first unless `instance` says otherwise). Resolves to
// { status, body (parsed JSON, or null), text, headers }.
export async function intake(path, { token, method, body, raw, instance = 0, headers = {} } = {}) {
  const init = {
    method: method ?? (body === undefined && raw === undefined ? "GET" : "POST"),
    headers: { ...headers },
  };
  if (token) init.headers.authorization = `Bearer ${token}`;
  if (body !== undefined || raw !== undefined) {
    init.headers["content-type"] = "application/json";
    init.body = raw ?? JSON.stringify(body);
  }
  const response = await fetch(`${intakeUrls[instance]}${path}`, init);
  const text = await response.text();
  return { status: response.status, body: parseOrNull(text), text, headers: response.headers };
}

async function simCall(base, path, body) {
  const response = await fetch(`${base}${path}`, {
    method: body === undefined ? "GET" : "POST",
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`simulation ${path} answered ${response.status}`);
  return response.json();
}

// The simulated AI provider's controls: mode({ outage, quota, garbage, unavailable_models, delay_ms }),
// reset(), requests() → { count, requests: [{ method, path, caller, model, ids }] }.
export const simAi = {
  mode: (switches) => simCall(stack.simAi.url, "/_sim/mode", switches),
  reset: () => simCall(stack.simAi.url, "/_sim/reset", {}),
  requests: () => simCall(stack.simAi.url, "/_sim/requests"),
};

// A key the simulated provider takes as a personal OpenAI key.
export function personalKey(label = "key") {
  return `sk-test-${label}-${Math.random().toString(36).slice(2, 12)}ABCD`;
}

// A workspace of one board whose Raw Intake holds `raw` cards and Clean Bugs `clean` ones.
export function workspace({ boardId = "board_intake", raw = [], clean = [] } = {}) {
  const stage = (id, name, cards) => ({ id, name, accent: "blue", cards });
  return {
    schemaVersion: 11,
    activeBoardId: boardId,
    boards: [
      {
        id: boardId,
        name: "Intake tests",
        lists: [],
        triage: [
          stage("raw", "Raw Intake", raw),
          stage("review", "Needs Review", []),
          stage("clean", "Clean Bugs", clean),
        ],
        suggestions: [],
        releases: [],
      },
    ],
  };
}

export function rawReports(
  count,
  make = (i) => ({ title: `Report ${i}`, description: `Report number ${i}, with enough words to read.` }),
) {
  return Array.from({ length: count }, (_, i) => ({ id: `triage_${i + 1}`, ...make(i + 1) }));
}

// A signed-up user whose synced workspace row holds `data`, written through the client library
// as the page writes it.
export async function userWithWorkspace(data, label = "intake") {
  const user = await newUser(label);
  const { error } = await user.supabase
    .from("board_states")
    .upsert({ user_id: user.user.id, data }, { onConflict: "user_id" });
  if (error) throw error;
  return { ...user, token: user.session.access_token };
}

export async function storedRow(user) {
  const { data, error } = await user.supabase
    .from("board_states")
    .select("data,updated_at")
    .eq("user_id", user.user.id)
    .single();
  if (error) throw error;
  return data;
}

// Everything the intake instances have logged so far.
export function intakeLogs() {
  return stack.intake.logs.map((name) => readFileSync(join(stackDir, name), "utf8")).join("\n");
}

// The whole database's data as text, to look for what must never be stored in clear.
export function databaseDump() {
  return execFileSync("pg_dump", ["--data-only", stack.dbUri], { encoding: "utf8", maxBuffer: 256 * 1024 * 1024 });
}
