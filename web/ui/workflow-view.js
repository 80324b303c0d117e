// The Bug Triage and Suggestions views: an intro row with the selection toggle and the add
// button, the insights panel (triage), the bulk bar while selecting, and one column per stage
// (canonical first, then custom lists) of the filtered cards, ending with "+ Add a list". Also
// the one-step completions of the card menu, "Mark resolved" and "Mark implemented".
import { featureAction } from "../app/features.js";
import { countText } from "../model/format.js";
import { findCard } from "../model/lookups.js";
import { workflowStage } from "../model/workflows.js";
import { requestCardMove } from "./card-moves.js";
import { createCardElement } from "./card-tile.js";
import { openWorkflowListContextMenu } from "./context-menus.js";
import { element } from "./dom.js";
import { cardsByContainer } from "../model/derived-cache.js";
import { announceFilterResult, filterResult } from "./filters.js";
import { hiddenCardsNotice } from "./hidden-cards-notice.js";
import { renderTriageInsights } from "./triage-insights.js";
import { restoreViewScroll } from "./view-scroll.js";
import { mountCardCollection } from "./virtual-list.js";
import { createWorkflowList, workflowListEntries } from "./workflow-lists.js";
import { bulkActionBar, selection, toggleSelectionMode } from "./workflow-selection.js";

function optionalButton(text, className, action, attrs = {}) {
  if (!action) return null;
  return element("button", { className, text, attrs: { type: "button", ...attrs }, on: { click: () => action() } });
}

function introRow(view) {
  const createWorkflowCard = featureAction("listActions", "createWorkflowCard");
  const triage = view.type === "triage";
  const inbox = triage ? featureAction("triageActions", "openReporterInbox") : null;
  return element("header", { className: "workflow-intro" }, [
    element("div", { className: "workflow-title" }, [
      element("h2", { text: view.title }),
      element("p", { className: "hint", text: view.note }),
    ]),
    element("div", { className: "workflow-controls" }, [
      element("button", {
        className: `button${selection.mode ? " active" : ""}`,
        text: selection.mode ? "Cancel selection" : "Select cards",
        attrs: { id: "bulkSelectionToggle", type: "button", "aria-pressed": String(selection.mode) },
        on: { click: toggleSelectionMode },
      }),
      view.includeAssistant
        ? optionalButton("Triage Assistant", "button", featureAction("triageActions", "openAssistant"), {
            id: "openTriageAssistantButton",
          })
        : null,
      view.includeArchive ? optionalButton("Reporter Inbox", "button", inbox, { id: "openReporterInboxButton" }) : null,
      view.includeArchive
        ? optionalButton("Archived reports", "button", featureAction("triageActions", "openCardArchive"), {
            id: "openCardArchiveButton",
          })
        : null,
      createWorkflowCard
        ? optionalButton(view.addButtonText, "button primary", () => createWorkflowCard(view.type, view.firstStageId), {
            id: view.addButtonId,
          })
        : null,
    ]),
  ]);
}

function stageHeader(type, stage, count) {
  const openMenu = (event) => openWorkflowListContextMenu(event, type, stage.id);
  const header = element("header", { className: "list-header" }, [
    element("span", {
      className: "stage-marker",
      attrs: { "aria-hidden": "true", style: `--stage-accent:var(--label-${stage.accent || "blue"})` },
    }),
    element("h2", { className: "list-title", userText: stage.name }),
    element("span", {
      className: "list-count",
      text: String(count),
      attrs: { "aria-label": countText(count, "card") },
    }),
    stage.showOnMainBoard
      ? element("span", { className: "board-badge", text: "Board", attrs: { title: "Shown on main Board" } })
      : null,
    element("button", {
      className: "icon-button list-menu-button",
      text: "•••",
      attrs: { type: "button", "aria-label": `${stage.name} actions`, "aria-haspopup": "menu" },
      dataset: { stageMenu: stage.id },
      on: {
        click: (event) => {
          event.stopPropagation();
          openMenu(event);
        },
      },
    }),
  ]);
  header.addEventListener("contextmenu", openMenu);
  return header;
}

