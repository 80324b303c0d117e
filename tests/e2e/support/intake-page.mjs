// Helpers of the intake service's browser tests and bench: a board whose Raw Intake holds
// reports, the simulations' control calls, and opening the Triage Assistant until its method
// buttons are ready.
import { workspaceOf } from "../board-fixtures.mjs";

export const INTAKE_BOARD = "board_intake_ai";

export const rawReports = (count, from = 1) =>
  Array.from({ length: count }, (_, at) => ({
    id: `raw_ai_${from + at}`,
    title: `Report ${from + at} about the ${["save", "export", "editor", "timeline"][at % 4]}`,
    description: `Report number ${from + at}: the screen shows something odd, with enough words to read through.`,
    createdAt: "2026-12-01T10:00:00.000Z",
  }));

export function triageWorkspace(raw) {
  const stage = (id, name, cards = []) => ({ id, name, accent: "blue", cards });
  return workspaceOf([
    {
      id: INTAKE_BOARD,
      name: "AI intake",
      lists: [],
      triage: [
        stage("raw", "Raw Intake", raw),
        stage("review", "Needs Review"),
        stage("info", "Requires More Information"),
        stage("clean", "Clean Bugs"),
        stage("noise", "Duplicate / Noise"),
        stage("resolved", "Resolved"),
      ],
      suggestions: [],
    },
  ]);
}

// A control call of a simulation (its base address from stack.json); GET without a body.
export async function simulation(base, path, body) {
  const response = await fetch(`${base}${path}`, {
    method: body === undefined ? "GET" : "POST",
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`simulation ${path} answered ${response.status}`);
  return response.json();
}

export async function openTriageAssistant(page, timeout = 30000) {
  await page.keyboard.press("Control+K");
  await page.locator(".palette-option", { hasText: "Triage Assistant" }).click();
  await page.waitForSelector("#triageAssistantDialog[open]");
  await page.waitForFunction(() => !document.getElementById("runGptTriageButton").disabled, null, { timeout });
}
