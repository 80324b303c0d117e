// The Triage Assistant: a modal dialog that runs the rule-based analysis of Raw Intake in the
// background, shows its recommendations 75 to a page, lets the user untick rows and change their
// stage and priority, and moves the chosen reports in one edit (one save, one revision). The
// user's edits live in the cached findings, captured from the rows whenever one changes and
// before every page turn, so they survive paging; everything is forgotten when the dialog closes.
import { commit, tell } from "../app/commit.js";
import { featureEntries, featureHooks } from "../app/features.js";
import { analyzeRawTriage, compactTriageBoardForAnalysis } from "../core/triage-analysis.js";
import { pluralWord } from "../model/format.js";
import { activeBoard } from "../model/lookups.js";
import { bulkChangeRevision } from "../storage/revision-options.js";
import { byId, closeModal, element, openModal } from "../ui/dom.js";
import { closeOnBackdropClick } from "../ui/feature-dialogs.js";
import { focusInside, isShown, tabStops } from "../ui/focus-return.js";
import { openCard } from "../ui/open-card.js";
import { hidePopovers } from "../ui/popovers.js";
import { cancelTriageAnalysisRun, isTriageAnalysisRunning, startTriageAnalysisRun } from "./analysis-runner.js";
import {
  PRIORITY_OPTIONS,
  TARGET_OPTIONS,
  applyTriageFindings,
  assistantPage,
  confidenceLevel,
  confidencePercent,
  isSelected,
  markFindingDuplicate,
  mergeCapturedRows,
  preselectTriageFindings,
  priorityAfterRetarget,
  shownPriority,
  shownTarget,
  triageSummary,
} from "./assistant-model.js";

const assistant = {
  source: "rules",
  ruleCache: null,
  aiCache: null,
  page: 0,
  lastAiProvider: "Cloudflare AI",
  // A method of another feature is running; the method buttons and "Apply selected" wait for it.
  busy: false,
  opening: 0,
};
let dialog = null;

const plural = (count) => (count === 1 ? "" : "s");
const grouped = (number) => Number(number || 0).toLocaleString();

export function triageAssistantCache() {
  return assistant.source === "ai" ? assistant.aiCache : assistant.ruleCache;
}

export function selectedTriageAssistantCount() {
  return (triageAssistantCache()?.findings || []).filter(isSelected).length;
}

function isOpen() {
  return Boolean(dialog?.open);
}

function setMessage(text, { error = false, helpLink = null } = {}) {
  const message = byId("triageAssistantMessage");
  message.textContent = text;
  message.classList.toggle("error", error);
  const link = byId("triageAssistantHelpLink");
  link.hidden = !helpLink;
  if (helpLink) {
    link.href = helpLink.href;
    link.textContent = helpLink.text;
  }
}

function updateApplyButton() {
  byId("applyTriageAssistantButton").disabled =
    assistant.busy || isTriageAnalysisRunning() || selectedTriageAssistantCount() === 0;
}

export function setTriageAssistantSource(source) {
  assistant.source = source === "ai" ? "ai" : "rules";
  for (const button of dialog.querySelectorAll(".triage-method-button")) {
    button.classList.toggle("active", button.dataset.source === assistant.source);
    button.setAttribute("aria-pressed", String(button.dataset.source === assistant.source));
  }
  byId("triageAssistantMethodNote").textContent =
    assistant.source === "ai" ? `${assistant.lastAiProvider} recommendations` : "Fast, private, deterministic";
}

export function setTriageAnalysisState(running, progress = {}) {
  byId("triageAnalysisProgress").hidden = !running;
  for (const button of dialog.querySelectorAll(".triage-method-button")) button.disabled = running || assistant.busy;
  updateApplyButton();
  if (!running) return;
  const total = Number(progress.total) || 0;
  const processed = Number(progress.processed) || 0;
  byId("triageAnalysisProgressBar").value = total ? Math.round((processed / total) * 100) : 0;
  byId("triageAnalysisProgressText").textContent = total
    ? `Analysing ${grouped(processed)} of ${grouped(total)} ${pluralWord(total, "report")}…`
    : "Preparing reports…";
}

/* ---------- results ---------- */

function summaryTiles(summary) {
  const tiles = [
    ["total", "Raw reports"],
    ["clean", "Clean"],
    ["needsInformation", "Need info"],
    ["duplicates", "Duplicates"],
    ["critical", "Critical"],
    ["ticked", "Ticked"],
    ["shownOnly", "Only shown"],
  ];
  return tiles.map(([field, label]) =>
    element("div", { className: "triage-summary-tile", dataset: { summary: field } }, [
      element("strong", { text: grouped(summary?.[field]) }),
      element("span", { text: label }),
    ]),
  );
}

