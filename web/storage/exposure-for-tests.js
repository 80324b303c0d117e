// Hands the page's own save, undo and message functions to a browser test that turned on
// storage fault injection, for actions that have no control in the page yet. Does nothing
// otherwise.
import { cloud } from "../cloud/cloud-state.js";
import { state } from "../model/state.js";
import { promptText, requestConfirmation, toast } from "../ui/messages.js";
import { exposeForTests } from "./fault-injection.js";
import { localStore, saveState, writeLocalState } from "./local-store.js";
import { pendingRevisionOptions } from "./revision-options.js";
import { captureUndo, performUndo } from "./undo.js";

export function exposeStorageForTests() {
  exposeForTests({
    state,
    cloud,
    localStore,
    saveState,
    writeLocalState,
    captureUndo,
    performUndo,
    pendingRevisionOptions,
    toast,
    requestConfirmation,
    promptText,
  });
}
