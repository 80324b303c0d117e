// The background worker of board imports (board-import-work.js). The build puts the loading of
// core.js, with this script's build query, in front of this bundle, so the rules it imports from
// web/core exist before it runs.
import { answerImportRequest } from "./board-import-work.js";

self.addEventListener("message", (event) => {
  answerImportRequest(event.data, (message) => self.postMessage(message));
});
