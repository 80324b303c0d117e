// Colour themes. The page shows the active board's theme, else the one stored for the device,
// else Foundry Gold; choosing a theme stores it on the active board, or on the device while
// there is no board, so switching boards switches colours.
import { THEMES, normalizeTheme } from "../core/constants.js";
import { activeBoard } from "../model/lookups.js";
import { THEME_KEY, saveState } from "../storage/local-store.js";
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

export function applyTheme(themeId, persist = true) {
  const theme = normalizeTheme(themeId);
  // Foundry's colours are the defaults of the style sheet, so it needs no attribute value.
  document.documentElement.dataset.theme = theme === "foundry" ? "" : theme;
  markThemeChoice(theme);
  // Without storing, render() draws the header's board dot itself.
  if (!persist) return theme;
  const board = activeBoard();
  if (board) {
    board.theme = theme;
    byId("activeBoardDot").dataset.theme = theme;
    saveState({ revisionChanges: ["Changed board colour scheme"] });
  } else {
    try {
      localStorage.setItem(THEME_KEY, theme);
    } catch {
      // A full store keeps the theme for this session; nothing else depends on the stored key.
    }
  }
  return theme;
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