function selector(className, label, options, value) {
  const select = element(
    "select",
    { className, attrs: { "aria-label": label } },
    options.map((option) => element("option", { text: option.label, attrs: { value: option.value } })),
  );
  select.value = value;
  return element("label", { className: "triage-row-choice" }, [element("span", { text: label }), select]);
}

// "Similar: …" under a row: each earlier report opens its card, and its "Duplicate" button
// makes it the report this one duplicates.
function similarReports(finding) {
  const similar = Array.isArray(finding.similar) ? finding.similar : [];
  if (!similar.length) return null;
  const confirmed = finding.targetStageId === "noise" && finding.duplicateConfirmed ? finding.duplicateCardId : "";
  return element("div", { className: "triage-row-similar" }, [
    element("span", { className: "triage-similar-label", text: "Similar:" }),
    element(
      "ul",
      { attrs: { "aria-label": `Reports similar to ${finding.title}` } },
      similar.map((report) =>
        element("li", { className: "triage-similar-report", dataset: { cardId: report.cardId } }, [
          element("button", {
            className: "triage-similar-open",
            userText: report.title,
            attrs: { type: "button", title: `Open ${report.title}` },
            on: { click: () => openCard(report.cardId) },
          }),
          element("button", {
            className: `button triage-similar-duplicate${confirmed === report.cardId ? " active" : ""}`,
            text: "Duplicate",
            attrs: {
              type: "button",
              "aria-label": `Mark ${report.title} as the report this one duplicates`,
              "aria-pressed": String(confirmed === report.cardId),
            },
            on: { click: () => markDuplicate(finding.cardId, report.cardId) },
          }),
        ]),
      ),
    ),
  ]);
}

function liveRawCard(cardId) {
  const raw = activeBoard()?.triage?.find((stage) => stage.id === "raw");
  return (Array.isArray(raw?.cards) ? raw.cards : []).find((card) => String(card?.id) === String(cardId)) || null;
}

// A row's new target may change the priority it proposes: none for Duplicate / Noise. Runs
// before the row is captured, while the cache still holds the row's previous target.
function retargetRow(targetSelect) {
  const row = targetSelect.closest(".triage-row");
  const finding = triageAssistantCache()?.findings.find(
    (candidate) => String(candidate.cardId) === row?.dataset.cardId,
  );
  if (!finding) return;
  const prioritySelect = row.querySelector(".triage-row-priority");
  prioritySelect.value = priorityAfterRetarget(
    liveRawCard(finding.cardId),
    shownTarget(finding),
    targetSelect.value,
    prioritySelect.value,
  );
}

function markDuplicate(cardId, duplicateCardId) {
  const cache = triageAssistantCache();
  if (!cache) return;
  captureTriageAssistantView();
  if (!markFindingDuplicate(cache, cardId, duplicateCardId, liveRawCard(cardId))) return;
  renderTriageAssistantResults(cache, assistant.source, { keepScroll: true });
  // The row was drawn anew; the focus goes back to the same button in it.
  const row = [...byId("triageAssistantList").querySelectorAll(".triage-row")].find(
    (candidate) => candidate.dataset.cardId === String(cardId),
  );
  const report = [...(row?.querySelectorAll(".triage-similar-report") || [])].find(
    (candidate) => candidate.dataset.cardId === duplicateCardId,
  );
  report?.querySelector(".triage-similar-duplicate")?.focus();
}

function findingRow(finding) {
  const level = confidenceLevel(finding.confidence);
  return element("li", { className: "triage-row", dataset: { cardId: String(finding.cardId) } }, [
    element("input", {
      className: "triage-row-tick",
      attrs: { type: "checkbox", "aria-label": `Apply recommendation for ${finding.title}` },
    }),
    element("div", { className: "triage-row-body" }, [
      element("div", { className: "triage-row-heading" }, [
        element("strong", { className: "triage-row-title", userText: finding.title }),
        element("span", {
          className: `confidence-badge ${level}`,
          text: `${confidencePercent(finding.confidence)}% confidence`,
        }),
      ]),
      element("p", {
        className: "triage-row-reasons",
        text: (Array.isArray(finding.reasons) ? finding.reasons : []).join(" "),
      }),
      similarReports(finding),
      element("div", { className: "triage-row-choices" }, [
        selector("triage-row-target", "Move to", TARGET_OPTIONS, shownTarget(finding)),
        selector("triage-row-priority", "Priority", PRIORITY_OPTIONS, shownPriority(finding)),
      ]),
    ]),
  ]);
}

