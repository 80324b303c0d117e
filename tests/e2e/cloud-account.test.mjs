// The account against the test's own stand-in: the local-only edition, the sign-in prompt and
// its 180-day dismissal, e-mail confirmation, the required username (including two accounts
// racing for one name) and signing out with the boards kept.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { clearSiteData, createBoardThroughDialog, openApp, waitForToast } from "./support/actions.mjs";
import { launchApp } from "./support/browser.mjs";
import { openCloudApp, signInThroughDialog, syncText, waitForSyncText } from "./support/cloud-page.mjs";
import { startCloudStack } from "./support/cloud-stack.mjs";
import { injectStorageFaults, storedDiagnostics } from "./support/storage.mjs";

const PROMPT_KEY = "progress-board-auth-prompt-after";
const DAYS_180 = 15552000000;
let cloud;
let app;

before(async () => {
  cloud = startCloudStack("account");
  app = await launchApp({ settings: cloud.settings });
  await injectStorageFaults(app.page);
});

after(async () => {
  await app?.close();
  cloud?.stop();
});

test("the local edition is local only: Local, no start-up error, no sign-in controls", async () => {
  const local = await launchApp();
  try {
    await openApp(local);
    await local.page.waitForTimeout(600);
    assert.equal(await local.page.textContent("#syncStatusText"), "Local");
    const events = await storedDiagnostics(local.page);
    assert.deepEqual(
      events.filter((event) => event.kind === "error").map((event) => event.message),
      [],
    );
    assert.equal(await local.page.locator("#authDialog[open]").count(), 0);
    await local.page.click("#syncStatusButton");
    assert.equal(await local.page.locator("#accountSignInButton").count(), 0);
    await local.page.keyboard.press("Escape");
    await local.page.click("#settingsButton");
    assert.equal(await local.page.locator("#settingsSignInButton").count(), 0);
  } finally {
    await local.close();
  }
});

test("the prompt opens after the session check; dismissing it keeps it away for 180 days, Sign in still opens it", async () => {
  const page = app.page;
  await clearSiteData(app);
  await openCloudApp(app);
  await page.waitForSelector("#authDialog[open]", { timeout: 5000 });
  assert.equal(await syncText(page), "Sign in");
  assert.equal(await page.evaluate(() => document.activeElement.id), "authEmailInput");
  const before = Date.now();
  await page.click("#continueLocalButton");
  const after = Date.now();
  const stored = Number(await page.evaluate((key) => localStorage.getItem(key), PROMPT_KEY));
  assert.ok(stored >= before + DAYS_180 && stored <= after + DAYS_180);
  // The dialog's close event, and the browser moving the focus off the hidden button, come in
  // tasks after the click.
  await page.waitForFunction(() => !document.querySelector("#authDialog[open]"));
  await page.waitForFunction(() => (document.activeElement?.id || "") === "", null, { timeout: 5000 });

  await openCloudApp(app);
  await page.waitForTimeout(800);
  assert.equal(await page.locator("#authDialog[open]").count(), 0, "snoozed across a restart");
  await page.click("#syncStatusButton");
  await page.click("#accountSignInButton");
  assert.equal(await page.locator("#authDialog[open]").count(), 1);
  await page.keyboard.press("Escape");
  assert.equal(await page.locator("#authDialog[open]").count(), 0);
  assert.equal(await page.evaluate(() => document.activeElement.id), "syncStatusButton");
});

test("creating an account that needs confirmation keeps the dialog open with the confirmation message", async () => {
  const page = app.page;
  await openCloudApp(app);
  await page.route("**/auth/v1/signup*", (route) =>
    route.fulfill({
      status: 200,
      contentType: "application/json",
      headers: { "X-Supabase-Api-Version": "2024-01-01", "Access-Control-Expose-Headers": "X-Supabase-Api-Version" },
      body: JSON.stringify({
        id: "00000000-0000-4000-8000-000000000001",
        aud: "authenticated",
        role: "authenticated",
        email: "confirm@example.test",
        email_confirmed_at: null,
        user_metadata: { username: "confirm_me" },
        app_metadata: { provider: "email" },
        created_at: new Date().toISOString(),
        updated_at: new Date().toISOString(),
      }),
    }),
  );
  await page.click("#syncStatusButton");
  await page.click("#accountSignInButton");
  await page.click("#createAccountButton");
  assert.equal(await page.textContent("#authDialogTitle"), "Create your account");
  await page.fill("#authEmailInput", "confirm@example.test");
  await page.fill("#authUsernameInput", "confirm_me");
  await page.fill("#authPasswordInput", "long enough pass");
  await page.fill("#authConfirmInput", "long enough pass");
  await page.click("#signInButton");
  await page.waitForFunction(
    () =>
      document.getElementById("authMessage").textContent ===
      "Check your email and confirm the account, then return here and sign in.",
  );
  assert.equal(await page.locator("#authDialog[open]").count(), 1);
  assert.equal(await syncText(page), "Sign in");
  await page.unroute("**/auth/v1/signup*");
  await page.click("#authDialogClose");
});

