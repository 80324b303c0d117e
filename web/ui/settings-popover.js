// The settings popover: the colour scheme, the finished-card prompt, the sections features add
// (account, connections, backups) and the maintenance tools.
import { featureEntries } from "../app/features.js";
import { THEMES } from "../core/constants.js";
import { byId, element } from "./dom.js";
import { toggleSettingsPopover } from "./shell.js";
import { chooseTheme, currentThemeChoice, renderThemeChoices } from "./theme.js";

function renderFeatureSections() {
  byId("featureSettingsSections").replaceChildren(
    ...featureEntries("settingsSections").map((section) => {
      const group = element("div", { className: "settings-group", dataset: { section: section.id } });
      section.render(group);
      return group;
    }),
  );
}

// Entries features add to the Maintenance group, above its own buttons.
function renderMaintenanceEntries() {
  byId("featureMaintenanceEntries").replaceChildren(
    ...featureEntries("maintenanceEntries").map((entry) => {
      const container = element("div", { dataset: { maintenance: entry.id } });
      entry.render(container);
      return container;
    }),
  );
}

export function wireSettingsPopover() {
  renderThemeChoices(chooseTheme);
  byId("themeChoices").setAttribute("role", "radiogroup");
  renderFeatureSections();
  renderMaintenanceEntries();
}

// The palette opens the popover and switches themes through the same functions as its controls.
export const settingsFeature = {
  id: "settings",
  paletteActions: [
    {
      id: "settings",
      title: "Open settings",
      detail: "Colour scheme, connections and maintenance",
      icon: "⚙",
      run: toggleSettingsPopover,
    },
    ...THEMES.map((theme) => ({
      id: `theme-${theme.id}`,
      title: `Switch to ${theme.caption}`,
      detail: "Colour theme",
      icon: "◐",
      applies: () => currentThemeChoice() !== theme.id,
      run: () => chooseTheme(theme.id),
    })),
  ],
};
