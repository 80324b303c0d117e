// Colour themes. The page shows the active board's theme, else the one stored for the device,
// else Foundry Gold; choosing a theme stores it on the active board, or on the device while
// there is no board, so switching boards switches colours.
import { commit } from "../app/commit.js";
import { THEMES, normalizeTheme } from "../core/constants.js";
import { activeBoard } from "../model/lookups.js";
import { THEME_KEY } from "../storage/local-store.js";
import { byId, element } from "./dom.js";

export function storedTheme() {
  try {
    return localStorage.getItem(THEME_KEY) || "";
  } catch {
    return "";
  }
}

function markThemeChoice(theme) {
  for (const choice of document.querySelectorAll("#themeChoices [data-theme-choice]")) {
    const selected = choice.dataset.themeChoice === theme;
    choice.classList.toggle("selected", selected);
    choice.setAttribute("aria-checked", String(selected));
  }
}

// Paints the page in a theme; returns the theme id actually used.
export function applyTheme(themeId) {
  const theme = normalizeTheme(themeId);
  // Foundry's colours are the defaults of the style sheet, so it needs no attribute value.
  document.documentElement.dataset.theme = theme === "foundry" ? "" : theme;
  markThemeChoice(theme);
  return theme;
}

function storeDeviceTheme(theme) {
  try {
    localStorage.setItem(THEME_KEY, theme);
  } catch {
    // A full store keeps the theme for this session; nothing else depends on the stored key.
  }
}

// The user's choice: kept on the active board (a change of the board, saved with a revision),
// or on the device while there is no board.
export function chooseTheme(themeId) {
  const theme = normalizeTheme(themeId);
  const board = activeBoard();
  commit({
    change: () => {
      if (board) board.theme = theme;
      else storeDeviceTheme(theme);
    },
    save: board ? { revisionChanges: ["Changed board colour scheme"] } : false,
  });
}

export function currentThemeChoice(board = activeBoard()) {
  return normalizeTheme(board?.theme || storedTheme() || "foundry");
}

// The six choices of the settings popover: a small preview of each theme and its caption.
export function renderThemeChoices(onChoose) {
  byId("themeChoices").replaceChildren(
    ...THEMES.map((theme) =>
      element(
        "button",
        {
          className: "theme-choice",
          attrs: { type: "button", role: "radio", "aria-checked": "false" },
          dataset: { themeChoice: theme.id },
          on: { click: () => onChoose(theme.id) },
        },
        [
          element("span", { className: "theme-swatch", attrs: { "aria-hidden": "true", "data-theme": theme.id } }, [
            element("span", { className: "swatch-surface" }),
            element("span", { className: "swatch-accent" }),
          ]),
          element("span", { className: "theme-caption", text: theme.caption }),
        ],
      ),
    ),
  );
  markThemeChoice(currentThemeChoice());
}