function placeholder(title, text) {
  return element("li", { className: "triage-placeholder" }, [
    element("strong", { text: title }),
    element("p", { text }),
  ]);
}

export function renderTriageAssistantResults(report, source = "rules", { keepScroll = false } = {}) {
  setTriageAssistantSource(source);
  byId("triageAssistantMessage").classList.remove("error");
  byId("triageAssistantHelpLink").hidden = true;
  const findings = Array.isArray(report?.findings) ? report.findings : [];
  byId("triageAssistantSummary").replaceChildren(...summaryTiles(triageSummary(findings)));
  const list = byId("triageAssistantList");
  const pager = byId("triageAssistantPager");
  if (!findings.length) {
    list.replaceChildren(placeholder("Raw Intake is clear", "There are no reports waiting for analysis."));
    pager.hidden = true;
    byId("applyTriageAssistantButton").disabled = true;
    return;
  }
  const { pageCount, page, start, end } = assistantPage(findings.length, assistant.page);
  assistant.page = page;
  const rows = findings.slice(start, end).map(findingRow);
  list.replaceChildren(...rows);
  // Ticks are set as properties: a re-drawn row shows the captured state, not the markup's.
  findings.slice(start, end).forEach((finding, at) => {
    rows[at].querySelector(".triage-row-tick").checked = isSelected(finding);
  });
  pager.hidden = pageCount <= 1;
  byId("triageAssistantPageLabel").textContent = `${grouped(start + 1)}–${grouped(end)} of ${grouped(findings.length)}`;
  byId("triageAssistantPreviousPage").disabled = page === 0;
  byId("triageAssistantNextPage").disabled = page >= pageCount - 1;
  updateApplyButton();
  if (!keepScroll) list.scrollTop = 0;
}

export function captureTriageAssistantView() {
  const cache = triageAssistantCache();
  if (!cache || !dialog) return;
  const rows = [...byId("triageAssistantList").querySelectorAll(".triage-row")].map((row) => ({
    cardId: row.dataset.cardId,
    selected: row.querySelector(".triage-row-tick").checked,
    targetStageId: row.querySelector(".triage-row-target").value,
    priority: row.querySelector(".triage-row-priority").value,
  }));
  mergeCapturedRows(cache, rows);
}

export function changeTriageAssistantPage(direction) {
  const cache = triageAssistantCache();
  if (!cache) return;
  captureTriageAssistantView();
  assistant.page += direction;
  renderTriageAssistantResults(cache, assistant.source);
}

/* ---------- the analysis run ---------- */

export function cancelTriageAnalysis({ message = "Analysis cancelled." } = {}) {
  cancelTriageAnalysisRun();
  if (!dialog) return;
  setTriageAnalysisState(false);
  if (message && isOpen()) setMessage(message);
}

function resetAssistant() {
  Object.assign(assistant, { source: "rules", ruleCache: null, aiCache: null, page: 0, busy: false });
}

export function startRuleTriageAnalysis() {
  const board = activeBoard();
  if (!board) return;
  cancelTriageAnalysis({ message: "" });
  resetAssistant();
  setTriageAssistantSource("rules");
  byId("triageAssistantSummary").replaceChildren();
  byId("triageAssistantList").replaceChildren(
    placeholder("Analysing Raw Intake", "You can keep using the browser while Tambry sorts the candidates."),
  );
  byId("triageAssistantPager").hidden = true;
  setMessage("Building a fast duplicate index…");
  setTriageAnalysisState(true, { processed: 0, total: 0 });
  startTriageAnalysisRun(compactTriageBoardForAnalysis(board), {
    onProgress: (progress) => setTriageAnalysisState(true, progress),
    onResult: (report) => {
      keepFocusInDialog(() => {
        assistant.ruleCache = preselectTriageFindings(report);
        assistant.page = 0;
        setTriageAnalysisState(false);
        renderTriageAssistantResults(report, "rules");
      });
      setMessage(
        `Rule-based pass complete · ${grouped(report.stats?.candidateComparisons)} focused duplicate comparisons. ` +
          "Review or adjust the selected recommendations before applying them.",
      );
    },
    onError: (message) => {
      cancelTriageAnalysis({ message });
      setMessage(message, { error: true });
    },
  });
}