function stageColumn(board, type, stage, cards) {
  const column = element("section", {
    className: "list-column workflow-column",
    dataset: { containerId: stage.id },
    attrs: { "aria-label": stage.name },
  });
  column.append(stageHeader(type, stage, cards.length));
  const list = element("div", {
    className: "card-list",
    attrs: { role: "group", "aria-label": `${stage.name} cards` },
    dataset: { scrollKey: `stage-${stage.id}` },
  });
  column.append(list);
  const setupCardDrop = featureAction("dragAndDrop", "setupCardDrop");
  mountCardCollection(list, cards, (card) =>
    createCardElement(card, { draggable: Boolean(setupCardDrop), selectable: selection.mode, board }),
  );
  const createWorkflowCard = featureAction("listActions", "createWorkflowCard");
  if (createWorkflowCard) {
    column.append(
      element("button", {
        className: "add-card-button",
        text: "+ Add item",
        attrs: { type: "button" },
        dataset: { addItem: stage.id },
        on: { click: () => createWorkflowCard(type, stage.id) },
      }),
    );
  }
  setupCardDrop?.(column, stage);
  return column;
}

export function renderWorkflowView(main, view) {
  const { board, type } = view;
  const result = filterResult(board, type === "triage" ? "triage" : "suggestions");
  const { entries } = result;
  const byStage = cardsByContainer(entries);
  const canvas = element("section", {
    className: "workflow-canvas",
    attrs: { id: view.canvasId, "aria-label": view.title },
    dataset: { scrollKey: "canvas" },
  });
  const stages = type === "triage" ? board.triage : board.suggestions;
  for (const stage of stages) canvas.append(stageColumn(board, type, stage, byStage.get(stage) || []));
  canvas.append(
    element("div", { className: "add-list-tile" }, [
      element("button", {
        className: "add-list-button",
        text: "+ Add a list",
        attrs: { type: "button" },
        on: { click: () => createWorkflowList(type) },
      }),
    ]),
  );
  main.replaceChildren(
    element("div", { className: "workflow-view" }, [
      introRow(view),
      type === "triage" ? renderTriageInsights(board) : null,
      selection.mode ? bulkActionBar(board, type) : null,
      hiddenCardsNotice(board, result),
      canvas,
    ]),
  );
  restoreViewScroll(main, view.canvasId);
  announceFilterResult(board, entries.length);
}

export function renderTriage(main, board) {
  renderWorkflowView(main, {
    board,
    type: "triage",
    title: "Bug intake workflow",
    note: "Right-click a list header to show or hide it on the main Board.",
    addButtonId: "addRawReportButton",
    addButtonText: "+ Add raw report",
    firstStageId: "raw",
    canvasId: "triageCanvas",
    includeArchive: true,
    includeAssistant: true,
  });
}

export function renderSuggestions(main, board) {
  renderWorkflowView(main, {
    board,
    type: "suggestion",
    title: "Suggestion workflow",
    note: "Move ideas from submission through review, then mark shipped work as Implemented.",
    addButtonId: "addSuggestionButton",
    addButtonText: "+ Add suggestion",
    firstStageId: "submissions",
    canvasId: "suggestionCanvas",
    includeArchive: false,
    includeAssistant: false,
  });
}

// Through the one move gate: the changelog question first when needed; resolving settles the
// card's duplicates into Duplicate / Noise.
function completeAtTop(cardId, type, stageId) {
  const found = findCard(cardId);
  const isType = type === "triage" ? found?.triage : found?.suggestion;
  if (!isType) return;
  const target = workflowStage(found.board, type, stageId);
  if (target) requestCardMove(found, target, 0);
}

export function resolveBug(cardId) {
  completeAtTop(cardId, "triage", "resolved");
}

export function implementSuggestion(cardId) {
  completeAtTop(cardId, "suggestion", "implemented");
}

export const workflowsFeature = {
  id: "workflows",
  views: [
    { id: "triage", render: renderTriage },
    { id: "suggestions", render: renderSuggestions },
  ],
  cardMenuEntries: [
    {
      id: "resolve",
      label: "Mark resolved",
      icon: "✓",
      applies: (found) => Boolean(found.triage) && found.list.id !== "resolved",
      run: resolveBug,
    },
    {
      id: "implement",
      label: "Mark implemented",
      icon: "✓",
      applies: (found) => Boolean(found.suggestion) && found.list.id !== "implemented",
      run: implementSuggestion,
    },
  ],
  workflowListEntries,
};
