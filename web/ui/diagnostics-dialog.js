// The diagnostics dialog: summary tiles, the stored copies kept aside with their export, the
// recent events, the self-check with its probe of the intake service, "Copy report" and
// "Clear events", and the "Forget this device" buttons.
import { validateState } from "../core/validate-state.js";
import { cloud, isSignedIn } from "../cloud/cloud-state.js";
import { restoreWorkspace } from "../cloud/sync.js";
import { countText, formatDateTime } from "../model/format.js";
import { state } from "../model/state.js";
import { clearDiagnosticEvents, currentDiagnosticEvents, recordDiagnostic } from "../storage/diagnostics.js";
import { diagnosticsCounts, diagnosticsReportText, diagnosticsSnapshot } from "../storage/diagnostics-report.js";
import { NOTICE, onNotice } from "../storage/notices.js";
import { isReplacedWorkspace, keptAsideCopies, keptCopyFile, keptWorkspace } from "../storage/recovery.js";
import { judgeStoredCopy } from "../storage/stored-copy.js";
import { byId, closeModal, element, openModal } from "./dom.js";
import { forgetThisDevice } from "./forget-device.js";
import { requestConfirmation, toast } from "./messages.js";
import { hidePopovers } from "./popovers.js";

export const HEALTH_PROBE_TIMEOUT_MS = 6000;
const CHECK_PROMPT =
  "Run the self-check to validate board data, navigation layout, cloud authentication, and the Discord service.";
const CHECK_PASSED =
  "All checks passed: board data, title layout, core module, account state, and Discord service are healthy.";
const CHECK_PASSED_WITHOUT_INTAKE =
  "All checks passed: board data, title layout, core module and account state are healthy. The intake service is not configured.";
const NO_EVENTS = "No sync, storage, Discord, or runtime errors recorded this session.";
const KEPT_LABELS = {
  "row:unreadable": "Unreadable workspace from the object database",
  "row:repaired": "Original of the object database workspace, repaired when loaded",
  "row:newer": "Workspace saved by a newer Tambry, left unchanged",
  "key-value:newer": "Key-value workspace saved by a newer Tambry, left unchanged",
  "key-value:unreadable": "Unreadable workspace from the key-value store",
  "key-value:repaired": "Original of the key-value workspace, repaired when loaded",
  "database:other-version": "Object database of another Tambry version",
  "row:before-cloud": "This device’s boards from before a cloud sign-in replaced them",
  "row:replaced-by-cloud": "This device’s boards from before another device’s version replaced them",
  "row:cloud-not-chosen": "The cloud’s version, not chosen in a sync conflict",
  "row:device-not-chosen": "This device’s version, not chosen in a sync conflict",
  "row:cloud-overwritten": "The cloud’s boards from before this device’s version was saved over them",
  "row:before-other-tab": "This tab’s boards from before another tab’s version replaced them",
  "row:before-restore": "Your boards from before a restore replaced them",
  "row:replaced-by-key-value": "The object database’s boards from before a newer key-value copy replaced them",
  "row:unread-row":
    "This device’s saved workspace as it was when it could be read again, before your changes were merged in",
  "row:too-large": "Workspace too large to open here, left unread and unchanged",
  "row:unread": "Workspace in the object database that could not be read, left unchanged",
};
// Long enough for the browser to have taken the file.
const EXPORT_LINK_LIFETIME_MS = 60000;

function dialog() {
  return byId("diagnosticsDialog");
}

function setCheckLine(text, kind = "") {
  const line = byId("diagnosticsCheckStatus");
  line.textContent = text;
  line.dataset.kind = kind;
}

function accountFacts() {
  return { signedIn: isSignedIn(), syncText: cloud.syncStatus.text };
}

function drawSummary() {
  byId("diagnosticsSummary").replaceChildren(
    ...diagnosticsSnapshot(accountFacts()).map(([label, value]) =>
      element("div", { className: "diagnostics-tile", attrs: { title: value } }, [
        element("span", { className: "diagnostics-tile-label", text: label }),
        element("span", { className: `diagnostics-tile-value${value.length > 16 ? " long" : ""}`, text: value }),
      ]),
    ),
  );
}

