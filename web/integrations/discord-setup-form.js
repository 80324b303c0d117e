// The form of the "Tambry Triage Bridge" dialog, top to bottom. Only builds elements; the
// dialog module gives them their behaviour.
import { element } from "../ui/dom.js";
import { field, statusLine, textInput, toggle } from "./form-parts.js";

export const BRIDGE_TOGGLES = [
  [
    "discordConversationSyncInput",
    "conversationSync",
    "conversation_sync_enabled",
    "Sync replies into Tambry",
    "Private ticket and public forum replies appear on their linked card.",
  ],
  [
    "discordAutoReviewInput",
    "autoReview",
    "auto_review_on_reply",
    "Return replies to Needs Review",
    "A private reply moves a card out of Requires More Information.",
  ],
  [
    "discordNotifyCommentsInput",
    "notifyComments",
    "notify_forum_comments",
    "Alert on public comments",
    "Also notify the staff channel when someone comments on a public post.",
  ],
  [
    "discordDailyDigestInput",
    "dailyDigest",
    "daily_digest_enabled",
    "Daily Discord digest",
    "Send a once-daily triage summary to the staff-alert channel.",
  ],
  [
    "discordNotifyOnShipInput",
    "notifyOnShip",
    "notify_on_ship",
    "Notify reporters when fixes ship",
    "Send a final message when their assigned release is published.",
  ],
];

export const PROMPT_FIELDS = [
  ["discordTitlePromptInput", "title", "intake_title_label", "Title prompt", "Short bug title"],
  ["discordVersionPromptInput", "version", "intake_version_label", "Version prompt", "Mod version / platform"],
  ["discordDetailsPromptInput", "details", "intake_details_label", "Details prompt", "What happened?"],
  ["discordStepsPromptInput", "steps", "intake_steps_label", "Evidence prompt", "Steps and expected result"],
];

const FORUM_TAGS = ["New", "Reviewing", "Requires More Info", "Confirmed", "Duplicate", "Resolved", "Tracked"];

const linkInput = (id, placeholder) =>
  textInput(id, { type: "url", placeholder: placeholder || "https://discord.com/channels/…", inputMode: "url" });

function numberInput(id, min, max) {
  return element("input", { attrs: { id, type: "number", min, max, step: 1, inputmode: "numeric" } });
}

function panelFields() {
  return element("div", { attrs: { id: "discordPanelSetupFields" } }, [
    field("Report channel link", linkInput("discordReportLinkInput")),
    field(
      "Private-ticket parent channel link",
      linkInput("discordTicketLinkInput", "You can use the same report channel link"),
    ),
    element("details", { className: "integration-section" }, [
      element("summary", { text: "Report form wording" }),
      element("p", { className: "hint", text: "Optional per-channel prompts" }),
      ...PROMPT_FIELDS.map(([id, , , label, placeholder]) =>
        field(label, textInput(id, { placeholder, maxLength: 45 })),
      ),
    ]),
  ]);
}

function bridgeSection() {
  return element("section", { className: "integration-section" }, [
    element("h3", { text: "Conversation Bridge" }),
    element("p", { className: "hint", text: "Bring replies into Tambry and alert your team." }),
    field("Private staff-alert channel link", linkInput("discordStaffLinkInput")),
    field(
      "Reviewer role ID",
      textInput("discordReviewerRoleInput", { placeholder: "Optional role to mention", inputMode: "numeric" }),
    ),
    ...BRIDGE_TOGGLES.map(([id, , , label, description]) => toggle(id, label, description)),
    element("p", {
      className: "hint",
      text: "Private ticket text is only copied to the board owner and the staff channel chosen above. Use a staff-only channel.",
    }),
  ]);
}

function forumField() {
  return element("div", {}, [
    field("Public bug forum channel link", linkInput("discordForumLinkInput", "Required for public bug reports")),
    element("p", { className: "hint integration-tags" }, [
      element("span", { text: "Create these forum tags: " }),
      ...FORUM_TAGS.map((tag) => element("strong", { text: tag })),
    ]),
  ]);
}

