// "Import from Trello, GitHub or CSV": the user picks the kind and the file; for a CSV file the
// dialog shows the header and first rows with the column mapping Tambry guessed, and every
// choice can be changed before the import. The import itself is the board-file import's path
// (board-files.js), so it is checked whole, committed once and undone in one step.
import { csvPreview } from "../model/importers/csv-board.js";
import { CSV_FIELDS } from "../model/importers/csv-mapping.js";
import { FOREIGN_KINDS } from "../model/importers/foreign-import.js";
import { utf8Start, utf8Text } from "../model/importers/utf8-text.js";
import { importBoardFile, offerFile } from "./board-files.js";
import { boardCsvText } from "../model/importers/board-csv.js";
import { boardFileName } from "../model/board-files.js";
import { boardById } from "../model/lookups.js";
import { byId, element, openModal } from "./dom.js";
import { closeOnBackdropClick, dialogHeader } from "./feature-dialogs.js";
import { hidePopovers } from "./popovers.js";
import { state } from "../model/state.js";

const PREVIEW_ROWS = 5;
// The preview reads only the start of a large file, so a file of 200,000 rows is not decoded
// on the page; the worker reads it whole when it is imported.
const PREVIEW_BYTES = 256 * 1024;
let chosen = { kind: "trello", file: null, mapping: null, intoBoardId: "" };
// Bug reports can join the triage stages of a board that exists; a Trello board is a board.
const REPORT_KINDS = new Set(["github", "csv"]);

const dialog = () => byId("foreignImportDialog");

function closeDialog() {
  dialog().close();
}

function boardNameOf(file) {
  return (
    String(file?.name || "")
      .replace(/\.[^.]+$/, "")
      .trim()
      .slice(0, 100) || "Imported board"
  );
}

function kindChoices() {
  return element("fieldset", { className: "field foreign-kinds" }, [
    element("legend", { text: "Import from" }),
    ...Object.entries(FOREIGN_KINDS).map(([kind, { label }]) =>
      element("label", { className: "choice" }, [
        element("input", {
          attrs: { type: "radio", name: "foreignKind", value: kind, checked: chosen.kind === kind },
          on: { change: () => choose({ kind, file: null, mapping: null, intoBoardId: "" }) },
        }),
        element("span", { text: label }),
      ]),
    ),
  ]);
}

function fileField() {
  return element("label", { className: "field" }, [
    element("span", { text: "File" }),
    element("input", {
      attrs: { id: "foreignImportFile", type: "file", accept: FOREIGN_KINDS[chosen.kind].accept },
      on: {
        change: (event) => {
          const file = event.target.files?.[0] || null;
          choose({ ...chosen, file, mapping: null });
        },
      },
    }),
  ]);
}

function destinationField() {
  const select = element(
    "select",
    {
      attrs: { id: "foreignImportInto" },
      on: { change: () => (chosen.intoBoardId = select.value) },
    },
    [
      element("option", { text: "A new bug-intake board", attrs: { value: "" } }),
      ...state.boards
        .filter(Boolean)
        .map((board) => element("option", { userText: `Bug triage of “${board.name}”`, attrs: { value: board.id } })),
    ],
  );
  select.value = chosen.intoBoardId;
  return element("label", { className: "field" }, [element("span", { text: "Add the reports to" }), select]);
}

function mappingSelect(field, label, header) {
  const selectId = `foreignMap-${field}`;
  const select = element(
    "select",
    {
      attrs: { id: selectId },
      on: { change: () => (chosen.mapping[field] = Number(select.value)) },
    },
    [
      element("option", { text: "Not imported", attrs: { value: "-1" } }),
      ...header.map((name, index) =>
        element("option", { userText: name || `Column ${index + 1}`, attrs: { value: String(index) } }),
      ),
    ],
  );
  select.value = String(chosen.mapping[field]);
  return element("label", { className: "field mapping-field" }, [element("span", { text: label }), select]);
}

function previewTable(preview) {
  return element("div", { className: "csv-preview" }, [
    element("table", { attrs: { id: "foreignImportPreview" } }, [
      element("thead", {}, [
        element(
          "tr",
          {},
          preview.header.map((name) => element("th", { userText: name })),
        ),
      ]),
      element(
        "tbody",
        {},
        preview.rows.map((cells) =>
          element(
            "tr",
            {},
            cells.map((cell) => element("td", { userText: cell.length > 80 ? `${cell.slice(0, 80)}…` : cell })),
          ),
        ),
      ),
    ]),
  ]);
}

