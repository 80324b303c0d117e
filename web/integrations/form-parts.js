// The pieces the integration dialogs are built of: labelled fields, switches with a line that
// explains them, and a status line in plain, success or error style.
import { element } from "../ui/dom.js";

export function field(label, control, help = "") {
  return element("label", { className: "field" }, [
    element("span", { text: label }),
    control,
    help ? element("small", { className: "hint", text: help }) : null,
  ]);
}

export function textInput(id, { type = "text", placeholder = "", maxLength, inputMode, autocomplete = "off" } = {}) {
  return element("input", {
    attrs: {
      id,
      type,
      placeholder: placeholder || undefined,
      maxlength: maxLength,
      inputmode: inputMode,
      autocomplete,
    },
  });
}

export function toggle(id, label, description) {
  return element("label", { className: "switch integration-toggle" }, [
    element("input", { attrs: { id, type: "checkbox" } }),
    element("span", { className: "switch-track", attrs: { "aria-hidden": "true" } }),
    element("span", { className: "integration-toggle-text" }, [
      element("strong", { text: label }),
      description ? element("small", { className: "hint", text: description }) : null,
    ]),
  ]);
}

export function statusLine(id) {
  return element("p", { className: "integration-status", attrs: { id, role: "status", "aria-live": "polite" } });
}

// kind: "" (plain), "success" or "error".
export function setStatus(node, message, kind = "") {
  node.textContent = message || "";
  node.classList.toggle("success", kind === "success");
  node.classList.toggle("error", kind === "error");
}

export function outsideLink(id, text, href) {
  return element("a", { className: "integration-link", text, attrs: { id, href, target: "_blank", rel: "noopener" } });
}
