// The "•••" menu of a main-board list. Renaming and deleting lists belong to the board tools;
// the menu holds only the entries a registered feature provides, and is absent without any.
// It floats over the board like the other menus, so a short board does not cut it off.
import { featureAction } from "../app/features.js";
import { byId, element, nextFrame } from "./dom.js";
import { positionPopover } from "./popovers.js";

const LIST_MENU_ENTRIES = [
  { action: "renameList", label: "Rename list", className: "menu-item" },
  { action: "deleteList", label: "Delete list", className: "menu-item danger" },
];

// A menu that held the focus gives it back to its button. Only open menus are touched: this
// runs on every scroll step of every list.
export function closeListMenus() {
  for (const menu of document.querySelectorAll(".list-menu:not([hidden])")) {
    const heldFocus = !menu.hidden && menu.contains(document.activeElement);
    menu.hidden = true;
    menu.previousElementSibling?.setAttribute("aria-expanded", "false");
    if (heldFocus) menu.previousElementSibling?.focus();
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
        if (!opening) return;
        positionPopover(menu, button, { alignRight: true });
        nextFrame(() => menu.querySelector(".menu-item")?.focus());
      },
    },
  });
  return element("div", { className: "list-menu-anchor" }, [button, menu]);
}

export function wireListMenus() {
  document.addEventListener("click", (event) => {
    if (!event.target.closest?.(".list-menu")) closeListMenus();
  });
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape") closeListMenus();
  });
  // The menu stays where it opened, so it goes when the board under it scrolls or is resized.
  byId("mainContent").addEventListener("dragstart", () => closeListMenus());
  byId("mainContent").addEventListener("scroll", () => closeListMenus(), { capture: true, passive: true });
  window.addEventListener("resize", () => closeListMenus());
}