function simpleFields() {
  return element("div", { attrs: { id: "discordSimpleSetupFields", hidden: true } }, [
    toggle(
      "discordAutoImportInput",
      "Automatic import",
      "Periodically collect new Forum posts without opening Tambry.",
    ),
    element("label", { className: "field", attrs: { id: "discordAutoImportMinutesField" } }, [
      element("span", { text: "Check for new posts every" }),
      numberInput("discordAutoImportMinutesInput", 1, 1440),
      element("small", { className: "hint", text: "minutes" }),
    ]),
    toggle(
      "discordImportAllInput",
      "Import all existing posts",
      "Ignore the date limit during the initial or next import.",
    ),
    element("label", { className: "field", attrs: { id: "discordImportDaysField" } }, [
      element("span", { text: "Otherwise, import posts from the last" }),
      numberInput("discordImportDaysInput", 1, 3650),
      element("small", { className: "hint", text: "days" }),
    ]),
    field(
      "Don’t import posts tagged",
      textInput("discordExcludedTagInput", { placeholder: "Example: Resolved", maxLength: 20 }),
      "Optional. The tag must match the Discord Forum tag exactly.",
    ),
    element("p", {
      className: "hint",
      text: "The Tambry bot needs Discord’s Message Content Intent so imported cards include the post body. Imported posts receive the Tracked tag and are skipped on later runs.",
    }),
  ]);
}

function formTypeField() {
  const select = element("select", { attrs: { id: "discordFormTypeInput" } }, [
    element("option", { text: "Bug report → Raw Intake", attrs: { value: "bug" } }),
    element("option", { text: "Suggestion → Suggestions", attrs: { value: "suggestion" } }),
  ]);
  return element("label", { className: "field", attrs: { id: "discordFormTypeField" } }, [
    element("span", { text: "Form type" }),
    select,
  ]);
}

// handlers: { close, installAddress (or ""), install }.
export function discordSetupForm({ close, installAddress }) {
  return [
    element("header", { className: "modal-header" }, [
      element("div", {}, [
        element("h2", { text: "Tambry Triage Bridge", attrs: { id: "discordSetupTitle" } }),
        element("p", {
          className: "hint muted",
          text: "Connect Tambry’s triage workflow to one or more Discord servers and channels.",
        }),
      ]),
      element("button", {
        className: "icon-button",
        text: "×",
        attrs: { id: "discordSetupCloseIcon", type: "button", "aria-label": "Close" },
        on: { click: close },
      }),
    ]),
    installAddress
      ? element("a", {
          className: "button",
          text: "Install Tambry bot",
          attrs: { id: "discordInstallButton", href: installAddress, target: "_blank", rel: "noopener" },
        })
      : null,
    field("Tambry board", element("select", { attrs: { id: "discordBoardInput" } })),
    toggle(
      "discordSimpleModeInput",
      "Simplistic forum import mode",
      "Import existing forum posts instead of posting Tambry’s report form.",
    ),
    panelFields(),
    bridgeSection(),
    forumField(),
    simpleFields(),
    formTypeField(),
    statusLine("discordSetupMessage"),
    element("progress", {
      className: "discord-import-progress",
      attrs: { id: "discordImportProgress", max: 100, value: 0, hidden: true, "aria-label": "Import progress" },
    }),
    element("ul", {
      className: "discord-setup-list",
      attrs: { id: "discordSetupList", "aria-label": "Linked Discord channels" },
    }),
    element("p", {
      className: "hint",
      text: "After saving, run /tambry-panel in that report channel once to post its permanent report button.",
      attrs: { id: "discordPanelNote" },
    }),
    element("div", { className: "modal-actions" }, [
      element("button", {
        className: "button",
        text: "Close",
        attrs: { id: "discordSetupClose", type: "button" },
        on: { click: close },
      }),
      element("button", {
        className: "button primary",
        text: "Save connection",
        attrs: { id: "discordSetupSubmit", type: "submit" },
      }),
    ]),
  ];
}
