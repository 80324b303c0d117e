// The "Board tools" dialog: a board's card templates, custom fields and automation rules, one
// tab each. Every change is saved at once with its own revision text; the tab is drawn again
// from the board after each change, so the dialog always shows what is stored.
import { commit, tell } from "../app/commit.js";
import { CHANGE_TYPE_CAPTIONS, PRIORITIES, VALID_CHANGE_TYPES } from "../core/constants.js";
import { ACTIVE_RELEASE, automationRuleFromInput, automationRuleSummary, KEEP } from "../model/automations.js";
import {
  CUSTOM_FIELD_CHOICE_LIMIT,
  CUSTOM_FIELD_NAME_LIMIT,
  CUSTOM_FIELD_TYPES,
  customFieldFromInput,
  customFieldSummary,
  removeCustomField,
  templateSummary,
} from "../model/board-setup.js";
import { pluralWord } from "../model/format.js";
import { activeBoard, boardAllContainers } from "../model/lookups.js";
import { state } from "../model/state.js";
import { switchBoard } from "./board-lifecycle.js";
import { closeOnBackdropClick, dialogHeader } from "./feature-dialogs.js";
import { byId, closeModal, element, nextFrame, openModal } from "./dom.js";
import { hidePopovers } from "./popovers.js";

const TABS = [
  { id: "templates", caption: "Templates" },
  { id: "fields", caption: "Custom fields" },
  { id: "automation", caption: "Automation" },
];
const COLLECTION_CAPTIONS = { list: "Lists", triage: "Bug Triage", suggestion: "Suggestions" };

// The tab shown; "templates" whenever the dialog opens.
let boardSetupTab = "templates";
// A note for the next drawing of the fields tab (choices left out), shown once.
let fieldsNote = "";
let dialogWired = false;

/* ---------- small builders ---------- */

function option(value, text, selected = false) {
  return element("option", { text, attrs: { value, selected } });
}

function selectField(id, caption, children) {
  return element("label", { className: "field" }, [
    element("span", { text: caption }),
    element("select", { attrs: { id } }, children),
  ]);
}

function containerGroups(board) {
  const groups = new Map();
  for (const { container, type } of boardAllContainers(board)) {
    if (!groups.has(type)) groups.set(type, []);
    groups.get(type).push(option(container.id, container.name));
  }
  return [...groups].map(([type, options]) =>
    element("optgroup", { attrs: { label: COLLECTION_CAPTIONS[type] } }, options),
  );
}

function toolRow(title, detail, controls) {
  return element("li", { className: "tool-row" }, [
    element("div", { className: "tool-row-text" }, [
      element("span", { className: "tool-row-title", userText: title }),
      element("span", { className: "tool-row-detail", text: detail }),
    ]),
    ...controls,
  ]);
}

function deleteButton(name, onDelete) {
  return element("button", {
    className: "button subtle tool-delete",
    text: "Delete",
    attrs: { type: "button", "aria-label": `Delete ${name}` },
    on: { click: onDelete },
  });
}

function inlineError(errorId) {
  return element("span", { className: "field-error", attrs: { id: errorId, hidden: true, role: "alert" } });
}

function rowsOrEmpty(rows, emptyText) {
  return rows.length
    ? element("ul", { className: "tool-rows" }, rows)
    : element("p", { className: "tool-empty", text: emptyText });
}

function heading(title, text) {
  return [element("h3", { className: "tool-heading", text: title }), element("p", { className: "hint muted", text })];
}

// After a row is deleted the focus goes to the row that took its place, else to the panel.
function refocusAfterDelete(index) {
  nextFrame(() => {
    const buttons = byId("boardSetupPanel").querySelectorAll(".tool-delete");
    (buttons[Math.min(index, buttons.length - 1)] || byId("boardSetupPanel")).focus();
  });
}

// What a builder made: nothing for an empty name (its field takes the focus), a refusal told
// with a toast, or the record, added through `add` and saved with its revision text.
function addBuilt(result, { emptyFocus, errorFocus, revisionText }, add) {
  if (!result || result.error) {
    if (result?.error) tell(result.error, { error: true });
    byId(result ? errorFocus : emptyFocus).focus();
    return false;
  }
  commit({ change: add, save: { revisionChanges: [revisionText(result)] } });
  return true;
}

/* ---------- templates ---------- */

function deleteTemplate(board, templateId, index) {
  commit({
    change: () => {
      board.cardTemplates = board.cardTemplates.filter((template) => template.id !== templateId);
    },
    save: { revisionChanges: ["Deleted a card template"] },
  });
  renderBoardSetup();
  refocusAfterDelete(index);
}

