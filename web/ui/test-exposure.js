// Hands the page's own save, undo and message functions and the feature registry to a browser
// test that turned on storage fault injection, for actions that have no control in the page yet
// and for features a test stands in for. Does nothing otherwise.
import { defineFeature } from "../app/features.js";
import { attachmentClock } from "../cloud/attachments/attachment-state.js";
import { signingRequest } from "../cloud/attachments/signed-addresses.js";
import { cloud } from "../cloud/cloud-state.js";
import { saveCloudState, storedWorkspace } from "../cloud/sync.js";
import { state } from "../model/state.js";
import { exposeForTests } from "../storage/fault-injection.js";
import { localStore, saveState, writeLocalState } from "../storage/local-store.js";
import { revisionRecordingSettled } from "../storage/revision-history.js";
import { pendingRevisionOptions } from "../storage/revision-options.js";
import { captureUndo } from "../storage/undo.js";
import { promptText, requestConfirmation, toast } from "./messages.js";
import { render } from "./render.js";
import { undoLastAction } from "./undo-action.js";

export function exposeStorageForTests() {
  exposeForTests({
    state,
    cloud,
    saveCloudState,
    storedWorkspace,
    localStore,
    saveState,
    writeLocalState,
    captureUndo,
    performUndo: undoLastAction,
    pendingRevisionOptions,
    revisionRecordingSettled,
    toast,
    requestConfirmation,
    promptText,
    defineFeature,
    render,
    // The private images' clock and the lifetime asked for signed addresses.
    attachmentClock,
    signingRequest,
  });
}
