// The "AI Triage" dialog: free AI needs nothing; an optional personal OpenAI key is sent once
// to the intake service, which keeps it encrypted. The key lives only in its field until sent.
import { isSignedIn } from "../cloud/cloud-state.js";
import { recordDiagnostic } from "../storage/diagnostics.js";
import { showAuthDialog } from "../ui/auth-dialog.js";
import { byId, closeModal, element, openModal } from "../ui/dom.js";
import { closeOnBackdropClick, dialogHeader } from "../ui/feature-dialogs.js";
import { requestConfirmation, toast } from "../ui/messages.js";
import { hidePopovers } from "../ui/popovers.js";
import {
  DEFAULT_GPT_MODEL,
  defaultGptConfig,
  knownGptConfig,
  loadGptConfigStatus,
  rememberGptConfig,
} from "./ai-config.js";
import { field, outsideLink, setStatus, statusLine, textInput } from "./form-parts.js";
import { OPENAI_API_KEYS_URL } from "./provider-addresses.js";
import { tambryWorkerRequest } from "./worker-client.js";

let dialog = null;

export function setGptSetupMessage(message, kind = "") {
  setStatus(byId("gptSetupMessage"), message, kind);
}

export function renderGptConfigStatus(config) {
  const status = config || defaultGptConfig();
  const connected = status.connected === true;
  const hint = status.keyHint || "••••";
  byId("gptModelInput").value = status.model || DEFAULT_GPT_MODEL;
  const key = byId("gptKeyInput");
  key.value = "";
  key.required = !connected;
  key.placeholder = connected ? `Connected key ending ${hint} · paste to replace` : "Paste your OpenAI API key";
  byId("gptKeyHelp").textContent = connected
    ? `Connected to ${status.model || "GPT"} with a key ending ${hint}. Leave the key blank to keep it.`
    : "This uses OpenAI API billing, which is separate from a ChatGPT subscription.";
  byId("gptDisconnectButton").hidden = !connected;
  byId("gptSetupSubmit").textContent = connected ? "Save backup changes" : "Save personal backup";
  setGptSetupMessage(
    connected
      ? `Free Cloudflare AI is ready. Personal OpenAI backup: ${status.model || "connected"}.`
      : "Free Cloudflare AI is ready. No personal backup is connected.",
    "success",
  );
}

export async function saveGptSetup(event) {
  event?.preventDefault();
  const model = byId("gptModelInput").value.trim();
  const apiKey = byId("gptKeyInput").value.trim();
  const submit = byId("gptSetupSubmit");
  submit.disabled = true;
  setGptSetupMessage("Verifying the key and model with OpenAI…");
  try {
    const answer = await tambryWorkerRequest("/api/ai-config", { method: "POST", body: { apiKey, model } });
    const status = rememberGptConfig(answer);
    renderGptConfigStatus(status);
    if (answer.modelAdjusted === true) {
      setGptSetupMessage(
        `${model} is unavailable to this OpenAI project, so Tambry selected ${status.model}. Free AI remains the default.`,
        "success",
      );
      toast(`Personal AI backup connected with ${status.model}`);
    } else {
      toast("Personal AI backup connected");
    }
  } catch (error) {
    recordDiagnostic("GPT setup", "error", error.message);
    setGptSetupMessage(error.message, "error");
  } finally {
    submit.disabled = false;
  }
}

export async function disconnectGpt() {
  const confirmed = await requestConfirmation({
    title: "Remove personal AI backup?",
    warning: "Tambry will permanently remove your encrypted OpenAI API key from its server.",
    note: "Your boards and existing triage results will not be changed.",
    confirmLabel: "Disconnect",
  });
  if (!confirmed) return;
  try {
    renderGptConfigStatus(rememberGptConfig(await tambryWorkerRequest("/api/ai-config", { method: "DELETE" })));
    toast("Personal AI backup removed · free AI remains ready");
  } catch (error) {
    setGptSetupMessage(error.message, "error");
  }
  byId("gptSetupClose")?.focus();
}

export function closeGptSetupDialog() {
  if (!dialog) return;
  byId("gptKeyInput").value = "";
  closeModal(dialog);
}

function buildDialog() {
  dialog = byId("gptSetupDialog");
  dialog.setAttribute("aria-labelledby", "gptSetupTitle");
  const key = textInput("gptKeyInput", { type: "password", autocomplete: "off" });
  key.spellcheck = false;
  key.setAttribute("autocapitalize", "off");
  key.setAttribute("aria-describedby", "gptKeyHelp");
  const model = textInput("gptModelInput", { maxLength: 80 });
  model.required = true;
  const form = element(
    "form",
    { className: "modal-form", attrs: { id: "gptSetupForm" }, on: { submit: saveGptSetup } },
    [
      dialogHeader({
        titleId: "gptSetupTitle",
        title: "AI Triage",
        intro: "Free Cloudflare AI works automatically. Your own OpenAI API project is an optional backup.",
        closeId: "gptSetupCloseIcon",
        onClose: closeGptSetupDialog,
      }),
      element("div", { className: "warning-box notice" }, [
        element("p", {}, [element("strong", { text: "Free AI is ready with no setup" })]),
        element("p", {
          text: "If you add a personal OpenAI key as backup, Tambry encrypts it server-side and never adds it to boards, exports, or browser storage.",
        }),
      ]),
      field("OpenAI API key", key),
      element("p", { className: "hint", attrs: { id: "gptKeyHelp" } }),
      field(
        "GPT model",
        model,
        "Tambry checks which models your API project can use. If this one is unavailable, it selects the best compatible option automatically.",
      ),
      statusLine("gptSetupMessage"),
      outsideLink("gptKeyLink", "Create or manage an OpenAI API key ↗", OPENAI_API_KEYS_URL),
      element("div", { className: "modal-actions" }, [
        element("button", {
          className: "button danger",
          text: "Disconnect",
          attrs: { id: "gptDisconnectButton", type: "button", hidden: true },
          on: { click: disconnectGpt },
        }),
        element("button", {
          className: "button",
          text: "Close",
          attrs: { id: "gptSetupClose", type: "button" },
          on: { click: closeGptSetupDialog },
        }),
        element("button", {
          className: "button primary",
          text: "Save personal backup",
          attrs: { id: "gptSetupSubmit", type: "submit" },
        }),
      ]),
    ],
  );
  dialog.replaceChildren(form);
  dialog.addEventListener("cancel", (event) => {
    event.preventDefault();
    closeGptSetupDialog();
  });
  closeOnBackdropClick(dialog, closeGptSetupDialog);
}

export async function openGptSetupDialog() {
  hidePopovers();
  if (!isSignedIn()) {
    showAuthDialog();
    return;
  }
  if (!dialog) buildDialog();
  renderGptConfigStatus(knownGptConfig());
  openModal(dialog, { focus: () => byId("gptKeyInput") });
  setGptSetupMessage("Checking AI availability…");
  try {
    renderGptConfigStatus(await loadGptConfigStatus());
  } catch (error) {
    setGptSetupMessage(error.message, "error");
  }
}