test("a new account's username comes quietly from sign-up; signing out keeps the boards", async () => {
  const page = app.page;
  await clearSiteData(app);
  await openCloudApp(app);
  await page.click("#continueLocalButton");
  await createBoardThroughDialog(page, "My board");
  await page.click("#syncStatusButton");
  await page.click("#accountSignInButton");
  await page.click("#createAccountButton");
  const email = `new-${Date.now()}@example.test`;
  const username = `quiet_${Date.now() % 1000000}`;
  await page.fill("#authEmailInput", email);
  await page.fill("#authUsernameInput", username);
  await page.fill("#authPasswordInput", "long enough pass");
  await page.fill("#authConfirmInput", "long enough pass");
  await page.click("#signInButton");
  await waitForSyncText(page, "Synced");
  await page.waitForTimeout(600);
  assert.equal(await page.locator("#usernameDialog[open]").count(), 0);
  await page.click("#settingsButton");
  assert.equal(await page.textContent("#settingsUsername"), username);
  assert.equal(await page.textContent("#settingsAccountEmail"), email);
  await page.click("#settingsSignOutButton");
  await waitForToast(page, "Signed out. Local saving is still active.");
  assert.equal(await syncText(page), "Sign in");
  assert.equal(await page.textContent("#activeBoardName"), "My board");
});

test("an account without a username must choose one; a taken name is refused, also when two race for it", async () => {
  const page = app.page;
  const racer = await cloud.newAccount("racer");
  const account = await cloud.newAccount("chooser");
  const wanted = `Race_${Date.now() % 1000000}`;
  await clearSiteData(app);
  await openCloudApp(app);
  await signInThroughDialog(page, account);
  await page.waitForSelector("#usernameDialog[open]");
  assert.equal(await page.locator("#usernameCancelButton").isVisible(), false);
  await page.keyboard.press("Escape");
  assert.equal(await page.locator("#usernameDialog[open]").count(), 1, "Escape does not close it while required");

  // Both accounts ask for the name at the same moment; exactly one gets it.
  await page.fill("#usernameInput", wanted);
  const [fromRacer] = await Promise.all([
    racer.client
      .from("user_profiles")
      .upsert({ user_id: racer.userId, username: wanted.toLowerCase() }, { onConflict: "user_id" })
      .select("username"),
    page.click("#usernameSaveButton"),
  ]);
  await page.waitForFunction(() => document.getElementById("usernameMessage").textContent !== "Saving username…");
  const pageWon = (await page.locator("#usernameDialog[open]").count()) === 0;
  assert.equal(pageWon, Boolean(fromRacer.error), "exactly one of the two accounts has the name");
  if (!pageWon) {
    assert.equal(await page.textContent("#usernameMessage"), "That username is already taken.");
    for (const [name, message] of [
      ["ab", "Use 3–24 letters, numbers, underscores or hyphens."],
      ["zero\u200bwidth", "Use 3–24 letters, numbers, underscores or hyphens."],
    ]) {
      await page.evaluate(() => (document.getElementById("usernameForm").noValidate = true));
      await page.fill("#usernameInput", name);
      await page.click("#usernameSaveButton");
      await page.waitForFunction((text) => document.getElementById("usernameMessage").textContent === text, message);
    }
    await page.fill("#usernameInput", `ab_${Date.now() % 100000}`);
    await page.click("#usernameSaveButton");
    await page.waitForFunction(() => !document.getElementById("usernameDialog").open);
  }
  await page.waitForFunction(() => document.getElementById("toastMessage").textContent.startsWith("Welcome, "));
});
