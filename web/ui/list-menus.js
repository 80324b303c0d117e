// The "•••" menu of a main-board list. Renaming and deleting lists belong to the board tools;
// the menu holds only the entries a registered feature provides, and is absent without any.
import { featureAction } from "../app/features.js";
import { byId, element, nextFrame } from "./dom.js";

const LIST_MENU_ENTRIES = [
  { action: "renameList", label: "Rename list", className: "menu-item" },
  { action: "deleteList", label: "Delete list", className: "menu-item danger" },
];

export function closeListMenus(except = null) {
  for (const menu of document.querySelectorAll(".list-menu")) {
    if (menu === except) continue;
    menu.hidden = true;
    menu.previousElementSibling?.setAttribute("aria-expanded", "false");
  }
}

function menuEntry(text, className, onChoose) {
  return element("button", {
    className,
    text,
    attrs: { type: "button", role: "menuitem" },
    on: {
      click: (event) => {
        event.stopPropagation();
        closeListMenus();
        onChoose();
      },
    },
  });
}

// The list menu button and its small menu, placed under the button inside the column header;
// null while no feature acts on lists.
export function listMenuControl(list) {
  const entries = LIST_MENU_ENTRIES.map((entry) => ({
    ...entry,
    run: featureAction("listActions", entry.action),
  })).filter((entry) => entry.run);
  if (!entries.length) return null;
  const menuId = `listMenu-${list.id}`;
  const menu = element(
    "div",
    { className: "list-menu", attrs: { id: menuId, role: "menu", hidden: true } },
    entries.map((entry) => menuEntry(entry.label, entry.className, () => entry.run(list.id))),
  );
  const button = element("button", {
    className: "icon-button list-menu-button",
    text: "•••",
    attrs: {
      type: "button",
      "aria-label": "List menu",
      title: "List menu",
      "aria-haspopup": "menu",
      "aria-expanded": "false",
      "aria-controls": menuId,
    },
    on: {
      click: (event) => {
        event.stopPropagation();
        const opening = menu.hidden;
        closeListMenus();
        menu.hidden = !opening;
        button.setAttribute("aria-expanded", String(opening));
        if (opening) nextFrame(() => menu.querySelector(".menu-item")?.focus());
      },
    },
  });
  return element("div", { className: "list-menu-anchor" }, [button, menu]);
}

export function wireListMenus() {
  document.addEventListener("click", (event) => {
    if (!event.target.closest?.(".list-menu")) closeListMenus();
  });
  // Escape closes an open list menu and gives the focus back to its button.
  document.addEventListener("keydown", (event) => {
    if (event.key !== "Escape") return;
    const open = document.activeElement?.closest?.(".list-menu");
    closeListMenus();
    if (open) open.previousElementSibling?.focus();
  });
  byId("mainContent").addEventListener("dragstart", () => closeListMenus());
}
