// The message primitives in Chromium: the toast with its error wording, Undo button and
// timings, the confirmation dialog in both styles, and the one-line text dialog.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { injectStorageFaults, openPage, storedDiagnostics } from "./support/storage.mjs";

let app;
let page;

before(async () => {
  app = await launchApp();
  page = app.page;
  await injectStorageFaults(page);
  await page.clock.install();
  await openPage(app);
});

after(() => app.close());

function call(name, ...args) {
  return page.evaluate(({ name, args }) => globalThis.__tambryStorageFaults.api[name](...args), { name, args });
}

test("toasts are errors by their wording, and error toasts are logged", async () => {
  const cases = [
    ["Card moved locally; sign in to update Discord", true],
    ["Cloud save FAILED", true],
    ["Could not preserve that card", true],
    ["Network error", true],
    ["Offline · 3 waiting", true],
    ["Invalid version number", true],
    ["Title missing", true],
    ["Release not found", true],
    ["Board duplicated", false],
    ["Saved to cloud", false],
  ];
  for (const [message, error] of cases) {
    await call("toast", message);
    assert.equal(await page.textContent("#toastMessage"), message);
    assert.equal(await page.locator("#toast.error").count(), error ? 1 : 0, message);
  }
  const logged = (await storedDiagnostics(page)).filter((event) => event.area === "App" && event.kind === "error");
  assert.deepEqual(
    logged.map((event) => event.message).reverse(),
    cases.filter(([, error]) => error).map(([message]) => message),
  );
});

test("a caller that says what kind its toast is overrides the wording", async () => {
  const cases = [
    ["Opened Missing docs", { error: false }, false],
    ["Board could not be saved", { error: false }, false],
    ["Saved view deleted", { error: true }, true],
  ];
  for (const [message, options, error] of cases) {
    await call("toast", message, options);
    assert.equal(await page.locator("#toast.error").count(), error ? 1 : 0, message);
  }
  const logged = (await storedDiagnostics(page)).map((event) => event.message);
  assert.ok(!logged.includes("Opened Missing docs") && !logged.includes("Board could not be saved"));
  assert.ok(logged.includes("Saved view deleted"));
});

test("the Undo button shows only when asked for and an undo point exists", async () => {
  await call("toast", "Card moved", { undo: true });
  assert.equal(await page.isHidden("#toastActionButton"), true, "no undo point yet");
  await page.evaluate(() => {
    const { api } = globalThis.__tambryStorageFaults;
    api.captureUndo({ id: "board_x", name: "X" }, "Move X");
    // An undo point is kept once its action has changed and saved the workspace.
    api.saveState();
  });
  await call("toast", "Card moved", { undo: true });
  assert.equal(await page.isVisible("#toastActionButton"), true);
  await call("toast", "Board duplicated");
  assert.equal(await page.isHidden("#toastActionButton"), true, "a later toast without undo hides it");
});

test("toasts hide after 2.4 s, 5.2 s as errors, 10 s with Undo, and replace each other", async () => {
  const cases = [
    ["Saved", {}, 2400],
    ["Save failed", {}, 5200],
    ["Card moved", { undo: true }, 10000],
  ];
  for (const [message, options, shownFor] of cases) {
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    await call("toast", "An earlier toast failed");
    await page.clock.fastForward(2000);
    await call("toast", message, options);
    await page.clock.fastForward(shownFor - 100);
    assert.equal(await page.isVisible("#toast"), true, `${message} still shown`);
    await page.clock.fastForward(200);
    assert.equal(await page.isHidden("#toast"), true, `${message} hidden`);
    assert.equal(await page.isHidden("#toastActionButton"), true);
    await page.clock.resume();
  }
});

test("a toast shows above an open modal dialog", async () => {
  await page.evaluate(() => document.getElementById("textDialog").showModal());
  await call("toast", "Saved");
  assert.equal(await page.evaluate(() => document.getElementById("toast").matches(":popover-open")), true);
  await page.evaluate(() => document.getElementById("textDialog").close());
});

function startConfirmation(question) {
  return page.evaluate((asked) => {
    const answers = (globalThis.confirmationAnswers ||= []);
    globalThis.__tambryStorageFaults.api.requestConfirmation(asked).then((answer) => answers.push(answer));
  }, question);
}

const answers = () => page.evaluate(() => globalThis.confirmationAnswers.splice(0));

