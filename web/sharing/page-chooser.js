// Chooses the page's main script at start: the shared viewer for a "#share=" link, else the
// owner's application and the desktop bridge, in that order. Only one of the two ever loads, so
// an owner's page never runs viewer code and a viewer never fetches the owner's workspace code.
// The scripts are inserted as ordered (non-async) scripts at the end of the document, where the
// page's own script tags stood, so they run in the same order and after the same markup.
import { shareTokenFromFragment } from "./share-tokens.js";

const scripts = shareTokenFromFragment(location.hash) ? ["viewer.js"] : ["app.js", "bridge.js"];
for (const name of scripts) {
  const script = document.createElement("script");
  script.src = name;
  script.async = false;
  document.body.append(script);
}
