// Small DOM helpers. User text always goes in through textContent or attributes; `userText`
// also lets the text set its own direction (dir="auto"), so a right-to-left name reads and
// aligns as it should inside a left-to-right page.
import { textOf } from "../core/json.js";
import { focusInside, rememberModalOpener } from "./focus-return.js";

export function byId(id) {
  return document.getElementById(id);
}

export function element(tag, options = {}, children = []) {
  const node = document.createElement(tag);
  if (options.className) node.className = options.className;
  if (options.text !== undefined) node.textContent = textOf(options.text);
  if (options.userText !== undefined) {
    node.textContent = textOf(options.userText);
    node.dir = "auto";
  }
  if (options.attrs) {
    for (const [name, value] of Object.entries(options.attrs)) {
      if (value !== undefined && value !== null && value !== false)
        node.setAttribute(name, value === true ? "" : textOf(value));
    }
  }
  if (options.dataset) Object.assign(node.dataset, options.dataset);
  if (options.on) {
    for (const [event, handler] of Object.entries(options.on)) node.addEventListener(event, handler);
  }
  for (const child of children) if (child) node.append(child);
  return node;
}

export function nextFrame(callback) {
  requestAnimationFrame(() => callback());
}

export function isComposing(event) {
  return event.isComposing || event.keyCode === 229;
}

// Every modal dialog opens here, so each takes the focus and gives it back on closing
// (focus-return.js). options: { focus: () => the control to focus, returnTo, fallback }.
export function openModal(dialog, options = {}) {
  if (dialog.open) return;
  rememberModalOpener(dialog, options);
  dialog.showModal();
  if (options.focus) nextFrame(() => focusInside(dialog, options.focus));
  else if (!dialog.contains(document.activeElement)) focusInside(dialog);
}

export function closeModal(dialog) {
  if (dialog.open) dialog.close();
}
