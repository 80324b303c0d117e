// The page's main script: takes up the legacy local copy synchronously so the workspace
// exists before anything else runs, applies the first theme, wires every control once and
// starts the application.
import { activeBoard } from "../model/lookups.js";
import { state } from "../model/state.js";
import { loadLegacyState } from "../storage/local-store.js";
import { exposeStorageForTests } from "../storage/exposure-for-tests.js";
import "./board-view.js";
import { wireBoardLifecycle } from "./board-lifecycle.js";
import { wireBoardMenus } from "./board-menus.js";
import { wireDiagnostics } from "./diagnostics-dialog.js";
import { wireMessages } from "./messages.js";
import { wireShell } from "./shell.js";
import { startApplication } from "./startup.js";
import { applyTheme, storedTheme } from "./theme.js";

const legacy = loadLegacyState();
Object.assign(state, legacy.state);
applyTheme(activeBoard()?.theme || storedTheme() || "foundry", false);
wireMessages();
wireShell();
wireBoardLifecycle();
wireBoardMenus();
wireDiagnostics();
exposeStorageForTests();
startApplication();
