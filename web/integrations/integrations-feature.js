// The intake service's integrations on the page: "AI assisted" in the Triage Assistant, the
// settings' "Connections" group (shown only while signed in) with the AI Triage and Discord
// set-up dialogs, and the reporter notice after a release is published.
import { isSignedIn } from "../cloud/cloud-state.js";
import { element } from "../ui/dom.js";
import { forgetGptConfig } from "./ai-config.js";
import { openGptSetupDialog } from "./ai-setup-dialog.js";
import { aiTriageMethod } from "./ai-triage.js";
import { forgetDiscordSetups, openDiscordSetup } from "./discord-setup-dialog.js";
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
  redrawConnections();
}

export const integrationsFeature = {
  id: "integrations",
  triageMethods: [aiTriageMethod],
  settingsSections: [{ id: "connections", render: renderConnections }],
  releasePublished: notifyReleaseShipped,
  cloudSessionChanged: sessionChanged,
  cloudLoaded: redrawConnections,
};
