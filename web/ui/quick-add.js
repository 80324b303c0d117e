// The foot of a main list: "+ Add a card" opens a one-line field in its place that stays open
// for the next card. Enter adds a card with the typed title and leaves the field empty and
// focused; Escape closes it, and so does leaving it while it is empty; Shift+Enter or "Full form"
// hands the title to the create dialog, which also offers the board's templates. Each added card
// redraws the board, so which field is open, whether it had the focus and the text typed into
// it live here, not in the field.
import { featureAction } from "../app/features.js";
import { element, isComposing } from "./dom.js";
import { CARD_TEXT_LIMITS } from "../core/cards.js";
import { refreshVirtualWindow } from "./virtual-list.js";

// The list whose field is open, whether the field held the focus when a redraw took it, and
// whether the create dialog opened from it is showing (the focus comes back to the field).
const open = { listId: null, focused: false, fullForm: false };
// Text typed into a list's field and not added yet, kept when the field closes.
const unfinished = new Map();
// Closes the field shown now, so that opening another list's field leaves one open.
let closeShown = null;

function columnOf(listId) {
  return [...document.querySelectorAll(".list-column[data-list-id]")].find(
    (column) => column.dataset.listId === listId,
  );
}

function addButton(list) {
  return element("button", {
    className: "add-card-button",
    text: "+ Add a card",
    attrs: { type: "button" },
    on: { click: () => openField(list) },
  });
}

function closeField(list, { focusButton = false } = {}) {
  if (open.listId === list.id) open.listId = null;
  const form = columnOf(list.id)?.querySelector(".quick-add");
  if (!form) return;
  const button = addButton(list);
  form.replaceWith(button);
  if (focusButton) button.focus();
}

function openField(list) {
  if (open.listId && open.listId !== list.id) closeShown?.();
  open.listId = list.id;
  open.focused = true;
  const column = columnOf(list.id);
  column?.querySelector(".add-card-button")?.replaceWith(quickAddForm(list));
  column?.querySelector(".quick-add-input")?.focus();
}

// The new card is the list's last one: its list scrolls down to it once the redraw has put the
// earlier scroll positions back. A long list mounts other tiles as it scrolls, and tiles take
// their real height only in the next frame's layout, so the end is sought again for a few frames.
const SETTLE_FRAMES = 4;

function keepLastTileShown(cards, frames) {
  requestAnimationFrame(() => {
    [...cards.querySelectorAll(".task-card")].at(-1)?.scrollIntoView({ block: "nearest" });
    if (frames > 1) keepLastTileShown(cards, frames - 1);
  });
}

function showListEnd(listId) {
  requestAnimationFrame(() => {
    const cards = columnOf(listId)?.querySelector(".card-list");
    if (!cards) return;
    cards.scrollTop = cards.scrollHeight;
    refreshVirtualWindow(cards);
    keepLastTileShown(cards, SETTLE_FRAMES);
  });
}

function addCard(list, input) {
  const title = input.value.trim();
  if (!title) return;
  unfinished.delete(list.id);
  open.focused = true;
  featureAction("listActions", "addTitledCard")(list.id, title);
  // The redraw of the edit made a new, empty field; typing goes on there.
  columnOf(list.id)?.querySelector(".quick-add-input")?.focus();
  showListEnd(list.id);
}

function openFullForm(list, input) {
  open.fullForm = true;
  featureAction("listActions", "createCard")(list.id, {
    title: input.value.trim(),
    // The dialog made the card: the field's text went into it and the field is done.
    onCreate: () => {
      unfinished.delete(list.id);
      if (open.listId === list.id) open.listId = null;
    },
  });
}

function quickAddForm(list) {
  const input = element("input", {
    className: "quick-add-input",
    attrs: {
      type: "text",
      maxlength: String(CARD_TEXT_LIMITS.title),
      placeholder: "Card title",
      "aria-label": `New card title in ${list.name}`,
      autocomplete: "off",
      dir: "auto",
    },
  });
  input.value = unfinished.get(list.id) || "";
  const form = element("form", { className: "quick-add", attrs: { novalidate: true } }, [
    input,
    element("div", { className: "quick-add-actions" }, [
      element("button", { className: "button primary", text: "Add card", attrs: { type: "submit" } }),
      element("button", {
        className: "button",
        text: "Full form",
        attrs: { type: "button", title: "Shift+Enter" },
        on: { click: () => openFullForm(list, input) },
      }),
      element("button", {
        className: "icon-button quick-add-close",
        text: "×",
        attrs: { type: "button", "aria-label": "Stop adding cards" },
        on: { click: () => closeField(list, { focusButton: true }) },
      }),
    ]),
  ]);
  input.addEventListener("input", () => {
    if (input.value) unfinished.set(list.id, input.value);
    else unfinished.delete(list.id);
  });
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    addCard(list, input);
  });
  form.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && event.shiftKey && event.target === input && !isComposing(event)) {
      event.preventDefault();
      openFullForm(list, input);
    } else if (event.key === "Escape") {
      event.preventDefault();
      closeField(list, { focusButton: true });
    } else if (event.key === "Enter" && isComposing(event)) {
      event.preventDefault();
    }
  });
  form.addEventListener("focusin", () => {
    open.focused = true;
    open.fullForm = false;
  });
  form.addEventListener("focusout", (event) => {
    if (form.contains(event.relatedTarget)) return;
    // Decided once the focus has settled: a redraw that replaced the field, the create dialog
    // opened from it or another window taking the focus leave it open.
    queueMicrotask(() => {
      if (!form.isConnected) return;
      open.focused = false;
      if (!input.value.trim() && !open.fullForm && document.hasFocus()) closeField(list);
    });
  });
  closeShown = () => closeField(list);
  if (open.focused) {
    // A redraw while the field held the focus gives it back as soon as the field is in the page.
    queueMicrotask(() => {
      if (input.isConnected && (document.activeElement === document.body || !document.activeElement)) input.focus();
    });
  }
  return form;
}

// "+ Add a card", or the open field of this list; null while no feature adds cards.
export function quickAddControl(list) {
  if (!featureAction("listActions", "addTitledCard") || !featureAction("listActions", "createCard")) return null;
  return open.listId === list.id ? quickAddForm(list) : addButton(list);
}