// The results arrive while the user may be moving through the dialog by keyboard; a control
// the redraw removed or hid must not leave the focus on the page behind. It goes to the first
// control of the results, else the dialog's first.
function keepFocusInDialog(redraw) {
  const hadFocus = dialog?.contains(document.activeElement);
  redraw();
  const active = document.activeElement;
  if (!hadFocus || (dialog.contains(active) && isShown(active) && !active.disabled)) return;
  focusInside(dialog, () => tabStops(byId("triageAssistantList"))[0]);
}

export function rerunRuleTriage() {
  if (!activeBoard()) return;
  captureTriageAssistantView();
  if (!assistant.ruleCache) {
    startRuleTriageAnalysis();
    return;
  }
  renderTriageAssistantResults(assistant.ruleCache, "rules");
  setMessage("Cached rule-based recommendations. Review or adjust them before applying.");
}

/* ---------- opening, closing, applying ---------- */

export function closeTriageAssistant() {
  if (!dialog) return;
  captureTriageAssistantView();
  cancelTriageAnalysis({ message: "" });
  resetAssistant();
  setMessage("");
  byId("triageAssistantHelpLink").hidden = true;
  closeModal(dialog);
}

export function applyTriageAssistantRecommendations() {
  const board = activeBoard();
  if (!board) {
    closeTriageAssistant();
    return;
  }
  captureTriageAssistantView();
  const findings = triageAssistantCache()?.findings || [];
  const actor = assistant.source === "ai" ? "AI Triage Assistant" : "Triage Assistant";
  const save = bulkChangeRevision(board);
  let moved = [];
  let refusal = "";
  commit({
    undo: { board, label: () => `Triage of ${moved.length} report${plural(moved.length)}` },
    change: () => {
      const outcome = applyTriageFindings(board, findings, actor);
      refusal = outcome.error || (outcome.moved.length ? "" : "Those reports have already moved");
      if (refusal) return false;
      moved = outcome.moved;
      save.revisionChanges.push(`Triaged ${moved.length} Raw Intake report${plural(moved.length)}`);
      closeTriageAssistant();
      return true;
    },
    save,
    render: false,
    message: () => `${moved.length} report${plural(moved.length)} triaged`,
  });
  if (refusal) {
    tell(refusal);
    return;
  }
  // The view behind the dialog is redrawn in a task of its own: applying a thousand findings
  // then makes two short tasks (the move with its save, and the redraw of the stages they
  // reached) instead of one long one.
  setTimeout(() => commit({ save: false }), 0);
  const batchSyncs = featureHooks("stageSyncBatch");
  for (const sync of batchSyncs) sync(moved, board.id);
  if (batchSyncs.length) return;
  for (const sync of featureHooks("stageSync")) {
    for (const { card, stageId } of moved) sync(card, board.id, stageId);
  }
}

// What another feature's analysis method may do with the open assistant. `opening` names this
// opening: a result that arrives after the dialog closed (or opened anew) is not shown.
function methodHandle() {
  const opening = assistant.opening;
  return {
    board: activeBoard,
    opening,
    isOpen: (which) => isOpen() && assistant.opening === which,
    captureEdits: captureTriageAssistantView,
    ruleReport: () => assistant.ruleCache,
    methodReport: () => assistant.aiCache,
    ruleAnalysis: () => analyzeRawTriage(compactTriageBoardForAnalysis(activeBoard())),
    showReport(report, label) {
      const findings = Array.isArray(report?.findings) ? report.findings : [];
      assistant.aiCache = {
        ...report,
        findings,
        summary: report?.summary || triageSummary(findings),
        providerLabel: label,
      };
      assistant.lastAiProvider = label;
      assistant.page = 0;
      keepFocusInDialog(() => renderTriageAssistantResults(assistant.aiCache, "ai"));
    },
    setBusy(busy) {
      assistant.busy = Boolean(busy);
      setTriageAnalysisState(isTriageAnalysisRunning());
    },
    setMessage,
    close: closeTriageAssistant,
  };
}

function methodButtons() {
  return featureEntries("triageMethods").map((method) =>
    toolbarButton(method.buttonId, method.label, "ai", () => method.run(methodHandle())),
  );
}

function toolbarButton(id, text, source, run) {
  return element("button", {
    className: "button triage-method-button",
    text,
    attrs: { id, type: "button" },
    dataset: { source },
    on: { click: run },
  });
}

