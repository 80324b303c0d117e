// The username dialog. While an account has no username it is required: it cannot be closed
// until a name is saved.
import { cloud } from "../cloud/cloud-state.js";
import { saveUsername } from "../cloud/account.js";
import { byId, closeModal, nextFrame, openModal } from "./dom.js";
import { focusReturnTarget, hidePopovers, returnFocusOnClose } from "./popovers.js";

let required = false;

function setMessage(text, style = "") {
  const line = byId("usernameMessage");
  line.textContent = text;
  line.className = `form-message${style ? ` ${style}` : ""}`;
}

export function showUsernameDialog({ required: isRequired = false } = {}) {
  if (!cloud.user) return;
  const returnTo = focusReturnTarget();
  hidePopovers();
  required = Boolean(isRequired);
  byId("usernameInput").value = cloud.profile?.username || String(cloud.user.user_metadata?.username ?? "");
  setMessage("");
  byId("usernameDialogClose").hidden = required;
  byId("usernameCancelButton").hidden = required;
  if (!byId("usernameDialog").open) returnFocusOnClose(byId("usernameDialog"), returnTo);
  openModal(byId("usernameDialog"));
  nextFrame(() => byId("usernameInput").focus());
}

function closeIfAllowed() {
  if (required && !cloud.profile?.username) return;
  closeModal(byId("usernameDialog"));
}

async function onSubmit(event) {
  event.preventDefault();
  const button = byId("usernameSaveButton");
  button.disabled = true;
  setMessage("Saving username…");
  try {
    await saveUsername(byId("usernameInput").value);
    required = false;
    closeModal(byId("usernameDialog"));
  } catch (error) {
    setMessage(error?.message || "Tambry could not save that username.", "error");
  } finally {
    button.disabled = false;
  }
}

export function wireUsernameDialog() {
  byId("usernameForm").addEventListener("submit", onSubmit);
  byId("usernameDialogClose").addEventListener("click", closeIfAllowed);
  byId("usernameCancelButton").addEventListener("click", closeIfAllowed);
  byId("usernameDialog").addEventListener("cancel", (event) => {
    event.preventDefault();
    closeIfAllowed();
  });
}
