// startApplication(): the owner page's start-up order. The local copy comes first so the user
// can work at once; the cloud follows; revision recording is released last. A "#share=" link
// never gets here: the page then runs the shared viewer's script instead (page-chooser.js).
import { initializeCloud, updateAccountUi } from "../cloud/account.js";
import { activeBoard } from "../model/lookups.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { hydrateLiveStateCache } from "../storage/hydration.js";
import { writeLocalState } from "../storage/local-store.js";
import { releaseRevisionRecording } from "../storage/revision-options.js";
import { scheduleCalendarReminders } from "./calendar-reminders.js";
import { render } from "./render.js";
import { dismissStartupSplash } from "./splash.js";
import { showStartupMessages } from "./storage-warnings.js";
import { applyTheme, storedTheme } from "./theme.js";

// Each step of start-up leaves a performance mark ("tambry:<step>"), so the time from navigation
// to a usable board can be read back step by step (the start-up benchmarks print it).
export async function startApplication() {
  performance.mark("tambry:script-ready");
  try {
    const outcome = await hydrateLiveStateCache();
    // Carries no edit: when another tab wrote meanwhile, its copy is taken up instead. Strict,
    // because a later start removes the key-value copy once it has read this row back.
    if (outcome !== "unavailable") await writeLocalState(undefined, { notify: false, edit: false, strict: true });
  } catch (error) {
    recordDiagnostic("Local persistence", "error", `Offline cache startup failed: ${error?.name || "unknown error"}.`);
  }
  performance.mark("tambry:hydrated");
  applyTheme(activeBoard()?.theme || storedTheme() || "foundry");
  render();
  performance.mark("tambry:rendered");
  scheduleCalendarReminders();
  updateAccountUi();
  dismissStartupSplash().then(showStartupMessages);
  try {
    await initializeCloud();
  } catch (error) {
    recordDiagnostic("Cloud setup", "error", error?.message || "Cloud sync could not start.");
  }
  releaseRevisionRecording();
}