function templatesTab(board) {
  return [
    ...heading("Card templates", "Open any card and choose Save as template to capture its useful fields."),
    rowsOrEmpty(
      board.cardTemplates.map((template, index) =>
        toolRow(template.name, templateSummary(template), [
          deleteButton(template.name, () => deleteTemplate(board, template.id, index)),
        ]),
      ),
      "No templates yet. Save one from a card you want to reuse.",
    ),
  ];
}

/* ---------- custom fields ---------- */

const FIELD_INPUTS = { name: "customFieldName", choices: "customFieldChoices" };

// The builder's refusal sits under the input at fault until that input changes.
function showFieldError(inputName, message) {
  for (const [name, inputId] of Object.entries(FIELD_INPUTS)) {
    const input = byId(inputId);
    const error = byId(`${inputId}Error`);
    const text = name === inputName ? message : "";
    error.textContent = text;
    error.hidden = !text;
    if (text) input.setAttribute("aria-invalid", "true");
    else input.removeAttribute("aria-invalid");
  }
}

function addCustomField(event) {
  event.preventDefault();
  const board = activeBoard();
  if (!board) return;
  const result = customFieldFromInput(
    {
      name: byId("customFieldName").value,
      type: byId("customFieldType").value,
      choices: byId("customFieldChoices").value,
      showOnCard: byId("customFieldShowOnCard").checked,
    },
    board.customFieldDefinitions,
  );
  if (result?.error) {
    showFieldError(result.input, result.error);
    byId(FIELD_INPUTS[result.input]).focus();
    return;
  }
  const fields = {
    emptyFocus: "customFieldName",
    errorFocus: "customFieldName",
    revisionText: ({ field }) => `Added custom field ${field.name}`,
  };
  if (!addBuilt(result, fields, () => board.customFieldDefinitions.push(result.field))) return;
  fieldsNote = result.droppedChoices
    ? `Only the first ${CUSTOM_FIELD_CHOICE_LIMIT} choices were kept; ${result.droppedChoices} more ${pluralWord(result.droppedChoices, "was", "were")} left out.`
    : "";
  renderBoardSetup();
  nextFrame(() => byId("customFieldName")?.focus());
}

function deleteCustomField(board, fieldId, index) {
  commit({
    change: () => removeCustomField(board, fieldId),
    save: { revisionChanges: ["Deleted a custom field"] },
  });
  renderBoardSetup();
  refocusAfterDelete(index);
}

function fieldsTab(board) {
  const typeSelect = selectField(
    "customFieldType",
    "Type",
    CUSTOM_FIELD_TYPES.map((type) => option(type.value, type.caption)),
  );
  const clearError = () => showFieldError("", "");
  const choices = element("input", {
    attrs: {
      id: "customFieldChoices",
      autocomplete: "off",
      disabled: true,
      "aria-describedby": "customFieldChoicesError",
    },
    on: { input: clearError },
  });
  typeSelect.querySelector("select").addEventListener("change", (event) => {
    choices.disabled = event.target.value !== "select";
    clearError();
  });
  const note = fieldsNote;
  fieldsNote = "";
  return [
    ...heading("Custom fields", "Add board-specific information to every card."),
    element("form", { className: "tool-builder", attrs: { id: "customFieldForm", novalidate: true } }, [
      element("div", { className: "tool-builder-row" }, [
        element("label", { className: "field grow" }, [
          element("span", { text: "Field name" }),
          element("input", {
            attrs: {
              id: "customFieldName",
              maxlength: CUSTOM_FIELD_NAME_LIMIT,
              required: true,
              autocomplete: "off",
              "aria-describedby": "customFieldNameError",
            },
            on: { input: clearError },
          }),
          inlineError("customFieldNameError"),
        ]),
        typeSelect,
      ]),
      element("label", { className: "field" }, [
        element("span", { text: "Dropdown choices, separated by commas" }),
        choices,
        inlineError("customFieldChoicesError"),
      ]),
      element("div", { className: "tool-builder-row end" }, [
        element("label", { className: "switch" }, [
          element("input", { attrs: { id: "customFieldShowOnCard", type: "checkbox", role: "switch" } }),
          element("span", { className: "switch-track", attrs: { "aria-hidden": "true" } }),
          element("span", { text: "Show on card front" }),
        ]),
        element("button", { className: "button primary", text: "Add field", attrs: { type: "submit" } }),
      ]),
      element("p", { className: "tool-note", text: note, attrs: { role: "status", hidden: !note } }),
    ]),
    rowsOrEmpty(
      board.customFieldDefinitions.map((field, index) =>
        toolRow(field.name, customFieldSummary(field), [
          deleteButton(field.name, () => deleteCustomField(board, field.id, index)),
        ]),
      ),
      "No custom fields yet.",
    ),
  ];
}