async function csvMappingSection(status) {
  try {
    const { file } = chosen;
    const text =
      file.size > PREVIEW_BYTES
        ? utf8Start(await file.slice(0, PREVIEW_BYTES).arrayBuffer())
        : utf8Text(await file.arrayBuffer());
    const preview = csvPreview(text, PREVIEW_ROWS);
    chosen.mapping ||= preview.mapping;
    return element("section", { className: "csv-mapping", attrs: { "aria-labelledby": "foreignMappingTitle" } }, [
      element("h3", { text: "Columns", attrs: { id: "foreignMappingTitle" } }),
      element(
        "div",
        { className: "mapping-grid" },
        CSV_FIELDS.map(({ field, label }) => mappingSelect(field, label, preview.header)),
      ),
      previewTable(preview),
    ]);
  } catch (error) {
    status.textContent = `${error.message} Nothing was added or changed.`;
    return null;
  }
}

async function choose(next) {
  chosen = next;
  const status = element("p", {
    className: "import-status error",
    attrs: { id: "foreignImportStatus", role: "alert" },
  });
  const mapping = chosen.kind === "csv" && chosen.file ? await csvMappingSection(status) : null;
  const importButton = element("button", {
    className: "button primary",
    text: "Import",
    attrs: { id: "foreignImportRun", type: "button", disabled: !chosen.file },
    on: { click: runImport },
  });
  const focused = document.activeElement?.id || document.activeElement?.value;
  dialog().replaceChildren(
    element("div", { className: "modal-form" }, [
      dialogHeader({
        titleId: "foreignImportTitle",
        title: "Import from another tool",
        introId: "foreignImportIntro",
        intro: "A Trello board export, GitHub issues as JSON, or a CSV of bug reports becomes a new board.",
        closeId: "foreignImportClose",
        onClose: closeDialog,
      }),
      kindChoices(),
      fileField(),
      chosen.file
        ? element("p", {
            className: "hint",
            userText: `Chosen file: ${chosen.file.name}`,
            attrs: { id: "foreignImportChosen" },
          })
        : null,
      REPORT_KINDS.has(chosen.kind) && state.boards.length ? destinationField() : null,
      mapping,
      status,
      element("footer", { className: "modal-actions" }, [
        element("button", {
          className: "button",
          text: "Cancel",
          attrs: { type: "button" },
          on: { click: closeDialog },
        }),
        importButton,
      ]),
    ]),
  );
  const again = [...dialog().querySelectorAll("input")].find(
    (input) => input.id === focused || (input.type === "radio" && input.value === focused),
  );
  (chosen.file ? importButton : again)?.focus();
}

async function runImport() {
  const { kind, file, mapping, intoBoardId } = chosen;
  if (!file) return;
  closeDialog();
  await importBoardFile(file, {
    kind,
    options: { name: boardNameOf(file), ...(mapping ? { mapping: { ...mapping } } : {}) },
    ...(REPORT_KINDS.has(kind) && intoBoardId ? { intoBoardId } : {}),
  });
}

export async function openForeignImport() {
  hidePopovers();
  await choose({ kind: chosen.kind, file: null, mapping: null, intoBoardId: "" });
  openModal(dialog(), { focus: () => dialog().querySelector("input[name=foreignKind]:checked") });
}

export function wireForeignImport() {
  closeOnBackdropClick(dialog(), closeDialog);
}

function exportBoardCsv(boardId) {
  const board = boardById(boardId);
  if (!board) return;
  offerFile(
    boardFileName(board.name).replace(/\.json$/, ".csv"),
    () => boardCsvText(board),
    "Cards exported as CSV",
    "CSV export failed",
    "text/csv",
  );
}

export const foreignImportFeature = {
  id: "foreign-import",
  boardMenuEntries: [{ id: "export-csv", label: "Export cards as CSV", run: exportBoardCsv }],
  boardActions: { importFromOtherTool: openForeignImport },
  paletteActions: [
    {
      id: "import-other-tool",
      title: "Import from Trello, GitHub or CSV",
      detail: "Bring a board or bug reports over from another tool",
      icon: "⤒",
      run: openForeignImport,
    },
  ],
};