function drawEvents() {
  const events = currentDiagnosticEvents();
  const list = byId("diagnosticsEvents");
  if (!events.length) {
    list.replaceChildren(element("li", { className: "diagnostics-empty", text: NO_EVENTS }));
    return;
  }
  list.replaceChildren(
    ...events.map((event) =>
      element("li", { className: "diagnostics-event", dataset: { kind: event.kind === "error" ? "error" : "info" } }, [
        element("time", {
          className: "diagnostics-event-time",
          text: formatDateTime(event.at),
          attrs: { datetime: event.at },
        }),
        element("span", { className: "diagnostics-event-area", text: event.area }),
        element("span", { className: "diagnostics-event-message", text: event.message }),
      ]),
    ),
  );
}

function redraw() {
  drawSummary();
  drawEvents();
}

async function exportKeptCopy(key) {
  let file = null;
  try {
    file = await keptCopyFile(key);
  } catch (error) {
    recordDiagnostic("Local persistence", "error", `A kept copy could not be exported: ${error?.name || "unknown"}.`);
  }
  if (!file) {
    toast("Could not export the kept copy", { error: true });
    return;
  }
  const address = URL.createObjectURL(file.blob ?? new Blob([file.text], { type: "application/json" }));
  const link = element("a", { attrs: { href: address, download: file.fileName } });
  dialog().append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(address), EXPORT_LINK_LIFETIME_MS);
  toast("Kept copy exported", { error: false });
}

// A replaced version of the workspace comes back in place of the current one, which is kept
// aside in its turn; signed in, it then goes to the cloud like any edit.
async function restoreKeptCopy(key) {
  const confirmed = await requestConfirmation({
    title: "Restore this kept version?",
    warning: "Your current boards will be replaced by the kept version.",
    note: "Your current boards are kept aside here first, so you can go back.",
    confirmLabel: "Restore version",
  });
  if (!confirmed) return;
  let content = null;
  try {
    content = await keptWorkspace(key);
  } catch (error) {
    recordDiagnostic("Local persistence", "error", `A kept copy could not be read: ${error?.name || "unknown"}.`);
  }
  const verdict = content === null ? null : judgeStoredCopy(content);
  if (!verdict?.workspace) {
    toast("That kept version could not be read; nothing was changed", { error: true });
    return;
  }
  const restored = await restoreWorkspace(verdict.workspace, {
    detail: "your boards before a kept version replaced them",
  });
  if (!restored.replaced) {
    toast("Your current boards could not be kept aside, so nothing was replaced", { error: true });
    return;
  }
  toast("Kept version restored");
  drawKeptAside();
}

function keptCopyTime(copy) {
  return copy.keptAt ? ` · ${formatDateTime(new Date(copy.keptAt).toISOString())}` : "";
}

// The section is there only while something is kept aside; newest first.
async function drawKeptAside() {
  const copies = (await keptAsideCopies()).sort((a, b) => (b.keptAt || 0) - (a.keptAt || 0));
  byId("diagnosticsKeptSection").hidden = copies.length === 0;
  byId("diagnosticsKeptList").replaceChildren(
    ...copies.map((copy) =>
      element("li", { className: "diagnostics-kept-item" }, [
        element("span", {
          text: `${KEPT_LABELS[`${copy.source}:${copy.kept}`] || "Stored copy"}${keptCopyTime(copy)}`,
        }),
        isReplacedWorkspace(copy) &&
          element("button", {
            className: "button",
            text: "Restore",
            attrs: { type: "button" },
            on: { click: () => restoreKeptCopy(copy.key) },
          }),
        element("button", {
          className: "button",
          text: "Export",
          attrs: { type: "button" },
          on: { click: () => exportKeptCopy(copy.key) },
        }),
      ]),
    ),
  );
}

async function countDiscordLinks() {
  try {
    const { count, error } = await cloud.client
      .from("discord_channel_configs")
      .select("id", { count: "exact", head: true })
      .eq("user_id", cloud.user.id);
    if (error) throw error;
    diagnosticsCounts.discordLinkCount = count ?? 0;
  } catch (error) {
    recordDiagnostic("Discord intake", "error", error?.message || "Discord links could not be counted.");
  }
  if (dialog().open) redraw();
}

export function openDiagnostics() {
  hidePopovers();
  setCheckLine(CHECK_PROMPT);
  redraw();
  openModal(dialog());
  drawKeptAside();
  if (isSignedIn() && cloud.client) countDiscordLinks();
}

function intakeHealthAddress() {
  const base = String(globalThis.TAMBRY_SETTINGS?.workerUrl || "").trim();
  if (!base) return null;
  try {
    const url = new URL("health", base.endsWith("/") ? base : `${base}/`);
    return url.protocol === "https:" || url.protocol === "http:" ? url : null;
  } catch {
    return null;
  }
}