/* ---------- automation rules ---------- */

function addAutomationRule(event) {
  event.preventDefault();
  const board = activeBoard();
  if (!board) return;
  const result = automationRuleFromInput(board, {
    name: byId("automationName").value,
    triggerType: byId("automationEvent").value,
    triggerValue: byId("automationValue").value,
    targetListId: byId("automationMoveTo").value,
    priority: byId("automationPriority").value,
    changeType: byId("automationChangeType").value,
    releaseId: byId("automationRelease").value,
  });
  const fields = {
    emptyFocus: "automationName",
    errorFocus: "automationValue",
    revisionText: ({ rule }) => `Added automation rule ${rule.name}`,
  };
  if (!addBuilt(result, fields, () => board.automationRules.push(result.rule))) return;
  renderBoardSetup();
  nextFrame(() => byId("automationName")?.focus());
}

function setRuleEnabled(board, ruleId, enabled) {
  const rule = board.automationRules.find((candidate) => candidate.id === ruleId);
  if (!rule) return;
  commit({
    change: () => {
      rule.enabled = enabled;
    },
    save: { revisionChanges: [`${enabled ? "Enabled" : "Disabled"} automation rule`] },
    // The switch already shows the new state.
    render: false,
  });
}

function deleteRule(board, ruleId, index) {
  commit({
    change: () => {
      board.automationRules = board.automationRules.filter((rule) => rule.id !== ruleId);
    },
    save: { revisionChanges: ["Deleted an automation rule"] },
  });
  renderBoardSetup();
  refocusAfterDelete(index);
}

function ruleSwitch(board, rule) {
  return element("label", { className: "switch" }, [
    element("input", {
      attrs: {
        type: "checkbox",
        role: "switch",
        checked: rule.enabled !== false,
        "aria-label": `${rule.name} enabled`,
      },
      on: { change: (event) => setRuleEnabled(board, rule.id, event.target.checked) },
    }),
    element("span", { className: "switch-track", attrs: { "aria-hidden": "true" } }),
  ]);
}

// A move rule waits for a container of the board, a priority rule for a priority: the value
// list offers only what fits the chosen event.
function triggerValueOptions(board, triggerType) {
  return triggerType === "priority_changed"
    ? PRIORITIES.map((priority) => option(priority, priority.toUpperCase()))
    : containerGroups(board);
}

function automationTab(board) {
  const drafts = (board.releases || []).filter((release) => release.status !== "published");
  const keep = () => option(KEEP, "Keep current", true);
  const eventSelect = selectField("automationEvent", "Event", [
    option("card_moved", "Card moves to"),
    option("priority_changed", "Priority becomes"),
  ]);
  eventSelect.querySelector("select").addEventListener("change", (event) => {
    byId("automationValue").replaceChildren(...triggerValueOptions(board, event.target.value));
  });
  return [
    ...heading("Simple automation", "Run small, predictable actions when cards move or priorities change."),
    element("form", { className: "tool-builder", attrs: { id: "automationForm", novalidate: true } }, [
      element("label", { className: "field" }, [
        element("span", { text: "Rule name" }),
        element("input", {
          attrs: {
            id: "automationName",
            maxlength: 80,
            required: true,
            autocomplete: "off",
            placeholder: "Example: Prepare accepted work",
          },
        }),
      ]),
      element("fieldset", { className: "tool-group" }, [
        element("legend", { text: "When this happens" }),
        eventSelect,
        selectField("automationValue", "Value", triggerValueOptions(board, "card_moved")),
      ]),
      element("fieldset", { className: "tool-group" }, [
        element("legend", { text: "Then do this" }),
        selectField("automationMoveTo", "Move to", [option("", "Do not move", true), ...containerGroups(board)]),
        selectField("automationPriority", "Set priority", [
          keep(),
          option("", "Clear priority"),
          ...PRIORITIES.map((priority) => option(priority, priority.toUpperCase())),
        ]),
        selectField("automationChangeType", "Changelog", [
          keep(),
          ...VALID_CHANGE_TYPES.map((type) => option(type, CHANGE_TYPE_CAPTIONS[type])),
        ]),
        selectField("automationRelease", "Target release", [
          keep(),
          option(ACTIVE_RELEASE, "Current release"),
          option("", "Unscheduled"),
          ...drafts.map((release) => option(release.id, release.version)),
        ]),
      ]),
      element("div", { className: "tool-builder-row end" }, [
        element("p", { className: "hint muted", text: "Anything left on “Keep current” will not be changed." }),
        element("button", { className: "button primary", text: "Add automation rule", attrs: { type: "submit" } }),
      ]),
    ]),
    rowsOrEmpty(
      board.automationRules.map((rule, index) =>
        toolRow(rule.name, automationRuleSummary(board, rule), [
          ruleSwitch(board, rule),
          deleteButton(rule.name, () => deleteRule(board, rule.id, index)),
        ]),
      ),
      "No automation rules yet.",
    ),
  ];
}

