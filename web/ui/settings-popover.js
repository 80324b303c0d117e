// The settings popover: the colour scheme, the finished-card prompt, the sections features add
// (account, connections, backups) and the maintenance tools.
import { featureEntries } from "../app/features.js";
import { byId, element } from "./dom.js";
import { chooseTheme, renderThemeChoices } from "./theme.js";

function renderFeatureSections() {
  byId("featureSettingsSections").replaceChildren(
    ...featureEntries("settingsSections").map((section) => {
      const group = element("div", { className: "settings-group", dataset: { section: section.id } });
      section.render(group);
      return group;
    }),
  );
}

export function wireSettingsPopover() {
  renderThemeChoices(chooseTheme);
  byId("themeChoices").setAttribute("role", "radiogroup");
  renderFeatureSections();
}
