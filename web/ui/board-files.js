// Board files in the page: "Export board" in the board menu, "Export all boards" in the
// settings, and "Import JSON board". In the desktop edition the files go through the host's save
// and open dialogs; in a browser through a download and the page's file picker. An import
// touches nothing before its commit point, the local store's write of the workspace with the new
// board: if that fails, nothing was added.
import { commit, tell } from "../app/commit.js";
import { TAMBRY_IMPORT_LIMIT_BYTES } from "../core/board-export.js";
import { CURRENT_SCHEMA_VERSION } from "../core/constants.js";
import { activeBoard, boardById, markNormalised, workspaceChanged } from "../model/lookups.js";
import { boardExportText, boardFileName, workspaceExportText, workspaceFileName } from "../model/board-files.js";
import { session, state } from "../model/state.js";
import { FOREIGN_KINDS } from "../model/importers/foreign-import.js";
import { prepareBoardImport } from "../storage/board-import.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { writeLocalState } from "../storage/local-store.js";
import { NOTICE, notify } from "../storage/notices.js";
import { storeRecordedRevision } from "../storage/revision-history.js";
import { byId, element, openModal } from "./dom.js";
import { closeOnBackdropClick, dialogHeader } from "./feature-dialogs.js";
import { addImportedReports } from "./import-into-board.js";
import { hidePopovers } from "./popovers.js";
import { undoStep } from "./undo-action.js";

const UNCHANGED = "Nothing was added or changed.";
const TRIAGE_VIEW_IMPORT_LIMIT = 10_000;
const TOO_LARGE = `That file is larger than Tambry’s 20 MB import limit. ${UNCHANGED}`;

const desktop = () => globalThis.TambryDesktop || null;

function download(fileName, text, type) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = element("a", { attrs: { href: url, download: fileName } });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

// Offers the text as a file: the host's save dialog in the desktop edition, else a download.
export async function offerFile(fileName, makeText, done, failed, type = "application/json") {
  try {
    const text = makeText();
    if (desktop()?.saveTextFile) {
      const written = await desktop().saveTextFile(fileName, text);
      hidePopovers();
      if (written) tell(done);
      return;
    }
    download(fileName, text, type);
    hidePopovers();
    tell(done);
  } catch (error) {
    hidePopovers();
    recordDiagnostic("Board files", "error", failed);
    tell(error?.message || failed, { error: true });
  }
}

export function exportBoard(board) {
  return offerFile(boardFileName(board.name), () => boardExportText(board), "Board exported", "Board export failed");
}

export function exportWorkspace() {
  const now = new Date();
  return offerFile(
    workspaceFileName(now),
    () => workspaceExportText(state, now),
    "Workspace exported",
    "Workspace export failed",
  );
}

/* ---------- import ---------- */

// The board was prepared and its first revision recorded (storage/board-import.js); the commit
// point is the local store's write of the workspace with it.
async function commitImportedBoard(prepared) {
  const { board, recorded, report } = prepared;
  const prospective = {
    ...state,
    schemaVersion: CURRENT_SCHEMA_VERSION,
    boards: [...state.boards, board],
    activeBoardId: board.id,
  };
  const stored = await writeLocalState(prospective, { notify: false, rowWriter: prepared.rowWriter });
  if (!stored) throw new Error("The offline board cache could not save the imported board.");
  commit({
    // Going back removes the new board again (the result dialog offers it at once).
    undo: { board, label: `Import ${board.name}` },
    change: () => {
      state.schemaVersion = CURRENT_SCHEMA_VERSION;
      workspaceChanged();
      // Preparation normalised the new board; the first redraw need not walk it again.
      markNormalised(board);
      state.boards = prospective.boards;
      state.activeBoardId = board.id;
      session.releaseViewId = "__all__";
      // Bug reports from another tool have no lists: they are shown where they landed, unless
      // there are so many that drawing Bug Triage would hold the page (200,000 reports took it
      // 0.85 s in the import bench; the board view of empty lists draws at once).
      const reportsOnly =
        prepared.report.foreign && !board.lists.length && report.cardCount <= TRIAGE_VIEW_IMPORT_LIMIT;
      session.activeView = reportsOnly ? "triage" : "board";
    },
    save: false,
  });
  if (recorded) storeRecordedRevision(board, recorded, prepared.writeRevisionRows);
  notify(NOTICE.workspaceSaved);
}

// `foreign` ({ kind, options }) names a file of another tool (model/importers/).
export async function importBoardFile(file, foreign = null) {
  if (!file) return;
  let board = null;
  let report = null;
  let failure = null;
  let prepared = null;
  try {
    if (file.size > TAMBRY_IMPORT_LIMIT_BYTES) throw Object.assign(new Error(TOO_LARGE), { complete: true });
    try {
      prepared = await prepareBoardImport(
        file,
        undefined,
        state.boards.map((existing) => existing.name),
        foreign,
      );
    } catch (error) {
      if (error?.notJson)
        throw Object.assign(new Error(`The file is not valid JSON. ${UNCHANGED}`), { complete: true });
      throw error;
    }
    ({ board, report } = prepared);
    const into = foreign?.intoBoardId ? boardById(foreign.intoBoardId) : null;
    if (foreign?.intoBoardId && !into) throw new Error("The board chosen for the reports no longer exists.");
    if (into) {
      board = addImportedReports(prepared, into, FOREIGN_KINDS[foreign.kind].change);
      report = { ...report, addedTo: into.name };
    } else await commitImportedBoard(prepared);
  } catch (error) {
    const fallback = foreign ? "Could not import that file" : "Could not import that JSON board";
    failure = error?.complete ? error.message : `${error?.message || fallback} ${UNCHANGED}`;
    recordDiagnostic("Board import", "error", failure);
  } finally {
    prepared?.release();
  }
  showImportResult(failure ? null : boardById(board.id), report, failure);
}

