// The "Tambry Triage Bridge" dialog: linking Discord channels to a board (panel or forum-import
// mode), the list of the owner's connections with their actions, and the batched forum import
// and clean-up through the intake service. Connections are rows the owner writes directly; the
// service does the Discord work.
import { cloud, isSignedIn } from "../cloud/cloud-state.js";
import { loadCloudState } from "../cloud/sync.js";
import { activeBoard } from "../model/lookups.js";
import { state } from "../model/state.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { showAuthDialog } from "../ui/auth-dialog.js";
import { byId, closeModal, element, openModal } from "../ui/dom.js";
import { closeOnBackdropClick } from "../ui/feature-dialogs.js";
import { requestConfirmation, toast } from "../ui/messages.js";
import { hidePopovers } from "../ui/popovers.js";
import { render } from "../ui/render.js";
import { discordChannelAddress, discordConfigRow } from "./discord-links.js";
import {
  connectionActions,
  connectionDetails,
  connectionHeading,
  connectionLocation,
  forumMode,
} from "./discord-rows.js";
import { BRIDGE_TOGGLES, PROMPT_FIELDS, discordSetupForm } from "./discord-setup-form.js";
import { importProgressText, importSummaryText, progressPercent, runForumBatches } from "./forum-batches.js";
import { setStatus } from "./form-parts.js";
import { DISCORD_AUTHORIZE_URL } from "./provider-addresses.js";
import { syncDiscordConversationLinks } from "./discord-conversations.js";
import { postToWorker, sessionAccessToken } from "./worker-client.js";

const TABLE = "discord_channel_configs";
const LISTED_COLUMNS = [
  "id",
  "guild_id",
  "report_channel_id",
  "ticket_channel_id",
  "forum_channel_id",
  "board_id",
  "form_type",
  "intake_mode",
  "import_days",
  "import_all",
  "excluded_tag_name",
  "auto_import_enabled",
  "auto_import_minutes",
  "staff_channel_id",
  "reviewer_role_id",
  ...BRIDGE_TOGGLES.map(([, , column]) => column),
  ...PROMPT_FIELDS.map(([, , column]) => column),
  "enabled",
  "last_import_at",
].join(",");
const ENTRY_FIELDS = [
  "discordReportLinkInput",
  "discordTicketLinkInput",
  "discordForumLinkInput",
  "discordStaffLinkInput",
  "discordReviewerRoleInput",
  "discordExcludedTagInput",
];
const BOT_PERMISSIONS = "360777370624";

let dialog = null;
let discordSetupConfigs = new Map();
let editingDiscordConfigId = null;
let progressResetTimer = null;

const plural = (count) => (count === 1 ? "" : "s");
const input = (id) => byId(id);

export function setDiscordSetupMessage(message, kind = "") {
  setStatus(byId("discordSetupMessage"), message, kind);
  if (kind === "error" && message) recordDiagnostic("Discord intake", "error", message);
}

function installAddress() {
  const clientId = String(globalThis.TAMBRY_SETTINGS?.discordClientId || "").trim();
  if (!clientId) return "";
  const query = new URLSearchParams({
    client_id: clientId,
    permissions: BOT_PERMISSIONS,
    integration_type: "0",
    scope: "bot applications.commands",
  });
  return `${DISCORD_AUTHORIZE_URL}?${query}`;
}

/* ---------- modes ---------- */

function applyRequirements() {
  const simple = input("discordSimpleModeInput").checked;
  input("discordReportLinkInput").required = !simple;
  input("discordTicketLinkInput").required = !simple;
  input("discordForumLinkInput").required = simple || input("discordFormTypeInput").value === "bug";
}

function updateSubmitText() {
  const simple = input("discordSimpleModeInput").checked;
  const editing = Boolean(editingDiscordConfigId);
  input("discordSetupSubmit").textContent = simple
    ? editing
      ? "Update and import"
      : "Save and import"
    : editing
      ? "Update connection"
      : "Save connection";
}

export function setDiscordSetupMode(simpleMode) {
  const simple = Boolean(simpleMode);
  input("discordSimpleModeInput").checked = simple;
  byId("discordSimpleSetupFields").hidden = !simple;
  byId("discordPanelSetupFields").hidden = simple;
  byId("discordFormTypeField").hidden = simple;
  byId("discordPanelNote").hidden = simple;
  applyRequirements();
  updateSubmitText();
}

