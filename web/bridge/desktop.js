// The desktop bridge, the page's last script. With the host's page interface present it
// publishes TambryDesktop over the host commands, marks the page "tambry-desktop", sends outside
// links and window.open to the default browser, turns two page events into notifications and
// adds the notification and update sections to the settings. In a browser it does nothing.
import {
  BUG_NOTIFICATIONS_KEY,
  CALENDAR_NOTIFICATIONS_KEY,
  DELIVERED_NOTIFICATIONS_KEY,
  NOTIFICATION_KINDS,
  deliveredText,
  notificationFor,
  progressMessage,
  readDelivered,
} from "./notifications.js";

const host = globalThis.TambryHost;

function isSafeWebUrl(value) {
  try {
    const url = new URL(String(value), location.href);
    return url.protocol === "http:" || url.protocol === "https:";
  } catch {
    return false;
  }
}

function makeDesktop() {
  const call = (name, args = {}) => host.invoke(name, args);
  return Object.freeze({
    isDesktop: true,
    async openExternal(address) {
      const url = new URL(String(address), location.href);
      if (url.protocol !== "http:" && url.protocol !== "https:") {
        throw new Error("Only HTTP and HTTPS links can open outside Tambry.");
      }
      return call("open_external", { url: url.href });
    },
    saveTextFile: (suggestedName, contents) => call("save_text_file", { suggestedName, contents }),
    pickJsonFile: () => call("pick_json_file"),
    notify: (title, body) => call("show_notification", { title, body }),
    version: () => call("desktop_version"),
    checkUpdate: () => call("check_desktop_update"),
    installUpdate: () => call("install_desktop_update"),
  });
}

function routeLinks(desktop) {
  window.open = (address) => {
    if (address !== undefined && address !== null && String(address) !== "") {
      desktop.openExternal(address).catch(() => {});
    }
    return null;
  };
  document.addEventListener(
    "click",
    (event) => {
      const link = event.target instanceof Element ? event.target.closest("a[href]") : null;
      if (!link || !isSafeWebUrl(link.href)) return;
      if (new URL(link.href, location.href).origin === location.origin) return;
      event.preventDefault();
      desktop.openExternal(link.href).catch(() => {});
    },
    true,
  );
}

function wireNotifications(desktop) {
  const delivered = readDelivered(localStorage.getItem(DELIVERED_NOTIFICATIONS_KEY));
  for (const [kind, rules] of Object.entries(NOTIFICATION_KINDS)) {
    document.addEventListener(kind, (event) => {
      if (localStorage.getItem(rules.settingKey) !== "true") return;
      const notification = notificationFor(kind, event.detail, delivered);
      if (!notification) return;
      desktop.notify(notification.title, notification.body).catch(() => {});
      for (const key of notification.fresh) delivered.add(key);
      try {
        localStorage.setItem(DELIVERED_NOTIFICATIONS_KEY, deliveredText(delivered));
      } catch {
        // a full store only means a notice may come again after a restart
      }
    });
  }
}

function element(tag, props = {}, children = []) {
  const node = Object.assign(document.createElement(tag), props);
  node.append(...children);
  return node;
}

const TOGGLES = [
  {
    id: "desktopBugNotificationsToggle",
    label: "New bug reports",
    text: "Notify when another device or Discord adds a report.",
    key: BUG_NOTIFICATIONS_KEY,
    confirm: ["Tambry notifications enabled", "New remote bug reports will appear here."],
  },
  {
    id: "desktopCalendarNotificationsToggle",
    label: "Calendar reminders",
    text: "Notify once for cards due today or tomorrow.",
    key: CALENDAR_NOTIFICATIONS_KEY,
    confirm: ["Tambry reminders enabled", "Cards due today or tomorrow will appear here once."],
  },
];

