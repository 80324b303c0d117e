// Applies a colour theme to the page and remembers the choice: on the active board, or under
// the theme key while there is no board.
import { normalizeTheme } from "../core/constants.js";
import { activeBoard } from "../model/lookups.js";
import { THEME_KEY } from "../storage/local-store.js";

export function storedTheme() {
  try {
    return localStorage.getItem(THEME_KEY) || "";
  } catch {
    return "";
  }
}

export function applyTheme(themeId, persist = true) {
  const theme = normalizeTheme(themeId);
  document.documentElement.dataset.theme = theme;
  if (!persist) return theme;
  const board = activeBoard();
  if (board) {
    board.theme = theme;
  } else {
    try {
      localStorage.setItem(THEME_KEY, theme);
    } catch {
      // The page keeps the theme for this session; nothing else depends on the stored key.
    }
  }
  return theme;
}

export function currentThemeChoice(board = activeBoard()) {
  return normalizeTheme(board?.theme || storedTheme() || "foundry");
}