export function setDiscordImportAll(importAll) {
  input("discordImportAllInput").checked = Boolean(importAll);
  byId("discordImportDaysField").hidden = Boolean(importAll);
  input("discordImportDaysInput").disabled = Boolean(importAll);
}

export function setDiscordAutoImport(enabled) {
  input("discordAutoImportInput").checked = Boolean(enabled);
  byId("discordAutoImportMinutesField").hidden = !enabled;
  input("discordAutoImportMinutesInput").disabled = !enabled;
}

function stopEditing() {
  editingDiscordConfigId = null;
  input("discordSimpleModeInput").disabled = false;
}

/* ---------- the list ---------- */

function boardName(boardId) {
  return state.boards.find((board) => board.id === boardId)?.name || "";
}

function connectionRow(row) {
  const enabled = row.enabled !== false;
  return element("li", { className: "discord-setup-row", dataset: { configId: row.id } }, [
    element("div", { className: "discord-setup-row-heading" }, [
      element("strong", { userText: connectionHeading(row, boardName(row.board_id)) }),
      element("span", { className: "hint", text: enabled ? "Active" : "Paused" }),
    ]),
    element("p", { className: "hint", text: connectionLocation(row) }),
    element("p", { className: "hint", userText: connectionDetails(row) }),
    element(
      "div",
      { className: "discord-setup-row-actions" },
      connectionActions(row).map(([action, label, danger]) =>
        element("button", {
          className: `button${danger ? " danger" : ""}`,
          text: label,
          attrs: { type: "button" },
          dataset: { action },
        }),
      ),
    ),
  ]);
}

function showListText(text) {
  byId("discordSetupList").replaceChildren(element("li", { className: "hint", text }));
}

export async function loadDiscordSetups() {
  if (!dialog) return;
  if (!isSignedIn() || !cloud.client) {
    discordSetupConfigs = new Map();
    byId("discordSetupList").replaceChildren();
    return;
  }
  showListText("Loading linked channels…");
  const { data, error } = await cloud.client
    .from(TABLE)
    .select(LISTED_COLUMNS)
    .eq("user_id", cloud.user.id)
    .order("created_at", { ascending: true });
  if (error) {
    recordDiagnostic("Discord intake", "error", error.message);
    showListText(error.message);
    return;
  }
  const rows = Array.isArray(data) ? data : [];
  discordSetupConfigs = new Map(rows.map((row) => [String(row.id), row]));
  if (!rows.length) {
    showListText("No Discord channels linked yet.");
    return;
  }
  byId("discordSetupList").replaceChildren(...rows.map(connectionRow));
  syncDiscordConversationLinks({ quiet: true });
}

/* ---------- the loops ---------- */

function showProgress(percent) {
  clearTimeout(progressResetTimer);
  const bar = byId("discordImportProgress");
  bar.hidden = false;
  bar.value = percent;
}

function hideProgressSoon() {
  const bar = byId("discordImportProgress");
  bar.hidden = true;
  progressResetTimer = setTimeout(() => {
    bar.value = 0;
  }, 450);
}

async function runLoop(path, options) {
  if (!(await sessionAccessToken())) throw new Error("Sign in to Tambry again.");
  showProgress(2);
  return runForumBatches({
    ...options,
    post: (body) => postToWorker(path, body, options.fallback),
    onRound: (round) => {
      showProgress(progressPercent(round.round, round.done));
      options.onRound(round);
    },
  });
}

// The bar shows while `work` runs and goes when it ends, whichever way.
async function withProgressBar(work) {
  try {
    return await work();
  } finally {
    hideProgressSoon();
  }
}

export function importDiscordForum(configId, { refreshList = false } = {}) {
  return withProgressBar(() => importForumPosts(configId, refreshList));
}

