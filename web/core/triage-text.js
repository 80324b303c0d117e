// The words of bug-report triage: how a report's text becomes a set of comparable tokens, the
// word lists the duplicate and quality rules test against, and the set similarity they share.
//
// The lists hold surface forms and are compared with normalised tokens, so a few entries never
// match as written (during → dur, existing → exist, confirmed → confirm, something → someth,
// spelling → spell). They are kept as listed: a board's reports are judged the same way on every
// device and by every build, and "during" staying a meaningful token is relied upon.

export const TRIAGE_STOP_WORDS = new Set(
  "a an and are as at be but by for from has have i in is it my of on or our that the their this to was we when with you your after before during still please".split(
    " ",
  ),
);

export const TRIAGE_GENERIC_TOKENS = new Set(
  "bug issue problem report error thing something happen occur existing confirmed game mod player work fail broken unable cannot use using make get got try".split(
    " ",
  ),
);

// Named groups of symptom words, in the order their names are reported.
export const TRIAGE_SYMPTOM_GROUPS = Object.freeze({
  crash: ["crash", "fatal", "exception"],
  freeze: ["freeze", "hang", "softlock", "stuck"],
  data: ["corrupt", "rollback", "wipe", "lost", "loss", "save"],
  criticalHit: ["crit", "critical"],
  missing: ["missing", "vanish", "disappear", "invisible", "spawn"],
  action: ["cannot", "unable", "fail", "broken", "equip", "open", "craft", "place", "fire", "activate"],
  wrong: ["wrong", "incorrect", "damage", "stat", "value", "amount"],
  visual: ["visual", "texture", "icon", "colour", "color", "alignment", "typo", "spelling"],
  performance: ["lag", "latency", "stutter", "performance", "fps"],
  network: ["connect", "disconnect", "timeout", "server", "network"],
});

const SYMPTOM_ENTRIES = Object.entries(TRIAGE_SYMPTOM_GROUPS);
export const TRIAGE_SYMPTOM_VOCABULARY = new Set(SYMPTOM_ENTRIES.flatMap(([, tokens]) => tokens));

// Each symptom word's groups as bits (group order), so two reports' shared groups are one AND.
const SYMPTOM_BITS = new Map();
SYMPTOM_ENTRIES.forEach(([, tokens], group) => {
  for (const token of tokens) SYMPTOM_BITS.set(token, (SYMPTOM_BITS.get(token) || 0) | (1 << group));
});

export function triageSymptomBits(token) {
  return SYMPTOM_BITS.get(token) || 0;
}

// The number of symptom groups in a set of group bits.
export function symptomGroupCount(bits) {
  let count = 0;
  for (let rest = bits; rest; rest &= rest - 1) count += 1;
  return count;
}

// Aliases win over the suffix rules.
const TOKEN_ALIASES = new Map(
  Object.entries({
    crash: ["crashes", "crashed", "crashing"],
    freeze: ["freezes", "frozen", "freezing"],
    hang: ["hung"],
    mission: ["missions"],
    weapon: ["weapons"],
    server: ["servers"],
    disappear: ["disappears", "disappeared", "disappearing"],
    vanish: ["vanished", "vanishes"],
    missing: ["missing"],
    fail: ["failing", "failed"],
    cannot: ["doesnt", "dont", "wont", "cant"],
    colour: ["colours", "colors"],
    gen: ["generation", "generations"],
    1: ["one"],
    2: ["two"],
    3: ["three"],
  }).flatMap(([token, forms]) => forms.map((form) => [form, token])),
);

// Text of a field as the rules see it: absent or non-text values are empty.
export function triageText(value) {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return "";
}

export function normalizedTriageToken(word) {
  const alias = TOKEN_ALIASES.get(word);
  if (alias !== undefined) return alias;
  const length = word.length;
  if (length > 5 && word.endsWith("ies")) return `${word.slice(0, -3)}y`;
  if (length > 5 && word.endsWith("ing")) return word.slice(0, -3);
  if (length > 4 && word.endsWith("ed")) return word.slice(0, -2);
  if (length > 4 && word.endsWith("s") && !/(?:ss|us|is)$/.test(word)) return word.slice(0, -1);
  return word;
}

const APOSTROPHES = /['’]/g;
const NON_WORD_RUNS = /[^a-z0-9]+/;
const DIGITS_ONLY = /^[0-9]+$/;

// Calls `visit` with each token of a text in order, repeats included.
export function forEachTriageToken(value, visit) {
  const words = triageText(value).toLowerCase().replace(APOSTROPHES, "").split(NON_WORD_RUNS);
  for (const word of words) {
    if (!word) continue;
    const token = normalizedTriageToken(word);
    if ((token.length > 2 || DIGITS_ONLY.test(token)) && !TRIAGE_STOP_WORDS.has(token)) visit(token);
  }
}

export function isNumberTriageToken(token) {
  return DIGITS_ONLY.test(token);
}

// The insertion-ordered token set of a text.
export function triageTokens(value) {
  const tokens = new Set();
  forEachTriageToken(value, (token) => tokens.add(token));
  return tokens;
}

export function intersectionSize(left, right) {
  const [small, large] = left.size <= right.size ? [left, right] : [right, left];
  let shared = 0;
  for (const token of small) if (large.has(token)) shared += 1;
  return shared;
}

// Overlap of two token sets, weighted towards the union but rewarding a small set contained in
// a larger one.
export function tokenSetSimilarity(left, right) {
  return overlapSimilarity(intersectionSize(left, right), left.size, right.size);
}

// The same from the sizes of two sets and of their intersection.
export function overlapSimilarity(shared, leftSize, rightSize) {
  if (!leftSize || !rightSize) return 0;
  return 0.65 * (shared / (leftSize + rightSize - shared)) + 0.35 * (shared / Math.min(leftSize, rightSize));
}

// The names of the symptom groups a token set touches, in group order.
export function triageSymptoms(tokens) {
  const names = new Set();
  for (const [name, groupTokens] of SYMPTOM_ENTRIES) {
    if (groupTokens.some((token) => tokens.has(token))) names.add(name);
  }
  return names;
}

const PLACEHOLDER_TEXT = /^(?:n\/a|na|none|unknown|idk|test|bug|broken|same|no idea|not sure)[.! ]*$/;
const PLACEHOLDER_CONTEXT = new Set(["n/a", "na", "none", "unknown", "idk", "not sure"]);

// A field says something when it is not a placeholder and has enough distinct tokens.
export function meaningfulTriageValue(value, minimumWords) {
  const text = triageText(value).trim().toLowerCase();
  if (!text || PLACEHOLDER_TEXT.test(text)) return false;
  return triageTokens(text).size >= minimumWords;
}

// An environment or version is context when it is more than a placeholder.
export function meaningfulTriageContext(value) {
  const text = triageText(value).trim().toLowerCase();
  return text.length >= 2 && !PLACEHOLDER_CONTEXT.has(text);
}
