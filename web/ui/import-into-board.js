// Bug reports from another tool added to the triage stages of a board that exists, instead of
// a board of their own. The reports were prepared like a new board (checked whole, new ids);
// adding them is one edit of the target board: one undo step and one revision.
import { commit } from "../app/commit.js";
import { countText } from "../model/format.js";
import { workspaceChanged } from "../model/lookups.js";
import { session, state } from "../model/state.js";

export function addImportedReports(prepared, target, change) {
  const stages = prepared.board.triage.filter((stage) => stage.cards.length);
  const count = stages.reduce((sum, stage) => sum + stage.cards.length, 0);
  commit({
    undo: { board: target, label: `Import into ${target.name}` },
    change: () => {
      for (const stage of stages) {
        const into = target.triage.find((entry) => entry.id === stage.id);
        for (const card of stage.cards) into.cards.push(card);
      }
      workspaceChanged();
      state.activeBoardId = target.id;
      session.releaseViewId = "__all__";
      session.activeView = "triage";
    },
    save: { forceRevision: true, revisionChanges: [`${change}: ${countText(count, "bug report")}`] },
  });
  return target;
}