function notificationSection(desktop) {
  return element("div", { className: "settings-group desktop-settings", id: "desktopNotificationSettings" }, [
    element("h3", { textContent: "Windows notifications" }),
    ...TOGGLES.map((toggle) => {
      const input = element("input", { id: toggle.id, type: "checkbox" });
      input.setAttribute("role", "switch");
      input.checked = localStorage.getItem(toggle.key) === "true";
      input.addEventListener("change", () => {
        localStorage.setItem(toggle.key, input.checked ? "true" : "false");
        if (input.checked) desktop.notify(...toggle.confirm).catch(() => {});
      });
      const track = element("span", { className: "switch-track" });
      track.setAttribute("aria-hidden", "true");
      return element("label", { className: "switch" }, [
        input,
        track,
        element("span", { className: "switch-caption" }, [
          element("span", { textContent: toggle.label }),
          element("span", { className: "switch-detail", textContent: toggle.text }),
        ]),
      ]);
    }),
  ]);
}

function updateSection(desktop) {
  const label = element("span", { id: "desktopVersionLabel", textContent: "Checking version…" });
  const message = element("p", {
    id: "desktopUpdateMessage",
    className: "settings-caption",
    textContent: "Tambry checks for signed updates without installing them automatically.",
  });
  const button = element("button", {
    id: "desktopUpdateButton",
    className: "tool-button",
    type: "button",
    textContent: "Check for updates",
  });
  const section = element("details", { className: "settings-group desktop-update", id: "desktopUpdateSettings" }, [
    element("summary", {}, ["Desktop app", label]),
    message,
    button,
  ]);
  let pendingVersion = "";

  host.listen?.("tambry-update-progress", ({ payload }) => {
    message.textContent = progressMessage(payload);
  });

  function displayStatus(status, silent) {
    label.textContent = `Version ${status.currentVersion}`;
    if (status.available) section.dataset.state = "update-ready";
    else delete section.dataset.state;
    pendingVersion = status.available ? String(status.version) : "";
    button.textContent = status.available ? `Install Tambry ${status.version}` : "Check for updates";
    message.textContent = status.available
      ? `${status.notes || `Tambry ${status.version} is ready.`} Save any open edits before installing.`
      : "You have the latest desktop version.";
    if (status.available && silent) globalThis.toast?.(`Tambry ${status.version} is available`);
  }

  async function check(silent) {
    button.disabled = true;
    if (!silent) message.textContent = "Checking for a signed Tambry update…";
    try {
      displayStatus(await desktop.checkUpdate(), silent);
    } catch {
      if (!silent) message.textContent = "Tambry could not check for updates. Check your connection and try again.";
    }
    button.disabled = false;
  }

  button.addEventListener("click", async () => {
    if (!pendingVersion) {
      check(false);
      return;
    }
    button.disabled = true;
    button.textContent = "Downloading update…";
    message.textContent = "Tambry will close while Windows installs the update.";
    try {
      await desktop.installUpdate();
    } catch (error) {
      message.textContent = error?.message || "The update could not be installed. Try again shortly.";
      button.textContent = `Install Tambry ${pendingVersion}`;
      button.disabled = false;
    }
  });

  desktop.version().then(
    (version) => (label.textContent = `Version ${version}`),
    () => (label.textContent = "Version unavailable"),
  );
  setTimeout(() => check(true), 1800);
  return section;
}

// The settings popover has no account area in this build: the desktop sections go where the
// features' sections begin.
function addSettingsSections(desktop) {
  const anchor = document.getElementById("featureSettingsSections");
  if (!anchor || document.getElementById("desktopNotificationSettings")) return;
  anchor.before(notificationSection(desktop), updateSection(desktop));
}

if (host && typeof host.invoke === "function") {
  const desktop = makeDesktop();
  Object.defineProperty(globalThis, "TambryDesktop", { value: desktop, enumerable: true });
  document.documentElement.classList.add("tambry-desktop");
  routeLinks(desktop);
  wireNotifications(desktop);
  addSettingsSections(desktop);
}
