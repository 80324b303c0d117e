// The storage worker: board imports and large stored copies (storage-work.js). The build puts the loading of
// core.js, with this script's build query, in front of this bundle, so the rules it imports from
// web/core exist before it runs.
import { answerStorageRequest } from "./storage-work.js";

self.addEventListener("message", (event) => {
  answerStorageRequest(event.data, (message) => self.postMessage(message));
});