function pageFileInput() {
  let input = byId("importBoardInput");
  if (!input) {
    input = element("input", {
      attrs: { id: "importBoardInput", type: "file", accept: ".json,application/json", hidden: true },
      on: { change: () => importBoardFile(input.files?.[0]) },
    });
    document.body.append(input);
  }
  return input;
}

export async function chooseBoardImport() {
  hidePopovers();
  if (!desktop()?.pickJsonFile) {
    const input = pageFileInput();
    input.value = "";
    input.click();
    return;
  }
  try {
    const picked = await desktop().pickJsonFile();
    if (!picked) return;
    const text = String(picked.text ?? "");
    await importBoardFile(new File([text], picked.name || "Tambry.json", { type: "application/json" }));
  } catch (error) {
    showImportResult(null, null, error?.message || "Tambry could not open that JSON board.");
  }
}

/* ---------- the result dialog ---------- */

function closeImportResult() {
  byId("importResultDialog").close();
}

function undoImport() {
  closeImportResult();
  undoStep();
}

// What came over from another tool and what was left out, and why.
function foreignReport({ source, cameOver, leftOut }) {
  const group = (id, title, lines) =>
    element("section", { className: "import-report-group", attrs: { id, "aria-labelledby": `${id}Title` } }, [
      element("h3", { text: title, attrs: { id: `${id}Title` } }),
      element(
        "ul",
        {},
        lines.map((line) => element("li", { userText: line })),
      ),
    ]);
  return element("div", { className: "import-report" }, [
    group("importReportCameOver", `Came over from ${source}`, cameOver),
    group("importReportLeftOut", "Left out", leftOut.length ? leftOut : ["Nothing"]),
  ]);
}

export function showImportResult(board, report, error) {
  const dialog = byId("importResultDialog");
  const ok = Boolean(board) && !error;
  const figures = ok
    ? [
        ["Cards", report.cardCount],
        ["Main lists", report.listCount],
        ["Bug reports", report.triageCardCount],
        ["Suggestions", report.suggestionCardCount],
        ["Releases", report.releaseCount],
      ]
    : [];
  dialog.setAttribute("aria-labelledby", "importResultTitle");
  dialog.replaceChildren(
    element("div", { className: "modal-form" }, [
      dialogHeader({
        titleId: "importResultTitle",
        title: ok ? (report.addedTo ? "Bug reports imported" : "Board imported") : "Import rejected",
        introId: "importResultIntro",
        intro: ok ? board.name : "Tambry left your current boards unchanged.",
        closeId: "importResultClose",
        onClose: closeImportResult,
      }),
      ok
        ? element(
            "dl",
            { className: "import-figures", attrs: { id: "importResultFigures" } },
            figures.map(([label, value]) =>
              element("div", { dataset: { figure: label } }, [
                element("dt", { text: label }),
                element("dd", { text: String(value) }),
              ]),
            ),
          )
        : null,
      ok && report.renamedFrom
        ? element("p", {
            className: "hint import-renamed",
            userText: `A board named “${report.renamedFrom}” already exists, so this one is named “${board.name}”.`,
            attrs: { id: "importResultRenamed" },
          })
        : null,
      ok && report.foreign ? foreignReport(report.foreign) : null,
      element("p", {
        className: ok ? "import-status" : "import-status error",
        text: ok ? "Validation passed · 0 cards dropped" : error || "That file could not be imported.",
        attrs: { id: "importResultStatus", role: ok ? "status" : "alert" },
      }),
      element("footer", { className: "modal-actions" }, [
        ok
          ? element("button", {
              className: "button",
              text: "Undo import",
              attrs: { id: "importResultUndo", type: "button" },
              on: { click: undoImport },
            })
          : null,
        element("button", {
          className: "button primary",
          text: "Done",
          attrs: { id: "importResultDone", type: "button" },
          on: { click: closeImportResult },
        }),
      ]),
    ]),
  );
  openModal(dialog, { focus: () => byId("importResultDone"), fallback: () => byId("boardSwitcherButton") });
}

function renderWorkspaceExport(container) {
  container.append(
    element("h3", { text: "Workspace file" }),
    element("button", {
      className: "tool-button",
      text: "Export all boards",
      attrs: { id: "exportWorkspaceButton", type: "button" },
      on: { click: () => exportWorkspace() },
    }),
  );
}

export function wireBoardFiles() {
  const dialog = byId("importResultDialog");
  closeOnBackdropClick(dialog, closeImportResult);
}

export const boardFilesFeature = {
  id: "board-files",
  boardMenuEntries: [
    {
      id: "export",
      label: "Export board",
      run: (boardId) => {
        const board = boardById(boardId);
        if (board) exportBoard(board);
      },
    },
  ],
  settingsSections: [{ id: "workspace-export", render: renderWorkspaceExport }],
  boardActions: { importBoard: chooseBoardImport },
  paletteActions: [
    {
      id: "export-board",
      title: "Export board",
      detail: "Save this board as a file",
      icon: "⤓",
      applies: () => Boolean(activeBoard()),
      run: () => exportBoard(activeBoard()),
    },
    {
      id: "export-workspace",
      title: "Export all boards",
      detail: "Save the whole workspace as a file",
      icon: "⤓",
      run: exportWorkspace,
    },
  ],
};
