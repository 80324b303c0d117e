// The "•••" menu of a main-board list and the list-level actions of the board canvas. Creating,
// renaming and deleting lists and cards belong to the board tools, which register them here.
import { byId, element, nextFrame } from "./dom.js";

const listActions = {
  createCard: null,
  createList: null,
  renameList: null,
  deleteList: null,
};

export function registerListActions(actions) {
  Object.assign(listActions, actions);
}

export function runListAction(name, ...args) {
  listActions[name]?.(...args);
}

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

// The list menu button and its small menu, placed under the button inside the column header.
export function listMenuControl(list) {
  const menuId = `listMenu-${list.id}`;
  const menu = element("div", { className: "list-menu", attrs: { id: menuId, role: "menu", hidden: true } }, [
    menuEntry("Rename list", "menu-item", () => runListAction("renameList", list.id)),
    menuEntry("Delete list", "menu-item danger", () => runListAction("deleteList", list.id)),
  ]);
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
