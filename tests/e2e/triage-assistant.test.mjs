// The Triage Assistant in the page: paging and edits kept across pages, the confidence badges,
// applying (skipping a report deleted meanwhile, one revision, the activities), the refusals,
// cancelling a long run (a late answer of it changes nothing), a 10,000-report run that leaves
// the page usable, and 1,000 findings applied at once.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { launchApp } from "./support/browser.mjs";
import { injectStorageFaults, revisionTexts } from "./support/storage.mjs";
import { seedWorkspace, toastText, waitForStored, workspaceOf } from "./board-fixtures.mjs";
import { waitForToast } from "./support/actions.mjs";

const SYLLABLES = ["ba", "ke", "mi", "no", "pu", "ra", "se", "ti", "vo", "zu"];
// A made-up word no other report uses: the digits of a number spelt as syllables.
const word = (number) => `x${[...String(number)].map((digit) => SYLLABLES[digit]).join("")}`;

// Raw reports that share no words, so none duplicates another: the rules send each to "info"
// (a useful description and nothing else).
function rawReport(at, extra = {}) {
  const words = (offset) => word(at * 8 + offset);
  return {
    id: `raw_${at}`,
    title: `${words(0)} ${words(1)}`,
    description: `The ${words(2)} ${words(3)} ${words(4)} ${words(5)}`,
    createdAt: "2026-08-01T10:00:00.000Z",
    ...extra,
  };
}

function triageBoard(raw, known = [], boardId = "board_triage") {
  return workspaceOf([
    {
      id: boardId,
      name: "Triage",
      lists: [],
      triage: [
        { id: "raw", name: "Raw Intake", accent: "blue", cards: raw },
        { id: "review", name: "Needs Review", accent: "yellow", cards: known },
        { id: "info", name: "Requires More Information", accent: "yellow", cards: [] },
        { id: "clean", name: "Clean Bugs", accent: "green", cards: [] },
        { id: "noise", name: "Duplicate / Noise", accent: "red", cards: [] },
        { id: "resolved", name: "Resolved", accent: "green", cards: [] },
      ],
      suggestions: [],
    },
  ]);
}

let app;
before(async () => {
  app = await launchApp();
  await injectStorageFaults(app.page);
  // Every worker the page starts, and the requests posted to it, for the late-answer test.
  await app.page.addInitScript(() => {
    const PageWorker = globalThis.Worker;
    globalThis.__workers = [];
    globalThis.Worker = class extends PageWorker {
      constructor(...args) {
        super(...args);
        this.requests = [];
        globalThis.__workers.push(this);
      }
      // While a test holds results, a run's "result" waits here, so the run is still going
      // when the test looks.
      addEventListener(type, listener, ...rest) {
        const held = (event) => {
          if (globalThis.__holdResults && event.data?.type === "result") return;
          listener(event);
        };
        return super.addEventListener(type, type === "message" ? held : listener, ...rest);
      }
      postMessage(message, ...rest) {
        this.requests.push(message);
        return super.postMessage(message, ...rest);
      }
    };
  });
});
after(async () => {
  await app.close();
});

async function openAssistant(page) {
  await page.keyboard.press("Control+k");
  await page.waitForSelector("#commandPaletteDialog[open]");
  await page.locator(".palette-option", { hasText: "Triage Assistant" }).click();
  await page.waitForSelector("#triageAssistantDialog[open]");
}

const resultsShown = (page) =>
  page.waitForFunction(
    () => document.getElementById("triageAssistantMessage").textContent.startsWith("Rule-based pass complete"),
    null,
    { timeout: 60_000 },
  );

const tiles = (page) =>
  page.$$eval("#triageAssistantSummary .triage-summary-tile", (nodes) =>
    nodes.map((node) => `${node.querySelector("strong").textContent} ${node.querySelector("span").textContent}`),
  );

const rowTicks = (page) =>
  page.$$eval("#triageAssistantList .triage-row", (rows) =>
    rows.map((row) => [row.dataset.cardId, row.querySelector(".triage-row-tick").checked]),
  );

const row = (page, cardId) => page.locator(`#triageAssistantList .triage-row[data-card-id="${cardId}"]`);

