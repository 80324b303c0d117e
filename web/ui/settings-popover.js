// The settings popover: the colour scheme, the finished-card prompt and the maintenance tools.
// Other parts add their groups and buttons (account, connections, backups) as they land.
import { byId } from "./dom.js";
import { render } from "./render.js";
import { applyTheme, renderThemeChoices } from "./theme.js";

export function chooseTheme(themeId) {
  applyTheme(themeId);
  render();
}

export function wireSettingsPopover() {
  renderThemeChoices(chooseTheme);
  byId("themeChoices").setAttribute("role", "radiogroup");
}
