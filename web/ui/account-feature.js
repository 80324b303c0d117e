// The account in the page: the sync popover's entries, the settings account section, and the
// interface the cloud layer reports to. Registered only when the profile names a cloud
// project; a local-only edition shows no sign-in controls at all.
import { setCloudPresenter } from "../cloud/cloud-presenter.js";
import { cloud } from "../cloud/cloud-state.js";
import { signOut } from "../cloud/account.js";
import { saveCloudStateNow } from "../cloud/sync.js";
import { session } from "../model/state.js";
import { NOTICE, onNotice } from "../storage/notices.js";
import { closeAuthDialog, showAuthDialog, wireAuthDialog } from "./auth-dialog.js";
import { openBackupHistory, wireBackupHistory } from "./backup-history-dialog.js";
import { byId, element } from "./dom.js";
import { toast } from "./messages.js";
import { hidePopovers } from "./popovers.js";
import { render } from "./render.js";
import { closeSyncConflictDialog, openSyncConflictDialog, wireSyncConflictDialog } from "./sync-conflict-dialog.js";
import { showUsernameDialog, wireUsernameDialog } from "./username-dialog.js";

let lastAccount = { signedIn: false, hasClient: false, email: "Not signed in", username: "Choose a username" };

function button(id, label, run, className = "tool-button") {
  return element("button", { className, text: label, attrs: { id, type: "button" }, on: { click: run } });
}

function openSignIn() {
  hidePopovers();
  showAuthDialog();
}

async function saveNow() {
  hidePopovers();
  if (await saveCloudStateNow()) toast("Saved to cloud");
}

function popoverEntries(account) {
  if (!account.signedIn)
    return account.hasClient ? [button("accountSignInButton", "Sign in", openSignIn, "button primary")] : [];
  return [
    button("syncNowButton", "Save to cloud now", saveNow, "button primary"),
    button("signOutButton", "Sign out", signOut, "button"),
  ];
}

function renderAccountSection(container) {
  const account = lastAccount;
  const rows = [
    element("h3", { text: "Account" }),
    element("p", { className: "settings-caption", attrs: { id: "settingsAccountEmail" }, text: account.email }),
  ];
  if (account.signedIn) {
    rows.push(
      element("div", { className: "settings-profile", attrs: { id: "settingsProfile" } }, [
        element("span", { attrs: { id: "settingsUsername" }, text: account.username }),
        button("changeUsernameButton", "Change username", () => showUsernameDialog({ required: false })),
      ]),
      element("div", { className: "settings-buttons" }, [
        button("backupHistoryButton", "Backup history", openBackupHistory),
        button("settingsSignOutButton", "Sign out", signOut, "tool-button"),
      ]),
    );
  } else if (account.hasClient) {
    rows.push(
      element("div", { className: "settings-buttons" }, [button("settingsSignInButton", "Sign in", openSignIn)]),
    );
  }
  container.replaceChildren(...rows);
}

function redrawAccount(account) {
  lastAccount = account;
  byId("accountEmail").textContent = account.email;
  byId("accountActions").replaceChildren(...popoverEntries(account));
  const section = document.querySelector('#featureSettingsSections [data-section="account"]');
  if (section) renderAccountSection(section);
}

export const accountFeature = {
  id: "account",
  settingsSections: [{ id: "account", render: renderAccountSection }],
};

export function wireAccount() {
  setCloudPresenter({
    render,
    toast: (message, options = {}) => toast(message, { error: Boolean(options.error) }),
    hidePopovers,
    showAuthDialog,
    closeAuthDialog,
    showUsernameDialog,
    openSyncConflictDialog,
    closeSyncConflictDialog,
    currentView: () => session.activeView,
  });
  onNotice(NOTICE.accountChanged, (account) => {
    if (account.configured) redrawAccount({ ...account, hasClient: Boolean(cloud.client) });
  });
  wireAuthDialog();
  wireUsernameDialog();
  wireSyncConflictDialog();
  wireBackupHistory();
}
