import { test } from "node:test";
import assert from "node:assert/strict";
import {
  bugDuplicateEvidence,
  bugDuplicateEvidenceFromSignatures,
  evidenceFromSharedCounts,
} from "./triage-evidence.js";
import {
  bugTriageSignature,
  createTriageCandidateIndex,
  indexedTriageReport,
  isCommonTriageToken,
  sharedCountsWithCandidates,
} from "./triage-index.js";

const near = (actual, expected) => Math.abs(actual - expected) < 1e-9;

test("signatures keep title, detail and distinctive tokens apart, and only trimmed identities", () => {
  const signature = bugTriageSignature({
    title: "Wolf pack spawns inside player base walls",
    description: "wolf pack spawns inside base walls at night",
    environment: "Windows 11",
    version: "1.2",
    sourceUrl: "  https://example.com/t/1  ",
    discordThreadId: "   ",
  });
  assert.deepEqual([...signature.titleTokens], ["wolf", "pack", "spawn", "inside", "player", "base", "wall"]);
  assert.deepEqual([...signature.distinctiveTokens], ["wolf", "pack", "inside", "base", "wall", "night"]);
  assert.deepEqual([...signature.symptoms], ["missing"]);
  assert.equal(signature.normalizedTitle, "base inside pack player spawn wall wolf");
  assert.deepEqual(signature.identities, [["sourceUrl", "https://example.com/t/1"]]);
  assert.equal(bugTriageSignature({}).normalizedTitle, "");
});

// Each case: the earlier (known) report, the later one, and what the evidence must say.
const CASES = [
  {
    name: "matching titles floor the score at 0.93",
    left: { title: "Inventory crashes on open" },
    right: { title: "Inventory crash on open" },
    expect: { score: 0.93, isDuplicate: true, matchedBy: "matching-title" },
  },
  {
    name: "shared concepts reach a strong match capped at 0.90",
    left: {
      title: "Wolf pack spawns inside player base walls",
      description: "wolf pack spawns inside base walls at night",
    },
    right: { title: "Wolves spawn in base walls", description: "a wolf pack appeared inside my base walls" },
    expect: {
      score: 0.9,
      isDuplicate: true,
      matchedBy: "shared-concepts",
      sharedTerms: ["wolf", "pack", "inside", "base"],
      symptomConflict: false,
    },
  },
  {
    name: "the same source link decides alone",
    left: { title: "Lighthouse beam flickers", sourceUrl: " https://forum.example.com/t/9 " },
    right: { title: "Inventory sorting resets", sourceUrl: "https://forum.example.com/t/9" },
    expect: { score: 1, isDuplicate: true, matchedBy: "same-source", sharedTerms: [], symptomConflict: false },
  },
  {
    name: "the same forum thread decides alone",
    left: { title: "A", discordForumThreadId: "55" },
    right: { title: "B", discordForumThreadId: "55", sourceUrl: "https://other.example.com" },
    expect: { score: 1, isDuplicate: true, matchedBy: "same-source" },
  },
  {
    name: "generic titles match exactly but are capped at 0.62",
    left: { title: "Bug problem issue" },
    right: { title: "bug, problem, issue" },
    expect: { score: 0.62, isDuplicate: false, matchedBy: "matching-title", sharedTerms: [] },
  },
  {
    name: "symptom conflict multiplies by 0.68 and rules out a concept match",
    left: { title: "Harbor lantern quest crash", description: "harbor lantern quest crashes at the dock" },
    right: {
      title: "Harbor lantern quest texture",
      description: "harbor lantern quest dock shows a wrong texture",
    },
    expect: { isDuplicate: false, symptomConflict: true, matchedBy: "shared-details" },
  },
  {
    name: "two shared terms and a shared symptom group are strong evidence",
    left: { title: "Copper drill crash", description: "copper drill crashes" },
    right: { title: "Drill of copper crashes when mining" },
    expect: { isDuplicate: true, sharedTerms: ["copper", "drill"] },
  },
  {
    name: "no shared distinctive token caps the score at 0.62",
    left: { title: "Crash on open", description: "crash fatal exception open" },
    right: { title: "Crash when open", description: "crash fatal exception" },
    expect: { isDuplicate: false, matchedBy: "matching-title", sharedTerms: [] },
  },
];

test("duplicate evidence on the listed pairs", () => {
  for (const { name, left, right, expect } of CASES) {
    const evidence = bugDuplicateEvidence(left, right);
    for (const [field, value] of Object.entries(expect)) {
      if (field === "score") assert.ok(near(evidence.score, value), `${name}: score ${evidence.score}`);
      else assert.deepEqual(evidence[field], value, `${name}: ${field}`);
    }
  }
});

test("conflicting symptoms take the 0.68 factor after the title floor and the 0.62 cap", () => {
  const evidence = bugDuplicateEvidence(
    { title: "Bug problem issue", description: "crash" },
    { title: "Bug problem issue", description: "texture" },
  );
  assert.ok(near(evidence.score, 0.62 * 0.68), String(evidence.score));
  assert.deepEqual([evidence.isDuplicate, evidence.symptomConflict], [false, true]);
});

test("counting over interned tokens scores every pair exactly as the token sets do, common tokens included", () => {
  let seed = 7;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const words =
    "wolf pack base wall crash freeze texture lag bug issue save lost open copper drill snow night map".split(" ");
  const text = (count) => Array.from({ length: count }, () => words[Math.floor(random() * words.length)]).join(" ");
  const card = (at) => ({
    id: `c${at}`,
    title: text(1 + Math.floor(random() * 4)),
    description: text(Math.floor(random() * 8)),
    actualResult: text(Math.floor(random() * 3)),
    sourceUrl: random() < 0.1 ? "https://example.com/t/1" : "",
  });
  const cards = Array.from({ length: 120 }, (_, at) => card(at));
  const index = createTriageCandidateIndex(cards);
  const isCommon = (token) => isCommonTriageToken(index, index.tokenIds.get(token));
  for (const other of cards.slice(0, 40)) {
    const { signature, interned } = indexedTriageReport(index, other);
    sharedCountsWithCandidates(index, interned, signature, index.entries, (entry, counts) => {
      assert.deepEqual(
        evidenceFromSharedCounts(entry, signature, counts),
        bugDuplicateEvidenceFromSignatures(bugTriageSignature(entry.card), bugTriageSignature(other), isCommon),
        `${entry.card.id} against ${other.id}`,
      );
    });
  }
});
