// The command palette (Ctrl+K or Command+K): one field that finds views, the actions features
// offer, saved views of every board and cards of every board, chosen with the pointer or with
// the arrow keys and Enter.
import { commit } from "../app/commit.js";
import { featureEntries, viewRenderer } from "../app/features.js";
import { FILTER_ALL_RELEASES, VIEWS } from "../core/constants.js";
import { paletteResults } from "../model/palette.js";
import { session, state } from "../model/state.js";
import { isModalOpen } from "./focus-return.js";
import { byId, closeModal, element, nextFrame, openModal } from "./dom.js";
import { openCard } from "./open-card.js";
import { hidePopovers } from "./popovers.js";
import { showView } from "./render.js";
import { applySavedView } from "./saved-views.js";

const SEARCH_DELAY_MS = 180;

let searchTimer = null;

// The destinations offered: every view a feature draws, then the entries features add.
function paletteActions() {
  const views = VIEWS.filter((view) => view.palette && viewRenderer(view.id))
    .sort((a, b) => a.palette.rank - b.palette.rank)
    .map((view) => ({ ...view.palette, run: () => showView(view.id) }));
  return [...views, ...featureEntries("paletteEntries")];
}

// The commands features offer that apply now (a board to act on, a theme not yet chosen…).
function paletteCommands() {
  return featureEntries("paletteActions").filter((entry) => !entry.applies || entry.applies());
}

function chooseAction(action) {
  closeCommandPalette();
  action.run();
}

function chooseSavedView(board, view) {
  closeCommandPalette();
  commit({
    change: () => {
      if (state.activeBoardId !== board.id) session.releaseViewId = null;
      state.activeBoardId = board.id;
    },
    save: false,
    render: false,
  });
  applySavedView(view.id);
}

// The chosen card is shown whatever the filters were: all releases, no keyword, label or priority.
function chooseCard(result) {
  closeCommandPalette();
  commit({
    change: () => {
      state.activeBoardId = result.board.id;
      session.activeView = viewRenderer(result.type) ? result.type : "board";
      session.releaseViewId = FILTER_ALL_RELEASES;
      session.filters.text = "";
      session.filters.label = "";
      session.filters.priority = "";
    },
    save: false,
  });
  openCard(result.card.id);
}

let optionCounter = 0;

function option(icon, title, detail, onChoose, extraClass = "") {
  optionCounter += 1;
  return element(
    "li",
    {
      className: `palette-option${extraClass}`,
      attrs: { id: `paletteOption${optionCounter}`, role: "option", "aria-selected": "false" },
      on: {
        // The choice may open a floating panel (settings); the outside-click rule of the page
        // must not take this same click for a click beside it and close it again.
        click: (event) => {
          event.stopPropagation();
          onChoose();
        },
        mousemove: (event) => setActiveOption(event.currentTarget),
      },
    },
    [
      element("span", { className: "palette-icon", text: icon, attrs: { "aria-hidden": "true" } }),
      element("span", { className: "palette-option-title", userText: title }),
      element("span", { className: "palette-option-detail", text: detail }),
    ],
  );
}

function group(caption, options) {
  return element("li", { className: "palette-group", attrs: { role: "presentation" } }, [
    element("div", { className: "palette-group-title", text: caption, attrs: { role: "presentation" } }),
    element("ul", { className: "palette-group-options", attrs: { role: "group", "aria-label": caption } }, options),
  ]);
}

function cardOption(result) {
  const { card, list, board } = result;
  const node = option("▭", card.title, `${board.name} · ${list.name}`, () => chooseCard(result), " palette-card");
  if (card.priority) {
    node.insertBefore(
      element("span", { className: `priority-badge priority-${card.priority}`, text: card.priority.toUpperCase() }),
      node.querySelector(".palette-option-detail"),
    );
  }
  return node;
}

export function renderCommandPaletteResults(query) {
  const { actions, commands, views, cards } = paletteResults(query, state.boards, paletteActions(), paletteCommands());
  const groups = [];
  const actionGroup = (caption, entries) =>
    group(
      caption,
      entries.map((action) => option(action.icon, action.title, action.detail, () => chooseAction(action))),
    );
  if (actions.length) groups.push(actionGroup("Go to", actions));
  if (commands.length) groups.push(actionGroup("Actions", commands));
  if (views.length) {
    groups.push(
      group(
        "Saved views",
        views.map(({ board, view }) => option("⌁", view.name, board.name, () => chooseSavedView(board, view))),
      ),
    );
  }
  if (cards.length) groups.push(group("Cards", cards.map(cardOption)));
  const list = byId("commandPaletteResults");
  list.replaceChildren(...groups);
  const empty = !String(query ?? "").trim();
  const note = byId("commandPaletteNote");
  note.hidden = !(empty || (!actions.length && !commands.length && !cards.length));
  note.textContent = empty ? "Type to search every card." : "No matching cards or actions.";
  setActiveOption(list.querySelector(".palette-option"));
}

function setActiveOption(target) {
  const input = byId("commandPaletteInput");
  for (const node of byId("commandPaletteResults").querySelectorAll(".palette-option.active")) {
    node.classList.remove("active");
    node.setAttribute("aria-selected", "false");
  }
  if (!target) {
    input.removeAttribute("aria-activedescendant");
    return;
  }
  target.classList.add("active");
  target.setAttribute("aria-selected", "true");
  input.setAttribute("aria-activedescendant", target.id);
}

function moveActiveOption(step) {
  const options = [...byId("commandPaletteResults").querySelectorAll(".palette-option")];
  if (!options.length) return;
  const index = options.findIndex((node) => node.classList.contains("active"));
  const next = options[(index + step + options.length) % options.length];
  setActiveOption(next);
  next.scrollIntoView({ block: "nearest" });
}

// Not over an open dialog (the palette's own included): what it opens would land behind it.
export function openCommandPalette() {
  if (isModalOpen()) return;
  hidePopovers();
  clearTimeout(searchTimer);
  const input = byId("commandPaletteInput");
  input.value = "";
  renderCommandPaletteResults("");
  openModal(byId("commandPaletteDialog"));
  nextFrame(() => input.focus());
}

export function closeCommandPalette() {
  clearTimeout(searchTimer);
  searchTimer = null;
  closeModal(byId("commandPaletteDialog"));
}

export function wireCommandPalette() {
  const dialog = byId("commandPaletteDialog");
  const input = byId("commandPaletteInput");
  input.addEventListener("input", () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(() => {
      searchTimer = null;
      renderCommandPaletteResults(input.value);
    }, SEARCH_DELAY_MS);
  });
  input.addEventListener("keydown", (event) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      moveActiveOption(event.key === "ArrowDown" ? 1 : -1);
    } else if (event.key === "Enter" && !event.isComposing) {
      event.preventDefault();
      // A pending search runs first, so Enter acts on what was typed.
      if (searchTimer) {
        clearTimeout(searchTimer);
        searchTimer = null;
        renderCommandPaletteResults(input.value);
      }
      byId("commandPaletteResults").querySelector(".palette-option.active")?.click();
    }
  });
  // A click on the backdrop lands on the dialog element itself.
  dialog.addEventListener("click", (event) => {
    if (event.target === dialog) closeCommandPalette();
  });
  dialog.addEventListener("close", () => clearTimeout(searchTimer));
}
