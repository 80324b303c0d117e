// The sign-in and account-creation dialog. Dismissing it ("×", "Continue locally", Escape)
// keeps the automatic prompt away for 180 days; the Sign in buttons still open it at once.
import { normalizeAuthMode } from "../cloud/account-rules.js";
import { authPromptDue, snoozeAuthPrompt, submitAuth } from "../cloud/account.js";
import { byId, closeModal, nextFrame, openModal } from "./dom.js";
import { focusReturnTarget, hidePopovers, returnFocusOnClose } from "./popovers.js";

const MODES = {
  signin: {
    title: "Sign in to sync",
    intro: "Use the same account on your desktop, other PCs, and phone.",
    minimum: 6,
    autocomplete: "current-password",
    submit: "Sign in",
    switchLabel: "Create account",
  },
  signup: {
    title: "Create your account",
    intro: "Create a private cloud account for your boards.",
    minimum: 10,
    autocomplete: "new-password",
    submit: "Create account",
    switchLabel: "Back to sign in",
  },
};

let authMode = "signin";

function setMessage(text, style = "") {
  const line = byId("authMessage");
  line.textContent = text;
  line.className = `form-message${style ? ` ${style}` : ""}`;
}

export function setAuthMode(mode) {
  authMode = normalizeAuthMode(mode);
  const signup = authMode === "signup";
  const labels = MODES[authMode];
  byId("authDialogTitle").textContent = labels.title;
  byId("authDialogIntro").textContent = labels.intro;
  byId("authUsernameGroup").hidden = !signup;
  byId("authUsernameInput").required = signup;
  byId("authPasswordHint").hidden = !signup;
  byId("authConfirmGroup").hidden = !signup;
  byId("authConfirmInput").required = signup;
  const password = byId("authPasswordInput");
  password.minLength = labels.minimum;
  password.autocomplete = labels.autocomplete;
  byId("signInButton").textContent = labels.submit;
  byId("createAccountButton").textContent = labels.switchLabel;
  setMessage("");
}

export function showAuthDialog({ automatic = false } = {}) {
  if (automatic && !authPromptDue()) return;
  const returnTo = focusReturnTarget();
  hidePopovers();
  setAuthMode("signin");
  const dialog = byId("authDialog");
  if (!dialog.open) returnFocusOnClose(dialog, returnTo);
  openModal(dialog);
  nextFrame(() => byId("authEmailInput").focus());
}

export function closeAuthDialog() {
  closeModal(byId("authDialog"));
}

function dismissAuthDialog() {
  snoozeAuthPrompt();
  closeAuthDialog();
}

async function onSubmit(event) {
  event.preventDefault();
  const buttons = [byId("signInButton"), byId("createAccountButton")];
  const mode = authMode;
  for (const button of buttons) button.disabled = true;
  setMessage(mode === "signup" ? "Creating your account..." : "Signing in...");
  let result;
  try {
    result = await submitAuth(mode, {
      email: byId("authEmailInput").value,
      password: byId("authPasswordInput").value,
      confirmation: byId("authConfirmInput").value,
      username: byId("authUsernameInput").value,
    });
  } catch (error) {
    result = { kind: "error", message: error?.message || "Tambry could not reach the cloud." };
  } finally {
    for (const button of buttons) button.disabled = false;
  }
  if (result.kind !== "done") setMessage(result.message, result.kind);
}

export function wireAuthDialog() {
  byId("authForm").addEventListener("submit", onSubmit);
  byId("createAccountButton").addEventListener("click", () => {
    setAuthMode(authMode === "signup" ? "signin" : "signup");
    byId("authEmailInput").focus();
  });
  byId("authDialogClose").addEventListener("click", dismissAuthDialog);
  byId("continueLocalButton").addEventListener("click", dismissAuthDialog);
  byId("authDialog").addEventListener("cancel", (event) => {
    event.preventDefault();
    dismissAuthDialog();
  });
}
