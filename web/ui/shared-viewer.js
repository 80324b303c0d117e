// The shared viewer: a read-only page for a "#share=" link.
import { byId, element } from "./dom.js";

// reason: "unavailable" (unknown, replaced or mistyped link) or "revoked".
export function renderSharedUnavailable(reason = "unavailable") {
  const revoked = reason === "revoked";
  const publicAppUrl = window.TAMBRY_SETTINGS?.publicAppUrl || "./";
  byId("mainContent").replaceChildren(
    element("section", { className: "empty-state shared-unavailable" }, [
      element("img", { attrs: { src: "assets/tambry-icon-trimmed.png", alt: "Tambry", width: 56, height: 56 } }),
      element("p", { className: "kicker", text: revoked ? "Shared access ended" : "Shared link" }),
      element("h1", { text: "This link is unavailable" }),
      element("p", {
        text: revoked
          ? "The board owner has revoked this shared link."
          : "The link may have been revoked, replaced, or copied incorrectly.",
      }),
      element("p", {
        className: "hint",
        text: revoked
          ? "Ask the board owner for a new link if you still need access."
          : "Check that the complete link was copied, or ask the board owner to create a new one.",
      }),
      element("a", { className: "button primary", text: "Open Tambry", attrs: { href: publicAppUrl } }),
    ]),
  );
}

// Without a cloud project no share can be read, so the link is reported as unavailable.
export async function startSharedViewer() {
  renderSharedUnavailable();
}
