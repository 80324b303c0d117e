// The page's main script: takes up the legacy local copy synchronously so the workspace
// exists before anything else runs, applies the first theme, registers the features, wires
// every control once and starts the application.
import { setCommitPresenter } from "../app/commit.js";
import { defineFeature } from "../app/features.js";
import { wireCloudEditCounter } from "../cloud/account.js";
import { activeBoard } from "../model/lookups.js";
import { state } from "../model/state.js";
import { loadLegacyState } from "../storage/local-store.js";
import { automationsFeature } from "./automation-runner.js";
import { boardLifecycleFeature, wireBoardLifecycle } from "./board-lifecycle.js";
import { wireBoardMenus } from "./board-menus.js";
import { boardToolsFeature } from "./board-tools.js";
import { boardViewFeature } from "./board-view.js";
import { cardEditorFeature } from "./card-editor.js";
import { cardMovesFeature } from "./card-moves.js";
import { wireCommandPalette } from "./command-palette.js";
import { wireContextMenus } from "./context-menus.js";
import { wireDiagnostics } from "./diagnostics-dialog.js";
import { wireFilters } from "./filters.js";
import { wireModalFocusTrap } from "./feature-dialogs.js";
import { keyboardMovesFeature } from "./keyboard-moves.js";
import { listsAndCardsFeature } from "./list-actions.js";
import { wireListMenus } from "./list-menus.js";
import { toast, wireMessages } from "./messages.js";
import { wirePopoverKeyboard } from "./popovers.js";
import { render } from "./render.js";
import { wireSavedViews } from "./saved-views.js";
import { wireSettingsPopover } from "./settings-popover.js";
import { wireShell } from "./shell.js";
import { startApplication } from "./startup.js";
import { wireStorageWarnings } from "./storage-warnings.js";
import { exposeStorageForTests } from "./test-exposure.js";
import { applyTheme, storedTheme } from "./theme.js";

const legacy = loadLegacyState();
Object.assign(state, legacy.state);
applyTheme(activeBoard()?.theme || storedTheme() || "foundry");

defineFeature(boardViewFeature);
defineFeature(boardLifecycleFeature);
defineFeature(listsAndCardsFeature);
defineFeature(cardMovesFeature);
defineFeature(keyboardMovesFeature);
defineFeature(automationsFeature);
defineFeature(boardToolsFeature);
defineFeature(cardEditorFeature);

setCommitPresenter({ render, toast });
wireCloudEditCounter();
wireStorageWarnings();
wireMessages();
wireShell();
wireBoardLifecycle();
wirePopoverKeyboard();
wireModalFocusTrap();
wireFilters();
wireListMenus();
wireSavedViews();
wireContextMenus();
wireCommandPalette();
wireSettingsPopover();
wireBoardMenus();
wireDiagnostics();
exposeStorageForTests();
startApplication();