async function importForumPosts(configId, refreshList) {
  const result = await runLoop("/api/import-forum", {
    configId,
    fields: ["imported", "tagged", "processed", "scanned"],
    fallback: "The forum could not be imported.",
    noCursorMessage: "The forum import could not continue to its next batch.",
    limitMessage: "Import paused after 5,000 posts. Run Import now again to continue.",
    onRound: ({ totals, answer }) =>
      setDiscordSetupMessage(importProgressText(totals.processed, answer?.remaining), "success"),
  });
  showProgress(100);
  await loadCloudState({ quiet: true });
  render();
  if (refreshList) await loadDiscordSetups();
  toast(`Imported ${result.totals.imported} new forum post${plural(result.totals.imported)}`);
  return result;
}

export function unassociateDiscordForum(configId) {
  return withProgressBar(() => clearTrackedTags(configId));
}

async function clearTrackedTags(configId) {
  const result = await runLoop("/api/unassociate-forum", {
    configId,
    fields: ["removed", "scanned"],
    fallback: "Tambry could not be unassociated from this Forum.",
    noCursorMessage: "The Forum cleanup could not continue to its next batch.",
    limitMessage: "Cleanup paused after 5,000 posts. Run Unassociate Tambry again to continue.",
    onRound: ({ totals }) =>
      setDiscordSetupMessage(`Removing Tracked tags… ${totals.removed} cleared so far.`, "success"),
  });
  await loadDiscordSetups();
  const removed = result.totals.removed;
  setDiscordSetupMessage(
    `Tambry unassociated. Removed Tracked from ${removed} post${plural(removed)}; existing Tambry cards were kept.`,
    "success",
  );
  toast("Tambry unassociated from the Discord Forum");
  return result;
}

/* ---------- saving ---------- */

function formValues() {
  return {
    userId: cloud.user?.id,
    boardId: input("discordBoardInput").value,
    forumMode: input("discordSimpleModeInput").checked,
    formType: input("discordFormTypeInput").value,
    reportLink: input("discordReportLinkInput").value,
    ticketLink: input("discordTicketLinkInput").value,
    forumLink: input("discordForumLinkInput").value,
    staffLink: input("discordStaffLinkInput").value,
    reviewerRole: input("discordReviewerRoleInput").value,
    prompts: Object.fromEntries(PROMPT_FIELDS.map(([id, key]) => [key, input(id).value])),
    bridge: Object.fromEntries(BRIDGE_TOGGLES.map(([id, key]) => [key, input(id).checked])),
    importDays: input("discordImportDaysInput").value,
    autoImportMinutes: input("discordAutoImportMinutesInput").value,
    importAll: input("discordImportAllInput").checked,
    autoImport: input("discordAutoImportInput").checked,
    excludedTag: input("discordExcludedTagInput").value,
  };
}

async function writeRow(row) {
  const table = cloud.client.from(TABLE);
  const query = editingDiscordConfigId
    ? table.update(row).eq("id", editingDiscordConfigId).eq("user_id", cloud.user.id)
    : table.upsert(row, { onConflict: "guild_id,report_channel_id" });
  return query.select("id").single();
}

function clearEntryFields() {
  for (const id of ENTRY_FIELDS) input(id).value = "";
  setDiscordImportAll(false);
}

async function importWithStatus(configId, failurePrefix = "") {
  try {
    const result = await importDiscordForum(configId, { refreshList: true });
    setDiscordSetupMessage(importSummaryText(result), "success");
  } catch (error) {
    // The service's request to prove the server is the owner's names the command to run: it
    // is shown exactly as given.
    const prefix = error.code === "discord_unverified" ? "" : failurePrefix;
    setDiscordSetupMessage(`${prefix}${error.message}`, "error");
  }
}

export async function saveDiscordSetup(event) {
  event?.preventDefault();
  if (!isSignedIn() || !cloud.client) return;
  const { row, error: problem } = discordConfigRow(formValues());
  if (problem) {
    setDiscordSetupMessage(problem, "error");
    return;
  }
  const submit = input("discordSetupSubmit");
  submit.disabled = true;
  const editing = Boolean(editingDiscordConfigId);
  const simple = row.intake_mode === "forum_import";
  let saved;
  try {
    saved = await writeRow(row);
  } catch (error) {
    submit.disabled = false;
    setDiscordSetupMessage(
      `Could not save this Discord connection: ${error?.message || "The server returned an incomplete response."}`,
      "error",
    );
    return;
  }
  submit.disabled = false;
  if (saved.error) {
    setDiscordSetupMessage(saved.error.message || "The Discord connection could not be saved.", "error");
    return;
  }
  stopEditing();
  clearEntryFields();
  setDiscordSetupMode(simple);
  setDiscordSetupMessage(
    simple
      ? `${editing ? "Forum settings updated" : "Forum linked"}. Importing posts…`
      : "Channel linked. Run /tambry-panel in that Discord channel.",
    "success",
  );
  await loadDiscordSetups();
  if (simple && saved.data?.id) await importWithStatus(saved.data.id, "Forum linked, but import failed: ");
  else if (!simple) toast("Discord intake channel linked");
}