// One issue text, or "" when the intake service answers { ok: true }.
async function probeIntakeHealth() {
  const address = intakeHealthAddress();
  // An edition without the intake service has nothing to check; that is not a failure.
  if (!address) return "";
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), HEALTH_PROBE_TIMEOUT_MS);
  try {
    const response = await fetch(address, {
      method: "GET",
      credentials: "omit",
      cache: "no-store",
      signal: controller.signal,
    });
    let body = null;
    try {
      body = JSON.parse(await response.text());
    } catch {
      body = null;
    }
    return response.ok && body?.ok === true ? "" : `Discord service health check returned ${response.status}.`;
  } catch (error) {
    const message = controller.signal.aborted
      ? `no answer within ${HEALTH_PROBE_TIMEOUT_MS / 1000} seconds`
      : error?.message || "network error";
    return `Discord service health check failed: ${message}`;
  } finally {
    clearTimeout(timer);
  }
}

function layoutIssue() {
  const switcher = byId("boardSwitcherButton")?.getBoundingClientRect();
  const firstTab = document.querySelector(".view-tab")?.getBoundingClientRect();
  if (!switcher || !firstTab) return "";
  return switcher.right > firstTab.left + 1 ? "The board title is overlapping the Board navigation tab." : "";
}

async function cloudSessionIssue() {
  if (!isSignedIn()) return "";
  try {
    const { data, error } = await cloud.client.auth.getSession();
    if (error || !data?.session) return `Cloud session check failed: ${error?.message || "session missing"}`;
    return "";
  } catch (error) {
    return `Cloud session check failed: ${error?.message || "session missing"}`;
  }
}

async function collectIssues() {
  const issues = [];
  try {
    issues.push(...validateState(state));
  } catch (error) {
    issues.push(`Board data could not be checked: ${error?.message || "unknown error"}`);
  }
  issues.push(layoutIssue());
  if (!globalThis.TambryCore) issues.push("The Tambry core module did not load.");
  issues.push(await cloudSessionIssue());
  issues.push(await probeIntakeHealth());
  return issues.filter(Boolean);
}

export async function runDiagnosticsSelfCheck() {
  const button = byId("diagnosticsRunCheck");
  button.disabled = true;
  setCheckLine("Checking Tambry…");
  let issues;
  try {
    issues = await collectIssues();
  } catch (error) {
    issues = [`The self-check stopped: ${error?.message || "unknown error"}`];
  } finally {
    button.disabled = false;
  }
  if (issues.length) {
    const text = issues.join(" ");
    setCheckLine(`${countText(issues.length, "issue")} found: ${text}`, "error");
    recordDiagnostic("Self-check", "error", text);
  } else {
    setCheckLine(intakeHealthAddress() ? CHECK_PASSED : CHECK_PASSED_WITHOUT_INTAKE, "success");
    recordDiagnostic("Self-check", "info", "All checks passed");
  }
  if (dialog().open) redraw();
  return issues;
}

function copyThroughTextField(text) {
  const field = element("textarea", { attrs: { readonly: true, "aria-hidden": "true" } });
  field.value = text;
  field.className = "diagnostics-copy-field";
  // Inside the open modal dialog, because content outside it cannot take the selection.
  (dialog().open ? dialog() : document.body).append(field);
  field.select();
  try {
    document.execCommand("copy");
  } finally {
    field.remove();
  }
}

async function copyReport() {
  const text = diagnosticsReportText(accountFacts());
  try {
    await navigator.clipboard.writeText(text);
  } catch {
    copyThroughTextField(text);
  }
  toast("Diagnostics copied", { error: false });
}

function clearEvents() {
  clearDiagnosticEvents();
  redraw();
  toast("Diagnostic events cleared", { error: false });
}

export function wireDiagnostics() {
  byId("diagnosticsButton").addEventListener("click", openDiagnostics);
  byId("diagnosticsRunCheck").addEventListener("click", runDiagnosticsSelfCheck);
  byId("diagnosticsCopy").addEventListener("click", copyReport);
  byId("diagnosticsClear").addEventListener("click", clearEvents);
  byId("diagnosticsClose").addEventListener("click", () => closeModal(dialog()));
  // The dialog's content fills it, so a click on the dialog element itself is on the backdrop.
  dialog().addEventListener("click", (event) => {
    if (event.target === dialog()) closeModal(dialog());
  });
  for (const button of document.querySelectorAll("[data-forget-device]"))
    button.addEventListener("click", forgetThisDevice);
  onNotice(NOTICE.diagnosticsChanged, () => {
    if (dialog().open) redraw();
  });
}
