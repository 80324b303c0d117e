// The workspace activity timeline: a dialog listing every card activity of every board, newest
// first, narrowed by a board choice and a search. A row switches to its board and opens the
// card; the current view and filters stay as they are.
import { filterActivityRows, workspaceActivityRows } from "../model/activity-timeline.js";
import { formatDateTime } from "../model/format.js";
import { state } from "../model/state.js";
import { switchBoard } from "./board-lifecycle.js";
import { byId, closeModal, element, openModal } from "./dom.js";
import { closeOnBackdropClick, dialogHeader } from "./feature-dialogs.js";
import { openCard } from "./open-card.js";

let wired = false;

function closeTimeline() {
  closeModal(byId("activityTimelineDialog"));
}

function openRow(row) {
  closeTimeline();
  if (state.activeBoardId !== row.boardId) switchBoard(row.boardId);
  openCard(row.cardId);
}

export function renderActivityTimeline() {
  const rows = filterActivityRows(workspaceActivityRows(state.boards), {
    boardId: byId("activityBoardInput").value,
    query: byId("activitySearchInput").value,
  });
  const list = byId("activityTimelineList");
  if (!rows.length) {
    list.replaceChildren(element("p", { className: "work-empty", text: "No matching activity." }));
    return;
  }
  list.replaceChildren(
    ...rows.map((row) =>
      element(
        "button",
        {
          className: "card-row-button timeline-row",
          attrs: { type: "button" },
          dataset: { cardId: row.cardId },
          on: { click: () => openRow(row) },
        },
        [
          element("time", {
            className: "timeline-time",
            text: formatDateTime(row.createdAt),
            attrs: { datetime: row.createdAt },
          }),
          element("span", { className: "timeline-text" }, [
            element("strong", { text: row.cardTitle }),
            element("span", { className: "hint", text: `${row.boardName} · ${row.containerName}` }),
            element("span", { text: row.text }),
          ]),
        ],
      ),
    ),
  );
}

function wireTimeline(dialog) {
  wired = true;
  dialog.setAttribute("aria-labelledby", "activityTimelineTitle");
  dialog.replaceChildren(
    element("div", { className: "modal-form timeline-dialog" }, [
      dialogHeader({
        titleId: "activityTimelineTitle",
        title: "Workspace activity",
        introId: "activityTimelineIntro",
        intro: "Moves, edits and workflow changes across every board.",
        closeId: "activityTimelineClose",
        onClose: closeTimeline,
      }),
      element("div", { className: "timeline-filters" }, [
        element("input", {
          attrs: {
            id: "activitySearchInput",
            type: "search",
            placeholder: "Filter activity",
            "aria-label": "Filter activity",
          },
          on: { input: renderActivityTimeline },
        }),
        element("select", {
          attrs: { id: "activityBoardInput", "aria-label": "Board" },
          on: { change: renderActivityTimeline },
        }),
      ]),
      element("div", { className: "timeline-list", attrs: { id: "activityTimelineList" } }),
    ]),
  );
  closeOnBackdropClick(dialog, closeTimeline);
}

export function openActivityTimeline() {
  const dialog = byId("activityTimelineDialog");
  if (!wired) wireTimeline(dialog);
  byId("activityBoardInput").replaceChildren(
    element("option", { text: "All boards", attrs: { value: "" } }),
    ...state.boards
      .filter(Boolean)
      .map((board) => element("option", { userText: board.name, attrs: { value: board.id } })),
  );
  byId("activitySearchInput").value = "";
  renderActivityTimeline();
  openModal(dialog, { focus: () => byId("activitySearchInput") });
}
