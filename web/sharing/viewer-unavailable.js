// The screen of a share link that shows no board: one that was revoked while it was open, or one
// that never worked (unknown, replaced or mistyped).
import { element } from "../ui/dom.js";

const TEXTS = {
  revoked: {
    kicker: "Shared access ended",
    text: "The board owner has revoked this shared link.",
    hint: "Ask the board owner for a new link if you still need access.",
  },
  unavailable: {
    kicker: "Shared link",
    text: "The link may have been revoked, replaced, or copied incorrectly.",
    hint: "Check that the complete link was copied, or ask the board owner to create a new one.",
  },
};

// reason: "revoked" or "unavailable".
export function sharedUnavailableScreen(reason, publicAppUrl) {
  const texts = TEXTS[reason === "revoked" ? "revoked" : "unavailable"];
  return element(
    "section",
    { className: "empty-state shared-unavailable", attrs: { "aria-labelledby": "sharedUnavailableTitle" } },
    [
      element("img", { attrs: { src: "assets/tambry-icon-trimmed.png", alt: "Tambry", width: 56, height: 56 } }),
      element("p", { className: "kicker", text: texts.kicker }),
      element("h1", { text: "This link is unavailable", attrs: { id: "sharedUnavailableTitle" } }),
      element("p", { text: texts.text }),
      element("p", { className: "hint", text: texts.hint }),
      element("a", { className: "button primary", text: "Open Tambry", attrs: { href: publicAppUrl } }),
    ],
  );
}
