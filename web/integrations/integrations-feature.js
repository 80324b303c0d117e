// The intake service's integrations on the page: "AI assisted" in the Triage Assistant, the
// settings' "Connections" group (shown only while signed in) with the AI Triage and Discord
// set-up dialogs, the reporter notice after a release is published, Discord's view of a card's
// stage, the reporter conversations in the comment section and the two inboxes.
import { isSignedIn } from "../cloud/cloud-state.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { element } from "../ui/dom.js";
import { forgetGptConfig } from "./ai-config.js";
import { openGptSetupDialog } from "./ai-setup-dialog.js";
import { aiTriageMethod } from "./ai-triage.js";
import { discordCommentGroups } from "./discord-comment-groups.js";
import {
  drawReporterInboxBadge,
  forgetConversations,
  onDiscordMessageInsert,
  refreshReporterInboxCount,
  syncDiscordConversationLinks,
} from "./discord-conversations.js";
import { forgetDiscordSetups, openDiscordSetup } from "./discord-setup-dialog.js";
import { syncDiscordCardStage, syncDiscordTriageMoves } from "./discord-stage-sync.js";
import { openReporterInbox, openUnifiedInbox } from "./reporter-inbox.js";
import { notifyReleaseShipped } from "./release-notice.js";

function renderConnections(container) {
  container.hidden = !isSignedIn();
  const button = (id, text, run) =>
    element("button", { className: "tool-button", text, attrs: { id, type: "button" }, on: { click: run } });
  container.replaceChildren(
    ...(isSignedIn()
      ? [
          element("h3", { text: "Connections" }),
          element("div", { className: "settings-buttons" }, [
            button("openGptSetupButton", "AI Triage", openGptSetupDialog),
            button("openDiscordSetupButton", "Tambry Triage Bridge", openDiscordSetup),
          ]),
        ]
      : []),
  );
}

function redrawConnections() {
  const container = document.querySelector('#featureSettingsSections [data-section="connections"]');
  if (container) renderConnections(container);
}

function sessionChanged() {
  forgetGptConfig();
  forgetDiscordSetups();
  forgetConversations();
  redrawConnections();
}

function cloudLoaded({ quiet } = {}) {
  redrawConnections();
  if (quiet) return;
  syncDiscordConversationLinks({ quiet: true });
  refreshReporterInboxCount();
}

// A sync reports its own failures; what escapes it is a fault of the page, kept for diagnosis.
function runSync(sync) {
  sync.catch((error) => recordDiagnostic("Discord sync", "error", error?.message || String(error)));
}

export const integrationsFeature = {
  id: "integrations",
  triageMethods: [aiTriageMethod],
  settingsSections: [{ id: "connections", render: renderConnections }],
  releasePublished: notifyReleaseShipped,
  cloudSessionChanged: sessionChanged,
  cloudLoaded,
  stageSync: (card, boardId, stageId) => runSync(syncDiscordCardStage(card, boardId, stageId)),
  stageSyncBatch: (moved, boardId) => runSync(syncDiscordTriageMoves(moved, boardId)),
  commentGroups: discordCommentGroups,
  realtimeHandlers: [{ table: "discord_conversation_messages", onInsert: onDiscordMessageInsert }],
  triageActions: { openReporterInbox, openUnifiedInbox },
  afterRender: drawReporterInboxBadge,
};
