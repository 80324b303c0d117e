// The insights panel of the Bug Triage view: a collapsed summary of open reports that opens
// onto the counters, the repeated topics and the words rising this week.
import { risingLine, topicLine, triageInsights } from "../model/triage-insights.js";
import { element } from "./dom.js";

// Whether the user opened the panel, kept across redraws.
let panelOpen = false;

function tile(value, caption, className = "") {
  return element("div", { className: `insight-tile ${className}`.trim() }, [
    element("strong", { className: "insight-value", text: value }),
    element("span", { className: "insight-caption", text: caption }),
  ]);
}

function textTile(caption, text) {
  return element("div", { className: "insight-tile insight-text" }, [
    element("span", { className: "insight-caption", text: caption }),
    element("p", { text }),
  ]);
}

export function renderTriageInsights(board) {
  const insights = triageInsights(board);
  const details = element("details", { className: "triage-insights", attrs: { id: "triageInsights" } }, [
    element("summary", {}, [
      element("span", { className: "insight-heading" }, [
        element("strong", { text: "Triage Insights" }),
        element("span", { className: "hint", text: "Recurring topics and workflow health" }),
      ]),
      element("span", { className: "insight-open", text: `${insights.open} open` }),
    ]),
    element("div", { className: "insight-body" }, [
      tile(String(insights.critical), "P0 / P1 open", "critical"),
      tile(String(insights.waiting), "Waiting for details"),
      tile(String(insights.resolved), "Resolved on board"),
      textTile("Repeated topics", topicLine(insights.topics)),
      textTile("Rising this week", risingLine(insights.rising)),
    ]),
  ]);
  details.open = panelOpen;
  details.addEventListener("toggle", () => {
    panelOpen = details.open;
  });
  return details;
}