function buildDialog() {
  // The page holds the dialog's element from the start; it is filled the first time it opens.
  dialog = byId("triageAssistantDialog");
  dialog.className = "modal wide triage-assistant";
  dialog.setAttribute("aria-labelledby", "triageAssistantTitle");
  dialog.replaceChildren();
  const pagerButton = (id, text, direction) =>
    element("button", {
      className: "button",
      text,
      attrs: { id, type: "button" },
      on: { click: () => changeTriageAssistantPage(direction) },
    });
  dialog.append(
    element("div", { className: "modal-form" }, [
      element("header", { className: "modal-header" }, [
        element("div", {}, [
          element("h2", { text: "Triage Assistant", attrs: { id: "triageAssistantTitle" } }),
          element("p", {
            className: "hint muted",
            text: "Review recommendations for Raw Intake. Nothing moves without your approval.",
          }),
        ]),
        element("button", {
          className: "icon-button",
          text: "×",
          attrs: { id: "triageAssistantClose", type: "button", "aria-label": "Close Triage Assistant" },
          on: { click: closeTriageAssistant },
        }),
      ]),
      element("div", { className: "triage-method", attrs: { role: "toolbar", "aria-label": "Analysis method" } }, [
        toolbarButton("runRuleTriageButton", "Rule-based", "rules", rerunRuleTriage),
        ...methodButtons(),
        element("span", { className: "hint", attrs: { id: "triageAssistantMethodNote" } }),
      ]),
      element("div", { className: "triage-summary", attrs: { id: "triageAssistantSummary" } }),
      element("p", { className: "triage-message", attrs: { id: "triageAssistantMessage", "aria-live": "polite" } }),
      element("a", {
        className: "triage-help-link",
        attrs: { id: "triageAssistantHelpLink", hidden: true, target: "_blank", rel: "noopener" },
      }),
      element("div", { className: "triage-progress", attrs: { id: "triageAnalysisProgress", hidden: true } }, [
        element("span", {
          text: "Preparing reports…",
          attrs: { id: "triageAnalysisProgressText", "aria-live": "polite" },
        }),
        element("button", {
          className: "button",
          text: "Cancel analysis",
          attrs: { id: "cancelTriageAnalysisButton", type: "button" },
          on: { click: () => cancelTriageAnalysis() },
        }),
        element("progress", {
          attrs: { id: "triageAnalysisProgressBar", max: "100", value: "0", "aria-label": "Analysis progress" },
        }),
      ]),
      element("ul", {
        className: "triage-list",
        attrs: { id: "triageAssistantList", "aria-label": "Recommendations" },
        on: {
          change: (event) => {
            if (event.target.classList.contains("triage-row-target")) retargetRow(event.target);
            captureTriageAssistantView();
            updateApplyButton();
          },
        },
      }),
      element("nav", { className: "triage-pager", attrs: { id: "triageAssistantPager", hidden: true } }, [
        pagerButton("triageAssistantPreviousPage", "Previous", -1),
        element("span", { attrs: { id: "triageAssistantPageLabel", "aria-live": "polite" } }),
        pagerButton("triageAssistantNextPage", "Next", 1),
      ]),
      element("div", { className: "modal-actions" }, [
        element("button", {
          className: "button",
          text: "Done",
          attrs: { id: "triageAssistantCancel", type: "button" },
          on: { click: closeTriageAssistant },
        }),
        element("button", {
          className: "button primary",
          text: "Apply selected",
          attrs: { id: "applyTriageAssistantButton", type: "button", disabled: true },
          on: { click: applyTriageAssistantRecommendations },
        }),
      ]),
    ]),
  );
  dialog.addEventListener("cancel", (event) => {
    event.preventDefault();
    closeTriageAssistant();
  });
  closeOnBackdropClick(dialog, closeTriageAssistant);
}

export function openTriageAssistant() {
  if (!activeBoard()) return;
  hidePopovers();
  if (!dialog) buildDialog();
  assistant.opening += 1;
  openModal(dialog, { focus: () => byId("triageAssistantClose"), fallback: () => byId("searchInput") });
  startRuleTriageAnalysis();
}

export const triageAssistantFeature = {
  id: "triage-assistant",
  triageActions: { openAssistant: openTriageAssistant },
  paletteEntries: [
    {
      title: "Triage Assistant",
      detail: "Review recommendations for Raw Intake",
      icon: "⚑",
      run: openTriageAssistant,
    },
  ],
};
