// Page actions of the cloud browser tests: signing in through the dialog, editing through the
// page's own save, and reading what the indicator and the cloud row say.
import { clearSiteData, openApp } from "./actions.mjs";
import { launchApp } from "./browser.mjs";
import { injectStorageFaults } from "./storage.mjs";

// A browser on the test's stand-in, with the automatic sign-in prompt snoozed so that a test
// opens the dialog itself.
export async function launchCloudDevice(settings) {
  const app = await launchApp({ settings });
  await injectStorageFaults(app.page);
  await app.page.addInitScript(() => {
    if (!localStorage.getItem("progress-board-auth-prompt-after"))
      localStorage.setItem("progress-board-auth-prompt-after", String(Date.now() + 3600000));
  });
  return app;
}

// Every toast since the page loaded, in order: toasts follow each other quickly at sign-in, so
// a test cannot rely on the one showing now.
export async function openCloudApp(app) {
  await openApp(app);
  await app.page.waitForFunction(() => globalThis.__tambryStorageFaults?.api);
  await app.page.evaluate(() => {
    globalThis.__toastsSeen = [document.getElementById("toastMessage").textContent];
    new MutationObserver(() =>
      globalThis.__toastsSeen.push(document.getElementById("toastMessage").textContent),
    ).observe(document.getElementById("toastMessage"), { childList: true, characterData: true, subtree: true });
  });
}

// The device as on a first start: no boards, no session.
export async function freshDevice(app) {
  await clearSiteData(app);
  await openCloudApp(app);
}

export function waitForToastSeen(page, text, timeout = 15000) {
  return page.waitForFunction((expected) => globalThis.__toastsSeen.includes(expected), text, { timeout });
}

export function toastsSeen(page) {
  return page.evaluate(() => globalThis.__toastsSeen);
}

export function syncText(page) {
  return page.textContent("#syncStatusText");
}

export function waitForSyncText(page, text, timeout = 10000) {
  return page.waitForFunction((expected) => document.getElementById("syncStatusText").textContent === expected, text, {
    timeout,
  });
}

export async function signInThroughDialog(page, { email, password }) {
  const dialog = page.locator("#authDialog");
  if (!(await dialog.isVisible())) {
    await page.click("#syncStatusButton");
    await page.click("#accountSignInButton");
    // The dialog moves the focus to its first field a frame after it opens; a field typed into
    // before that would lose its text to the email field.
    await page.waitForFunction(() => document.activeElement?.id === "authEmailInput");
  }
  // The dialog moves the focus to the e-mail field a frame after it opens; typing before that
  // would put the password into the e-mail field.
  await page.waitForFunction(() => document.activeElement?.id === "authEmailInput");
  await page.fill("#authEmailInput", email);
  await page.fill("#authPasswordInput", password);
  await page.click("#signInButton");
  await page
    .waitForFunction(() => !document.getElementById("authDialog").open, null, { timeout: 15000 })
    .catch(async (error) => {
      // Say what the dialog said: a refusal reads very differently from a slow answer.
      const said = await page.textContent("#authMessage").catch(() => "");
      throw new Error(`The sign-in dialog stayed open, saying "${said}"`, { cause: error });
    });
}

// An edit through the page's one save path: renames the active board.
export function renameActiveBoard(page, name) {
  return page.evaluate((next) => {
    const { api } = globalThis.__tambryStorageFaults;
    const board = api.state.boards.find((entry) => entry.id === api.state.activeBoardId);
    board.name = next;
    api.saveState({ revisionChanges: [`Renamed to ${next}`] });
    api.render();
  }, name);
}

// Adds a card with the given title to the active board's first list.
export function addCard(page, title) {
  return page.evaluate((text) => {
    const { api } = globalThis.__tambryStorageFaults;
    const board = api.state.boards.find((entry) => entry.id === api.state.activeBoardId);
    if (!board.lists.length) board.lists.push({ id: "list_todo", name: "Todo", cards: [] });
    board.lists[0].cards.push({ id: `card_${crypto.randomUUID()}`, title: text });
    api.saveState();
    api.render();
  }, title);
}

export function cardTitles(page) {
  return page.evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    return api.state.boards.flatMap((board) => board.lists.flatMap((list) => list.cards.map((card) => card.title)));
  });
}

export function cloudRecord(page) {
  return page.evaluate(() => {
    const { cloud } = globalThis.__tambryStorageFaults.api;
    return {
      ready: cloud.ready,
      pendingEdits: cloud.pendingEdits,
      lastCloudUpdatedAt: cloud.lastCloudUpdatedAt,
      saveTimer: Boolean(cloud.saveTimer),
      conflict: Boolean(cloud.conflictSnapshot),
    };
  });
}

// Waits until nothing is waiting: no debounced save, no edit unsent, the indicator at Synced.
export async function waitForSynced(page, timeout = 15000) {
  await page.waitForFunction(
    () => {
      const { cloud } = globalThis.__tambryStorageFaults.api;
      return !cloud.saveTimer && cloud.pendingEdits === 0 && cloud.syncStatus.text === "Synced";
    },
    null,
    { timeout },
  );
}

export async function cloudRow(client) {
  const { data: session } = await client.auth.getSession();
  const { data, error } = await client
    .from("board_states")
    .select("data,updated_at")
    .eq("user_id", session.session.user.id)
    .maybeSingle();
  if (error) throw error;
  return data;
}

// Renames the card titled `title` through the page's one save path.
export function renameCard(page, title, next) {
  return page.evaluate(
    ([from, to]) => {
      const { api } = globalThis.__tambryStorageFaults;
      for (const board of api.state.boards)
        for (const list of board.lists) for (const card of list.cards) if (card.title === from) card.title = to;
      api.saveState();
      api.render();
    },
    [title, next],
  );
}