/* ---------- the dialog ---------- */

const TAB_CONTENT = { templates: templatesTab, fields: fieldsTab, automation: automationTab };

export function renderBoardSetup() {
  const board = activeBoard();
  const panel = byId("boardSetupPanel");
  if (!board || !panel) return;
  for (const tab of byId("boardSetupTabs").querySelectorAll('[role="tab"]')) {
    const selected = tab.dataset.tab === boardSetupTab;
    tab.setAttribute("aria-selected", String(selected));
    tab.tabIndex = selected ? 0 : -1;
    if (selected) panel.setAttribute("aria-labelledby", tab.id);
  }
  panel.replaceChildren(...TAB_CONTENT[boardSetupTab](board));
  panel.querySelector("#customFieldForm")?.addEventListener("submit", addCustomField);
  panel.querySelector("#automationForm")?.addEventListener("submit", addAutomationRule);
}

function selectTab(tabId, focus = false) {
  boardSetupTab = tabId;
  renderBoardSetup();
  if (focus) byId(`boardSetupTab-${tabId}`).focus();
}

// Arrow keys, Home and End move between the tabs and show the one they reach.
function onTabKeydown(event) {
  const index = TABS.findIndex((tab) => tab.id === boardSetupTab);
  const moves = { ArrowRight: index + 1, ArrowLeft: index - 1, Home: 0, End: TABS.length - 1 };
  if (!(event.key in moves)) return;
  event.preventDefault();
  selectTab(TABS[(moves[event.key] + TABS.length) % TABS.length].id, true);
}

function closeBoardSetup() {
  closeModal(byId("boardSetupDialog"));
}

function buildDialog(dialog) {
  dialogWired = true;
  dialog.setAttribute("aria-labelledby", "boardSetupTitle");
  dialog.setAttribute("aria-describedby", "boardSetupIntro");
  dialog.classList.add("board-setup");
  dialog.replaceChildren(
    element("div", { className: "modal-form" }, [
      dialogHeader({
        titleId: "boardSetupTitle",
        title: "Board tools",
        introId: "boardSetupIntro",
        intro: "Reusable cards, board-specific fields and simple automatic actions.",
        closeId: "boardSetupClose",
        onClose: closeBoardSetup,
      }),
      element(
        "div",
        {
          className: "tool-tabs",
          attrs: { id: "boardSetupTabs", role: "tablist", "aria-label": "Board tools" },
          on: { keydown: onTabKeydown },
        },
        TABS.map((tab) =>
          element("button", {
            className: "tool-tab",
            text: tab.caption,
            attrs: { id: `boardSetupTab-${tab.id}`, type: "button", role: "tab", "aria-controls": "boardSetupPanel" },
            dataset: { tab: tab.id },
            on: { click: () => selectTab(tab.id) },
          }),
        ),
      ),
      element("section", {
        className: "tool-panel",
        attrs: { id: "boardSetupPanel", role: "tabpanel", tabindex: "0" },
      }),
      element("div", { className: "modal-actions" }, [
        element("button", {
          className: "button primary",
          text: "Done",
          attrs: { id: "boardSetupDone", type: "button" },
          on: { click: closeBoardSetup },
        }),
      ]),
    ]),
  );
  closeOnBackdropClick(dialog, closeBoardSetup);
}

export function openBoardSetup() {
  if (!activeBoard()) return;
  hidePopovers();
  const dialog = byId("boardSetupDialog");
  if (!dialogWired) buildDialog(dialog);
  boardSetupTab = "templates";
  renderBoardSetup();
  openModal(dialog, {
    focus: () => byId("boardSetupTab-templates"),
    fallback: () => byId("boardMenuButton"),
  });
}

// The tools work on the visible board, so the menu's board becomes the active one first.
function openBoardSetupFor(boardId) {
  if (boardId !== state.activeBoardId) switchBoard(boardId);
  openBoardSetup();
}

export const boardToolsFeature = {
  id: "board-tools",
  boardMenuEntries: [{ id: "board-tools", label: "Templates, fields & automation", run: openBoardSetupFor }],
};