/* ---------- row actions ---------- */

function fillLink(id, guildId, channelId) {
  input(id).value = guildId && channelId ? discordChannelAddress(guildId, channelId) : "";
}

function editConnection(row) {
  const simple = forumMode(row);
  editingDiscordConfigId = String(row.id);
  input("discordSimpleModeInput").disabled = true;
  input("discordBoardInput").value = row.board_id;
  fillLink("discordReportLinkInput", simple ? "" : row.guild_id, row.report_channel_id);
  fillLink("discordTicketLinkInput", simple ? "" : row.guild_id, row.ticket_channel_id);
  fillLink("discordForumLinkInput", row.guild_id, row.forum_channel_id);
  fillLink("discordStaffLinkInput", row.guild_id, row.staff_channel_id);
  input("discordReviewerRoleInput").value = row.reviewer_role_id || "";
  for (const [id, , column] of BRIDGE_TOGGLES) input(id).checked = row[column] !== false;
  for (const [id, , column] of PROMPT_FIELDS) input(id).value = row[column] || "";
  input("discordFormTypeInput").value = row.form_type === "suggestion" ? "suggestion" : "bug";
  input("discordImportDaysInput").value = String(row.import_days || 30);
  input("discordAutoImportMinutesInput").value = String(row.auto_import_minutes || 5);
  input("discordExcludedTagInput").value = row.excluded_tag_name || "";
  setDiscordImportAll(row.import_all === true);
  setDiscordAutoImport(row.auto_import_enabled !== false);
  setDiscordSetupMode(simple);
  setDiscordSetupMessage(
    simple ? "Editing this Forum import connection." : "Editing this report panel and Conversation Bridge.",
  );
  dialog.querySelector(".modal-form").scrollTop = 0;
  input("discordBoardInput").focus();
}

async function withButton(button, run) {
  button.disabled = true;
  try {
    await run();
  } finally {
    if (button.isConnected) button.disabled = false;
  }
}

async function unassociate(row, button) {
  const confirmed = await requestConfirmation({
    title: "Unassociate Tambry?",
    intro: "This disconnects the Forum from Tambry.",
    warning: "This will remove every Tracked tag Tambry added.",
    summary: `Forum ${row.forum_channel_id || "unknown"} will be disconnected from “${boardName(row.board_id) || "this board"}”.`,
    note: "Existing Tambry cards and all other Discord tags will be kept. Automatic importing will stop immediately.",
    confirmLabel: "Unassociate Tambry",
  });
  if (!confirmed) return;
  await withButton(button, async () => {
    try {
      await unassociateDiscordForum(row.id);
    } catch (error) {
      setDiscordSetupMessage(error.message, "error");
      await loadDiscordSetups();
    }
  });
}

async function postPanel(row, button) {
  await withButton(button, async () => {
    try {
      await postToWorker("/api/panel", { configId: row.id }, "The Discord panel could not be posted.");
      toast("Discord report panel posted");
    } catch (error) {
      // The command that proves the server is the owner's must stay readable after the toast.
      if (error.code === "discord_unverified") setDiscordSetupMessage(error.message, "error");
      toast(error.message, { error: true });
    }
  });
}