// The assistant's revision texts in the order they were recorded, after the first `from` of
// them (the seeding's own changes are recorded beside them; each apply is an entry of its own).
const triagedTexts = async (page, from = 0) =>
  (
    await page.evaluate(async () => {
      const { api } = globalThis.__tambryStorageFaults;
      await api.revisionRecordingSettled();
      const board = api.state.boards.find((candidate) => candidate.id === api.state.activeBoardId);
      return [...(board?.revisions ?? [])].reverse().flatMap((entry) => entry.changes ?? []);
    })
  )
    .filter((text) => text.startsWith("Triaged "))
    .slice(from);

const stageIds = (workspace, stageId) =>
  workspace.boards[0].triage.find((stage) => stage.id === stageId).cards.map((card) => card.id);

describe("the Triage Assistant", () => {
  test("pages of 75, ticks kept across pages, confidence badges, focus in and back out", async () => {
    const { page } = app;
    const raw = Array.from({ length: 76 }, (_, at) => rawReport(at));
    raw[1] = { id: "raw_1", title: "Bare title only" };
    raw[2] = { ...rawReport(2), environment: "Linux", reproductionSteps: "Walk to the mill at dusk" };
    await seedWorkspace(app, triageBoard(raw));
    await page.focus("#searchInput");
    await openAssistant(page);
    await page.waitForFunction(() => document.activeElement?.id === "triageAssistantClose");
    await resultsShown(page);

    assert.equal(await page.textContent("#triageAssistantPageLabel"), "1–75 of 76");
    assert.equal(await page.isDisabled("#triageAssistantPreviousPage"), true);
    assert.equal(await page.locator("#triageAssistantList .triage-row").count(), 75);
    assert.deepEqual(await tiles(page), [
      "76 Raw reports",
      "0 Clean",
      "75 Need info",
      "0 Duplicates",
      "0 Critical",
      "76 Ticked",
      "0 Only shown",
    ]);
    const badge = (cardId) => row(page, cardId).locator(".confidence-badge");
    assert.deepEqual(
      [await badge("raw_1").textContent(), await badge("raw_1").getAttribute("class")],
      ["88% confidence", "confidence-badge high"],
    );
    assert.equal(await badge("raw_0").getAttribute("class"), "confidence-badge medium");
    assert.deepEqual(
      [await badge("raw_2").textContent(), await badge("raw_2").getAttribute("class")],
      ["64% confidence", "confidence-badge low"],
    );

    // Keyboard: untick a row and change another's stage, then page on and back.
    await row(page, "raw_3").locator(".triage-row-tick").focus();
    await page.keyboard.press("Space");
    await row(page, "raw_4").locator(".triage-row-target").selectOption("clean");
    await page.click("#triageAssistantNextPage");
    assert.equal(await page.textContent("#triageAssistantPageLabel"), "76–76 of 76");
    assert.equal(await page.isDisabled("#triageAssistantNextPage"), true);
    assert.deepEqual(await rowTicks(page), [["raw_75", true]]);
    await page.click("#triageAssistantPreviousPage");
    const ticks = Object.fromEntries(await rowTicks(page));
    assert.equal(ticks.raw_3, false);
    assert.equal(ticks.raw_0, true);
    assert.equal(await row(page, "raw_4").locator(".triage-row-target").inputValue(), "clean");
    // Unticked rows still count; the tiles follow the edits at the next drawing.
    assert.deepEqual(await tiles(page), [
      "76 Raw reports",
      "1 Clean",
      "74 Need info",
      "0 Duplicates",
      "0 Critical",
      "75 Ticked",
      "1 Only shown",
    ]);

    // "Rule-based" shows the cache with the edits, not a new pass.
    await page.click("#runRuleTriageButton");
    assert.equal(
      await page.textContent("#triageAssistantMessage"),
      "Cached rule-based recommendations. Review or adjust them before applying.",
    );
    assert.equal(Object.fromEntries(await rowTicks(page)).raw_3, false);

    await page.keyboard.press("Escape");
    assert.equal(await page.locator("#triageAssistantDialog[open]").count(), 0);
    await page.waitForFunction(() => document.activeElement?.id === "searchInput");
    // Closing forgot the edits: the next opening starts afresh.
    await openAssistant(page);
    await resultsShown(page);
    assert.equal(Object.fromEntries(await rowTicks(page)).raw_3, true);
    await page.click("#triageAssistantCancel");
    assert.deepEqual(app.pageErrors, []);
  });

  test("applying moves the chosen reports in one revision and skips a report deleted meanwhile", async () => {
    const { page } = app;
    const known = [{ id: "known_1", title: "Inventory crashes on open", createdAt: "2026-08-01T10:00:00.000Z" }];
    const raw = [
      { id: "raw_dup", title: "Inventory crash on open", createdAt: "2026-08-01T10:00:00.000Z" },
      { ...rawReport(1), priority: "p2" },
      rawReport(2),
      rawReport(3),
      rawReport(4),
    ];
    await seedWorkspace(app, triageBoard(raw, known));
    await openAssistant(page);
    await resultsShown(page);
    assert.match(await row(page, "raw_dup").locator(".triage-row-reasons").textContent(), /^Likely duplicate of/);
    await row(page, "raw_2").locator(".triage-row-tick").uncheck();
    await row(page, "raw_3").locator(".triage-row-priority").selectOption("");
    await row(page, "raw_4").locator(".triage-row-target").selectOption("clean");
    await row(page, "raw_4").locator(".triage-row-priority").selectOption("p0");
    await page.evaluate(() => {
      const { api } = globalThis.__tambryStorageFaults;
      const rawStage = api.state.boards[0].triage.find((stage) => stage.id === "raw");
      rawStage.cards = rawStage.cards.filter((card) => card.id !== "raw_1");
    });
    const before = (await triagedTexts(page)).length;
    await page.click("#applyTriageAssistantButton");
    assert.equal(await toastText(page), "3 reports triaged");
    assert.equal(await page.locator("#triageAssistantDialog[open]").count(), 0);

    const stored = await waitForStored(page, (workspace) => stageIds(workspace, "clean").includes("raw_4"));
    assert.deepEqual(stageIds(stored, "raw"), ["raw_2"]);
    assert.deepEqual(stageIds(stored, "noise"), ["raw_dup"]);
    assert.deepEqual(stageIds(stored, "info"), ["raw_3"]);
    const activity = (id) =>
      stored.boards[0].triage
        .flatMap((stage) => stage.cards)
        .find((card) => card.id === id)
        .activity.map((entry) => entry.text);
    // A duplicate is proposed no priority, whatever its wording ("crash" would be P1).
    assert.deepEqual(activity("raw_dup"), ["Triage Assistant moved report from Raw Intake to Duplicate / Noise"]);
    assert.deepEqual(activity("raw_3"), ["Triage Assistant moved report from Raw Intake to Requires More Information"]);
    assert.deepEqual(activity("raw_4"), [
      "Triage Assistant set priority to P0",
      "Triage Assistant moved report from Raw Intake to Clean Bugs",
    ]);
    assert.deepEqual(await triagedTexts(page, before), ["Triaged 3 Raw Intake reports"]);
  });

  test("similar earlier reports open their card, and one marked as the duplicate is applied as confirmed", async () => {
    const { page } = app;
    const known = [
      {
        id: "known_lantern",
        title: "Lantern flickers near the harbour",
        description: "harbour lantern flicker at dusk",
      },
      { id: "known_other", title: "Harbour crane stuck", description: "the crane at the harbour is stuck" },
    ];
    const raw = [{ id: "raw_lantern", title: "Harbour lantern flickering", description: "lantern at the harbour" }];
    await seedWorkspace(app, triageBoard(raw, known));
    await openAssistant(page);
    await resultsShown(page);
    const similar = row(page, "raw_lantern").locator(".triage-similar-report");
    assert.deepEqual(await similar.locator(".triage-similar-open").allTextContents(), [
      "Lantern flickers near the harbour",
      "Harbour crane stuck",
    ]);
    assert.notEqual(await row(page, "raw_lantern").locator(".triage-row-target").inputValue(), "noise");

    // By keyboard: the "Duplicate" button of the first similar report sets the row's target and
    // keeps the focus on itself after the row is drawn anew.
    await similar.nth(0).locator(".triage-similar-duplicate").focus();
    await page.keyboard.press("Enter");
    assert.equal(await row(page, "raw_lantern").locator(".triage-row-target").inputValue(), "noise");
    const focused = () =>
      page.evaluate(() => [
        document.activeElement.closest(".triage-similar-report")?.dataset.cardId,
        document.activeElement.getAttribute("aria-pressed"),
      ]);
    assert.deepEqual(await focused(), ["known_lantern", "true"]);

    // Opening a similar report shows its card over the assistant; closing it comes back here.
    await similar.nth(0).locator(".triage-similar-open").focus();
    await page.keyboard.press("Enter");
    await page.waitForSelector("#cardDialog[open]");
    assert.equal(await page.inputValue("#cardTitleInput"), "Lantern flickers near the harbour");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.getElementById("cardDialog").open);
    assert.equal(await page.locator("#triageAssistantDialog[open]").count(), 1);
    await page.waitForFunction(() => document.activeElement?.classList.contains("triage-similar-open"));

    await page.click("#applyTriageAssistantButton");
    const stored = await waitForStored(page, (workspace) => stageIds(workspace, "noise").includes("raw_lantern"));
    const card = stored.boards[0].triage.find((stage) => stage.id === "noise").cards[0];
    assert.deepEqual(card.activity.map((entry) => entry.text).slice(-2), [
      "Triage Assistant moved report from Raw Intake to Duplicate / Noise",
      "Triage Assistant confirmed duplicate of “Lantern flickers near the harbour”",
    ]);
    assert.deepEqual(app.pageErrors, []);
  });

  test("a 40-report board sharing boilerplate: reasons in the reporters' words, a borderline duplicate shown unticked, no priority on Noise", async () => {
    const { page } = app;
    const boilerplate = "Playing with mods since 2.4. Steps: launch the game, load a save.";
    const report = (id, title, description) => ({
      id,
      title: `${title} with mods`,
      description: `${description} ${boilerplate}`,
    });
    const topics = [
      "Controller not detected",
      "Audio crackles on the title screen",
      "Minimap icons overlap",
      "Fishing rod loses bait",
      "Horse saddle vanishes after dismount",
      "Torch light flickers in caves",
      "Merchant prices reset at dawn",
      "Compass points south",
      "Map markers drift north",
      "Arrows pass through wolves",
      "Quest log shows wrong chapter",
      "Windmill blades spin backwards",
      "Lantern oil never runs out",
      "Furnace smelts without fuel",
      "Boat sinks near harbour",
      "Chest lid clips through wall",
      "Tooltip text overflows panel",
      "Rain falls inside houses",
      "Keybinds reset on restart",
      "Pickaxe durability bar missing",
      "Crafting queue skips items",
      "Door hinges squeak loudly",
      "Sheep wool regrows instantly",
      "Ladder climbing is too slow",
      "Night sky has no stars",
      "Potion bubbles are purple",
      "Anvil repair costs double",
      "Wheat fields never ripen",
      "Snow covers campfire",
      "Bridge planks float above river",
    ];
    const known = topics.map((topic, at) => report(`known_${at}`, topic, `${topic.toLowerCase()} every time.`));
    const unrelated = ["Glider wings tear in storms", "Bees ignore flower beds", "Clock tower chimes twice"]
      .concat(["Cart wheels wobble downhill", "Scarecrow attracts crows", "Well bucket rope snaps"])
      .map((topic, at) => report(`raw_other_${at}`, topic, `${topic.toLowerCase()} since yesterday.`));
    const raw = [
      report("raw_same", "Fishing rod loses bait", "fishing rod loses bait every time."),
      report(
        "raw_saddle",
        "Saddle gone after I dismount the horse",
        "The horse saddle is gone after a dismount near the stable.",
      ),
      report(
        "raw_mixed",
        "Compass and map markers disagree",
        "The compass points south while map markers drift north after travelling.",
      ),
      report("raw_audio", "Audio stutters in menu", "The music stutters in the pause menu."),
      ...unrelated,
    ];
    await seedWorkspace(app, triageBoard(raw, known));
    await openAssistant(page);
    await resultsShown(page);
    const shown = (cardId) =>
      row(page, cardId).evaluate((node) => ({
        target: node.querySelector(".triage-row-target").value,
        priority: node.querySelector(".triage-row-priority").value,
        ticked: node.querySelector(".triage-row-tick").checked,
        reasons: node.querySelector(".triage-row-reasons").textContent,
      }));
    const noise = {};
    for (const card of raw) {
      const state = await shown(card.id);
      if (state.target === "noise") noise[card.id] = state;
    }
    assert.deepEqual(Object.keys(noise), ["raw_same", "raw_saddle", "raw_mixed"]);
    assert.deepEqual(
      Object.values(noise).map(({ ticked, priority }) => [ticked, priority]),
      [
        [true, ""],
        [true, ""],
        [false, ""],
      ],
    );
    assert.match(noise.raw_mixed.reasons, /borderline/);
    // Every word a reason names is written so in the report or the one it duplicates: no stems,
    // no numbers, and none of the boilerplate.
    const texts = [...raw, ...known].map((card) => `${card.title} ${card.description}`).join(" ");
    for (const { reasons } of Object.values(noise)) {
      const words = reasons.match(/shared words: ([^)]*)\)/)[1].split(/, | \/ /);
      assert.ok(words.length >= 2, reasons);
      for (const shared of words) {
        assert.match(texts, new RegExp(`\\b${shared}\\b`), `${shared} in ${reasons}`);
        assert.doesNotMatch(shared, /^(?:\d+|mods|since|launch|load|save)$/i, reasons);
      }
    }
    assert.deepEqual((await tiles(page)).slice(3), ["3 Duplicates", "0 Critical", "9 Ticked", "1 Only shown"]);
    assert.deepEqual(app.pageErrors, []);
    await page.click("#triageAssistantCancel");
  });

  test("reports sent to Duplicate / Noise are proposed no priority, and a row's priority follows its target", async () => {
    const { page } = app;
    const known = [{ id: "known_crane", title: "Harbour crane crashes the game", description: "crane crash" }];
    const raw = [
      { id: "raw_twin", title: "Harbour crane crashes the game", description: "lost all progress at the crane" },
      { id: "raw_owned", title: "Harbour crane crashes the game", priority: "p2" },
      rawReport(1, { title: `${word(90)} crashes` }),
    ];
    await seedWorkspace(app, triageBoard(raw, known));
    await openAssistant(page);
    await resultsShown(page);
    const shown = (cardId) =>
      row(page, cardId).evaluate((node) => [
        node.querySelector(".triage-row-target").value,
        node.querySelector(".triage-row-priority").value,
      ]);
    assert.deepEqual(
      [await shown("raw_twin"), await shown("raw_owned"), await shown("raw_1")],
      [
        ["noise", ""],
        ["noise", "p2"],
        ["info", "p1"],
      ],
    );
    // The twin's data-loss wording would be P0: as a duplicate it counts as no critical report.
    assert.ok((await tiles(page)).includes("0 Critical"));
    assert.doesNotMatch(await row(page, "raw_twin").locator(".triage-row-reasons").textContent(), /wording/);

    await row(page, "raw_1").locator(".triage-row-target").selectOption("noise");
    assert.deepEqual(await shown("raw_1"), ["noise", ""]);
    await row(page, "raw_1").locator(".triage-row-target").selectOption("clean");
    assert.deepEqual(await shown("raw_1"), ["clean", "p1"]);
    await row(page, "raw_1").locator(".triage-row-priority").selectOption("p3");
    await row(page, "raw_1").locator(".triage-row-target").selectOption("review");
    assert.deepEqual(await shown("raw_1"), ["review", "p3"], "a priority the user chose stays");

    await page.click("#applyTriageAssistantButton");
    const stored = await waitForStored(page, (workspace) => stageIds(workspace, "raw").length === 0);
    const cards = stored.boards[0].triage.flatMap((stage) => stage.cards);
    const moved = (id) => cards.find((card) => card.id === id);
    assert.deepEqual(
      ["raw_twin", "raw_owned", "raw_1"].map((id) => moved(id).priority || ""),
      ["", "p2", "p3"],
    );
    assert.deepEqual(
      moved("raw_twin").activity.map((entry) => entry.text),
      ["Triage Assistant moved report from Raw Intake to Duplicate / Noise"],
    );
    assert.deepEqual(app.pageErrors, []);
  });

  test("nothing selected, and every selected report already gone, end in a toast and change nothing", async () => {
    const { page } = app;
    await seedWorkspace(app, triageBoard([rawReport(0), rawReport(1)]));
    await openAssistant(page);
    await resultsShown(page);
    for (const id of ["raw_0", "raw_1"]) await row(page, id).locator(".triage-row-tick").uncheck();
    assert.equal(await page.isDisabled("#applyTriageAssistantButton"), true);
    await row(page, "raw_1").locator(".triage-row-tick").check();
    await page.evaluate(() => {
      const { api } = globalThis.__tambryStorageFaults;
      api.state.boards[0].triage.find((stage) => stage.id === "raw").cards.splice(1, 1);
    });
    await page.click("#applyTriageAssistantButton");
    await waitForToast(page, "Those reports have already moved");
    assert.equal(await page.locator("#triageAssistantDialog[open]").count(), 1);
    await page.evaluate(() => document.getElementById("triageAssistantDialog").close());
  });

  test("a 10,000-report run shows its progress, leaves the page answering, and a cancelled run's late answer changes nothing", async () => {
    const { page } = app;
    const raw = Array.from({ length: 10_000 }, (_, at) => rawReport(at));
    await seedWorkspace(app, triageBoard(raw));
    await page.evaluate(() => {
      globalThis.__progressTexts = [];
      globalThis.__workers.length = 0;
      globalThis.__holdResults = true;
    });
    await openAssistant(page);
    await page.evaluate(() => {
      const text = document.getElementById("triageAnalysisProgressText");
      new MutationObserver(() => globalThis.__progressTexts.push(text.textContent)).observe(text, {
        childList: true,
        characterData: true,
        subtree: true,
      });
    });
    await page.waitForFunction(() => globalThis.__progressTexts.length >= 3, null, { timeout: 30_000 });
    // The page answers the keyboard while the run goes on (the palette stays shut over a dialog,
    // so the dialog's own focus order stands in for it).
    const focusedBefore = await page.evaluate(() => document.activeElement?.id);
    await page.keyboard.press("Tab");
    await page.waitForFunction((before) => document.activeElement?.id !== before, focusedBefore);
    assert.equal(await page.isVisible("#triageAnalysisProgress"), true, "the run was still going");
    const texts = await page.evaluate(() => globalThis.__progressTexts);
    assert.ok(
      texts.every((text) => /^Analysing [\d,]+ of 10,000 reports…$/.test(text)),
      texts.join(" | "),
    );
    assert.ok(new Set(texts).size >= 3);
    const percent = await page.evaluate(() => document.getElementById("triageAnalysisProgressBar").value);
    assert.ok(percent > 0 && percent <= 100, String(percent));

    await page.click("#cancelTriageAnalysisButton");
    assert.equal(await page.textContent("#triageAssistantMessage"), "Analysis cancelled.");
    assert.equal(await page.isVisible("#triageAnalysisProgress"), false);
    // The cancelled run's worker answers late: the page drops it.
    await page.evaluate(() => {
      globalThis.__holdResults = false;
      const worker = globalThis.__workers.at(-1);
      const { runId } = worker.requests[0];
      const report = {
        findings: [
          { cardId: "raw_0", title: "Late", targetStageId: "clean", priority: "p2", confidence: 0.9, reasons: [] },
        ],
        summary: { total: 1, clean: 1, needsInformation: 0, duplicates: 0, critical: 0 },
        stats: { candidateComparisons: 0, candidateLimit: 180 },
      };
      worker.dispatchEvent(new MessageEvent("message", { data: { type: "result", runId, report } }));
    });
    assert.equal(await page.locator("#triageAssistantList .triage-row").count(), 0);
    assert.equal(
      await page.textContent("#triageAssistantList"),
      "Analysing Raw IntakeYou can keep using the browser while Tambry sorts the candidates.",
    );
    assert.equal(await page.isDisabled("#applyTriageAssistantButton"), true);
    assert.equal(await page.textContent("#triageAssistantMessage"), "Analysis cancelled.");
    await page.click("#triageAssistantClose");
    assert.deepEqual(app.pageErrors, []);
  });

  // Applies every recommendation for 40 raw reports and waits for the stored copy.
  async function applyForty(page) {
    await openAssistant(page);
    await resultsShown(page);
    await page.click("#applyTriageAssistantButton");
    await waitForToast(page, "40 reports triaged");
    await waitForStored(page, (workspace) => stageIds(workspace, "raw").length === 0);
  }

  const rawCount = (page) =>
    page.evaluate(
      () =>
        globalThis.__tambryStorageFaults.api.state.boards[0].triage.find((stage) => stage.id === "raw").cards.length,
    );

  test("40 applied recommendations are one undo step: the toast's Undo, Ctrl+Z, and redo by both keys", async () => {
    const { page } = app;
    const raw = Array.from({ length: 40 }, (_, at) => rawReport(at));
    await seedWorkspace(app, triageBoard(raw, [], "board_undo"));
    await applyForty(page);
    assert.equal(await page.isVisible("#toastActionButton"), true, "the toast offers Undo");
    await page.click("#toastActionButton");
    await waitForToast(page, "Undid Triage of 40 reports");
    assert.deepEqual(
      stageIds(await waitForStored(page, (workspace) => stageIds(workspace, "raw").length === 40), "raw"),
      raw.map((card) => card.id),
      "all 40 back in Raw Intake, in their order",
    );

    await applyForty(page);
    await page.evaluate(() => document.activeElement?.blur());
    const steps = [
      ["Control+z", "Undid Triage of 40 reports", 40],
      ["Control+Shift+z", "Redid Triage of 40 reports", 0],
      ["Control+z", "Undid Triage of 40 reports", 40],
      ["Control+y", "Redid Triage of 40 reports", 0],
    ];
    for (const [key, message, left] of steps) {
      await page.keyboard.press(key);
      await waitForToast(page, message);
      assert.equal(await rawCount(page), left, key);
    }
    assert.deepEqual(
      (await revisionTexts(page)).filter((text) => /^(Undid|Redid) /.test(text)).slice(0, 4),
      steps.map(([, message]) => message).reverse(),
      "each step is a revision of its own",
    );
    await page.keyboard.press("Control+Shift+z");
    await waitForToast(page, "Nothing to redo");
    assert.deepEqual(app.pageErrors, []);
  });

  test("History lists the apply and restores the board as it was before it", async () => {
    const { page } = app;
    await seedWorkspace(
      app,
      triageBoard(
        Array.from({ length: 40 }, (_, at) => rawReport(at)),
        [],
        "board_history",
      ),
    );
    await applyForty(page);
    await page.click("#boardMenuButton");
    await page.click('[data-board-action="history"]');
    await page.waitForSelector("#revisionHistoryDialog[open] .revision-row");
    const rows = await page.$$eval("#revisionHistoryDialog .revision-row", (nodes) =>
      nodes.map((node) => ({
        changes: [...node.querySelectorAll(".revision-changes li")].map((item) => item.textContent),
        restorable: !node.querySelector(".revision-restore").disabled,
      })),
    );
    assert.equal(rows.length, 2, JSON.stringify(rows));
    assert.deepEqual(rows[0].changes.slice(-1), ["Triaged 40 Raw Intake reports"]);
    assert.deepEqual(rows[1], { changes: ["Initial board state"], restorable: true }, "the board before the apply");
    await page.locator("#revisionHistoryDialog .revision-restore").nth(1).click();
    await page.click("#actionConfirmSubmit");
    await waitForToast(page, "Board revision restored");
    assert.equal(await rawCount(page), 40);
    await page.keyboard.press("Escape");
  });

  test("1,000 selected findings move at once in one revision", async (t) => {
    const { page } = app;
    const raw = Array.from({ length: 1000 }, (_, at) => rawReport(at));
    await seedWorkspace(app, triageBoard(raw));
    await openAssistant(page);
    await resultsShown(page);
    assert.equal(await page.textContent("#triageAssistantPageLabel"), "1–75 of 1,000");
    const before = (await triagedTexts(page)).length;
    await page.evaluate(() => {
      globalThis.__longTasks = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) globalThis.__longTasks.push(Math.round(entry.duration));
      }).observe({ type: "longtask" });
    });
    await page.click("#applyTriageAssistantButton");
    await waitForToast(page, "1000 reports triaged");
    // The toast follows the save; the redraw behind the dialog comes in the next task. The long
    // tasks are read before the test reads the stored copy, whose own reading would count.
    await page.waitForTimeout(300);
    const longTasks = await page.evaluate(() => globalThis.__longTasks);
    t.diagnostic(`long tasks after the click (ms): ${longTasks.length ? longTasks.join(", ") : "none"}`);
    const stored = await waitForStored(page, (workspace) => stageIds(workspace, "raw").length === 0, 15_000);
    assert.deepEqual(await triagedTexts(page, before), ["Triaged 1000 Raw Intake reports"]);
    assert.equal(stageIds(stored, "info").length, 1000);
  });
});
