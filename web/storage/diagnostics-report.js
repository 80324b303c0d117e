// The diagnostics summary and the copyable report. Both describe the workspace by counts and
// sizes only: no board or card text leaves through them, and the events are already redacted.
import { forEachBoardCard } from "../core/containers.js";
import { APP_BUILD } from "../core/constants.js";
import { compactStoredState } from "../core/stored-state.js";
import { state } from "../model/state.js";
import { currentDiagnosticEvents } from "./diagnostics.js";

export const diagnosticsCounts = { discordLinkCount: null };

function workspaceCounts() {
  let cards = 0;
  let attachments = 0;
  let revisions = 0;
  const privatePaths = new Set();
  for (const board of state.boards) {
    const cardIds = new Set();
    forEachBoardCard(board, (card) => {
      if (card.id === undefined || card.id === null) cards += 1;
      else cardIds.add(card.id);
      for (const attachment of Array.isArray(card.attachments) ? card.attachments : []) {
        attachments += 1;
        if (typeof attachment?.storagePath === "string" && attachment.storagePath)
          privatePaths.add(attachment.storagePath);
      }
    });
    cards += cardIds.size;
    if (Array.isArray(board?.revisions)) revisions += board.revisions.length;
  }
  return { cards, attachments, privateAttachments: privatePaths.size, revisions };
}

function compactStateKilobytes() {
  try {
    const bytes = new TextEncoder().encode(JSON.stringify(compactStoredState(state))).length;
    return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  } catch {
    return "Unknown";
  }
}

function discordLinksValue() {
  return diagnosticsCounts.discordLinkCount !== null ? String(diagnosticsCounts.discordLinkCount) : "Not checked";
}

// [label, value] pairs in display order. `account` says whether a user is signed in and what
// the sync indicator shows; the cloud layer owns both.
export function diagnosticsSnapshot(account = { signedIn: false, syncText: "" }) {
  const counts = workspaceCounts();
  return [
    ["Build", APP_BUILD],
    ["Connection", globalThis.navigator?.onLine === false ? "Offline" : "Online"],
    ["Account", account.signedIn ? "Signed in" : "Signed out"],
    ["Sync", String(account.syncText || "").trim() || "Unknown"],
    ["Boards", String(state.boards.length)],
    ["Cards", String(counts.cards)],
    ["Attachments", `${counts.attachments} (${counts.privateAttachments} private)`],
    ["Compact state", compactStateKilobytes()],
    ["Loaded revisions", String(counts.revisions)],
    ["Discord links", discordLinksValue()],
  ];
}

export function diagnosticsReportText(account) {
  const lines = ["Tambry diagnostics"];
  for (const [label, value] of diagnosticsSnapshot(account)) lines.push(`${label}: ${value}`);
  lines.push("", "Recent events");
  const events = currentDiagnosticEvents();
  if (!events.length) lines.push("No recorded events.");
  for (const event of events)
    lines.push(`${event.at} [${event.area}] ${String(event.kind).toUpperCase()}: ${event.message}`);
  return lines.join("\n");
}