async function removeConnection(row) {
  const confirmed = await requestConfirmation({
    title: "Remove Discord connection?",
    warning: "The bot will stop accepting reports from this channel.",
    note: "Existing Tambry cards will be kept.",
    confirmLabel: "Remove connection",
  });
  if (!confirmed) return;
  const { error } = await cloud.client.from(TABLE).delete().eq("id", row.id).eq("user_id", cloud.user.id);
  if (error) {
    toast(error.message, { error: true });
    return;
  }
  if (editingDiscordConfigId === String(row.id)) {
    stopEditing();
    setDiscordSetupMode(false);
  }
  toast("Discord channel link removed");
  await loadDiscordSetups();
}

async function toggleConnection(row) {
  const enabled = row.enabled === false;
  const { error } = await cloud.client
    .from(TABLE)
    .update({ enabled, updated_at: new Date().toISOString() })
    .eq("id", row.id)
    .eq("user_id", cloud.user.id);
  if (error) {
    toast(error.message, { error: true });
    return;
  }
  toast(enabled ? "Discord intake enabled" : "Discord intake paused");
  await loadDiscordSetups();
}

export async function handleDiscordSetupAction(event) {
  const button = event.target.closest("button[data-action]");
  const item = button?.closest(".discord-setup-row");
  if (!isSignedIn() || !cloud.client || !item) return;
  const row = discordSetupConfigs.get(item.dataset.configId);
  if (!row) {
    toast("Reload the Triage Bridge and try again", { error: true });
    return;
  }
  const action = button.dataset.action;
  if (action === "edit") editConnection(row);
  else if (action === "import") await withButton(button, () => importWithStatus(row.id));
  else if (action === "unassociate") await unassociate(row, button);
  else if (action === "panel") await postPanel(row, button);
  else if (action === "remove") await removeConnection(row);
  else if (action === "toggle") await toggleConnection(row);
}

/* ---------- opening and closing ---------- */

export function closeDiscordSetup() {
  if (dialog) closeModal(dialog);
}

function buildDialog() {
  dialog = byId("discordSetupDialog");
  dialog.setAttribute("aria-labelledby", "discordSetupTitle");
  const form = element(
    "form",
    { className: "modal-form", attrs: { id: "discordSetupForm", novalidate: true }, on: { submit: saveDiscordSetup } },
    discordSetupForm({ close: closeDiscordSetup, installAddress: installAddress() }),
  );
  dialog.replaceChildren(form);
  input("discordSimpleModeInput").addEventListener("change", (event) => setDiscordSetupMode(event.target.checked));
  input("discordImportAllInput").addEventListener("change", (event) => setDiscordImportAll(event.target.checked));
  input("discordAutoImportInput").addEventListener("change", (event) => setDiscordAutoImport(event.target.checked));
  input("discordFormTypeInput").addEventListener("change", applyRequirements);
  byId("discordSetupList").addEventListener("click", handleDiscordSetupAction);
  dialog.addEventListener("cancel", (event) => {
    event.preventDefault();
    closeDiscordSetup();
  });
  closeOnBackdropClick(dialog, closeDiscordSetup);
}

function resetForm() {
  const boards = state.boards;
  input("discordBoardInput").replaceChildren(
    ...boards.map((board) =>
      element("option", { userText: board.name || "Untitled board", attrs: { value: board.id } }),
    ),
  );
  input("discordBoardInput").value = (activeBoard() || boards[0]).id;
  stopEditing();
  for (const id of ENTRY_FIELDS) input(id).value = "";
  for (const [id] of BRIDGE_TOGGLES) input(id).checked = true;
  for (const [id] of PROMPT_FIELDS) input(id).value = "";
  input("discordImportDaysInput").value = "30";
  input("discordAutoImportMinutesInput").value = "5";
  input("discordFormTypeInput").value = "bug";
  setDiscordImportAll(false);
  setDiscordAutoImport(true);
  setDiscordSetupMode(false);
  setDiscordSetupMessage("");
}

export function openDiscordSetup() {
  hidePopovers();
  if (!isSignedIn()) {
    showAuthDialog();
    return;
  }
  if (!state.boards.length) {
    toast("Create a Tambry board before linking Discord", { error: true });
    return;
  }
  if (!dialog) buildDialog();
  resetForm();
  openModal(dialog, { focus: () => input("discordBoardInput") });
  loadDiscordSetups();
}

export function forgetDiscordSetups() {
  discordSetupConfigs = new Map();
  if (dialog) stopEditing();
  closeDiscordSetup();
}