test("the confirmation answers true only through its confirm button", async () => {
  const closers = [
    ["#actionConfirmCancel", false],
    ["#actionConfirmClose", false],
    ["Escape", false],
    ["#actionConfirmSubmit", true],
  ];
  for (const [closer, expected] of closers) {
    await startConfirmation({
      title: "Delete this list?",
      warning: "All cards go.",
      summary: "3 cards",
      confirmLabel: "Delete list",
    });
    await page.waitForFunction(() => document.activeElement?.id === "actionConfirmCancel");
    if (closer === "Escape") await page.keyboard.press("Escape");
    else await page.click(closer);
    await page.waitForFunction(() => !document.getElementById("actionConfirmDialog").open);
    assert.deepEqual(await answers(), [expected], closer);
  }
});

test("a second confirmation answers the first with false; both styles and defaults", async () => {
  await startConfirmation({ title: "First?", warning: "Danger", confirmLabel: "Go" });
  await startConfirmation({ intro: "An intro", summary: "Just a notice", note: "A note", danger: false });
  assert.deepEqual(await answers(), [false]);
  const shown = await page.evaluate(() => {
    const text = (id) => document.getElementById(id);
    return {
      title: text("actionConfirmTitle").textContent,
      intro: text("actionConfirmIntro").hidden ? null : text("actionConfirmIntro").textContent,
      notice: text("actionConfirmWarningBox").classList.contains("notice"),
      summary: text("actionConfirmSummary").textContent,
      note: text("actionConfirmNote").textContent,
      button: text("actionConfirmSubmit").textContent,
      buttonClass: text("actionConfirmSubmit").className,
    };
  });
  assert.deepEqual(shown, {
    title: "Are you sure?",
    intro: "An intro",
    notice: true,
    summary: "Just a notice",
    note: "A note",
    button: "Confirm",
    buttonClass: "button primary",
  });
  await page.click("#actionConfirmSubmit");
  await page.waitForFunction(() => globalThis.confirmationAnswers.length === 1);
  assert.deepEqual(await answers(), [true]);
  await startConfirmation({ title: "Delete?", warning: "Gone", confirmLabel: "Delete" });
  assert.equal(await page.getAttribute("#actionConfirmSubmit", "class"), "button danger");
  assert.equal(await page.isHidden("#actionConfirmIntro"), true);
  await page.click("#actionConfirmCancel");
});

function startPrompt(args) {
  return page.evaluate((values) => {
    const entered = (globalThis.enteredTexts ||= []);
    globalThis.__tambryStorageFaults.api.promptText(...values, (text) => entered.push(text));
  }, args);
}

test("the text dialog trims, refuses blank text, caps at 100 characters and forgets on cancel", async () => {
  await startPrompt(["Rename list", "List name", "Backlog", "Rename"]);
  await page.waitForFunction(() => document.activeElement?.id === "textDialogInput");
  const selection = await page.evaluate(() => [
    document.activeElement.selectionStart,
    document.activeElement.selectionEnd,
  ]);
  assert.deepEqual(selection, [0, 7], "the value is selected");
  assert.equal(await page.textContent("#textDialogTitle"), "Rename list");
  assert.equal(await page.textContent("#textDialogLabel"), "List name");
  assert.equal(await page.textContent("#textDialogSubmit"), "Rename");
  await page.fill("#textDialogInput", "   ");
  await page.click("#textDialogSubmit");
  assert.equal(await page.evaluate(() => document.getElementById("textDialog").open), true, "blank text keeps it open");
  assert.equal(await page.evaluate(() => document.activeElement?.id), "textDialogInput");
  await page.fill("#textDialogInput", "");
  await page.keyboard.type("x".repeat(120));
  assert.equal((await page.inputValue("#textDialogInput")).length, 100);
  await page.fill("#textDialogInput", "  Next sprint  ");
  await page.keyboard.press("Enter");
  assert.equal(await page.evaluate(() => document.getElementById("textDialog").open), false);
  assert.deepEqual(await page.evaluate(() => globalThis.enteredTexts.splice(0)), ["Next sprint"]);

  for (const closer of ["#textDialogCancel", "#textDialogClose"]) {
    await startPrompt(["Version", "Version", "", "Save"]);
    await page.click(closer);
    assert.equal(await page.evaluate(() => document.getElementById("textDialog").open), false);
  }
  await page.evaluate(() => document.getElementById("textDialog").showModal());
  await page.fill("#textDialogInput", "After cancel");
  await page.click("#textDialogSubmit");
  assert.deepEqual(await page.evaluate(() => globalThis.enteredTexts), [], "a cancelled action is never called");
  assert.deepEqual(app.pageErrors, []);
});
