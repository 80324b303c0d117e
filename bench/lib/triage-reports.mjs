// Generated bug reports for the triage benches: a few hundred topic words (real game and tool
// vocabulary plus compounds of it), the symptom words the rules look for, phrases reporters
// share ("after the latest update", "on a dedicated server"), typos, Discord threads, and a
// share of reports that restate an earlier one. Deterministic: the same seed gives the same board.

const NOUNS = `inventory hotbar chest barrel crate anvil forge furnace kiln loom workbench lantern torch
  ladder bridge door gate fence wall roof floor window stair chimney well mill quarry mine cave tunnel
  harbour dock boat raft anchor sail oar net hook rod bait fish shark whale crab gull wolf bear boar
  deer rabbit fox owl bat spider slime zombie skeleton villager merchant trader guard knight archer mage
  sword axe pickaxe shovel hoe bow arrow crossbow shield helmet armor boots gloves ring amulet potion
  scroll map compass clock bed tent campfire cauldron bucket seed wheat carrot potato pumpkin melon
  apple berry mushroom herb flower sapling oak birch pine willow maple cactus vine moss stone granite
  marble sand gravel clay copper iron silver gold diamond emerald ruby obsidian coal sulfur saltpeter
  quest mission dialog cutscene tutorial menu settings keybind controller mouse keyboard gamepad
  tooltip hud minimap compass journal achievement leaderboard lobby matchmaking party guild raid
  dungeon boss arena portal teleporter elevator minecart rail conveyor pipe pump valve generator
  battery wire lever button pressure plate piston hopper dispenser turret trap mine explosive
  shader lighting shadow reflection water lava fog weather rain snow storm lightning sunrise night
  savegame autosave backup cloud profile account launcher installer patch hotfix modpack plugin
  config language subtitle audio music ambience footstep volume resolution fullscreen monitor`
  .split(/\s+/)
  .filter(Boolean);
const COMPOUND_LEFT = ["iron", "frost", "shadow", "storm", "ember", "moon", "sun", "thorn", "river", "stone"];
const COMPOUND_RIGHT = ["wood", "bite", "fang", "hold", "peak", "vale", "forge", "wing", "shard", "root"];
const VERBS = `open close place break craft equip unequip drop pick throw load save quit join leave
  spawn despawn teleport respawn trade sell buy repair upgrade enchant smelt cook plant harvest
  fish mine build destroy rotate resize scroll click drag press hold`
  .split(/\s+/)
  .filter(Boolean);
const SYMPTOMS = [
  "crashes",
  "freezes",
  "hangs",
  "gets stuck",
  "disappears",
  "goes invisible",
  "shows the wrong texture",
  "deals wrong damage",
  "lags badly",
  "stutters",
  "disconnects me",
  "times out",
  "loses my save",
  "is missing",
  "fails to load",
  "flickers",
  "has a typo",
];
const PHRASES = [
  "after the latest update",
  "when I open the inventory",
  "on a dedicated server",
  "in multiplayer",
  "since the last patch",
  "every time I reload the world",
  "with the default settings",
  "on a fresh install",
  "while riding a minecart",
  "right after loading a save",
  "steps to reproduce are below",
  "happens about half the time",
];
const ENVIRONMENTS = ["Windows 11", "Windows 10", "Linux", "macOS 14", "Steam Deck", "none", "n/a", ""];
const VERSIONS = ["1.4.2", "1.4.3", "1.5.0-beta", "", "unknown"];

export const TOPIC_WORDS = [...NOUNS, ...COMPOUND_LEFT.flatMap((left) => COMPOUND_RIGHT.map((right) => left + right))];

function generator(seed) {
  let state = seed >>> 0 || 1;
  const random = () => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) / 4294967296;
  };
  // Topic words follow a skewed distribution: a few are everywhere, most are rare.
  const topic = () => TOPIC_WORDS[Math.floor(random() ** 2.2 * TOPIC_WORDS.length)];
  const pick = (list) => list[Math.floor(random() * list.length)];
  const typo = (word) => {
    if (word.length < 4 || random() > 0.06) return word;
    const at = 1 + Math.floor(random() * (word.length - 2));
    return word.slice(0, at) + word[at + 1] + word[at] + word.slice(at + 2);
  };
  const words = (count) => Array.from({ length: count }, () => typo(topic())).join(" ");
  return { random, pick, topic, words, typo };
}

function freshReport(g, id) {
  const subject = `${g.topic()} ${g.topic()}`;
  const card = {
    id,
    title:
      `${subject[0].toUpperCase()}${subject.slice(1)} ${g.pick(SYMPTOMS)} ${g.random() < 0.5 ? g.pick(PHRASES) : ""}`.trim(),
    description: `The ${subject} ${g.pick(SYMPTOMS)} when I ${g.pick(VERBS)} the ${g.words(2)} ${g.pick(PHRASES)}. ${g.words(
      4 + Math.floor(g.random() * 18),
    )}`,
  };
  if (g.random() < 0.6)
    card.reproductionSteps = `1. ${g.pick(VERBS)} the ${g.words(2)} 2. ${g.pick(VERBS)} ${g.words(2)}`;
  if (g.random() < 0.5) card.expectedResult = `The ${g.words(2)} should ${g.pick(VERBS)}`;
  if (g.random() < 0.6) card.actualResult = `It ${g.pick(SYMPTOMS)} ${g.words(3)}`;
  card.environment = g.pick(ENVIRONMENTS);
  card.version = g.pick(VERSIONS);
  if (g.random() < 0.05) card.discordThreadId = String(100000 + Math.floor(g.random() * 5000));
  return card;
}

// A report restating an earlier one in other words: the same subject, some words dropped.
function restated(g, id, earlier) {
  const keep = (text) =>
    (text || "")
      .split(" ")
      .filter(() => g.random() < 0.7)
      .map(g.typo)
      .join(" ");
  return { id, title: keep(earlier.title), description: keep(earlier.description), environment: g.pick(ENVIRONMENTS) };
}

// A board with `rawCount` raw reports and `knownCount` reports spread over the other stages.
export function triageBenchBoard(rawCount, knownCount, seed = 14) {
  const g = generator(seed);
  const made = [];
  const next = (prefix, at) => {
    const card =
      made.length > 20 && g.random() < 0.04
        ? restated(g, `${prefix}_${at}`, g.pick(made))
        : freshReport(g, `${prefix}_${at}`);
    made.push(card);
    return card;
  };
  const known = Array.from({ length: knownCount }, (_, at) => next("known", at));
  const raw = Array.from({ length: rawCount }, (_, at) => next("raw", at));
  const stageIds = ["review", "info", "clean", "noise", "resolved"];
  return {
    triage: [
      { id: "raw", cards: raw },
      ...stageIds.map((id, at) => ({ id, cards: known.filter((_, index) => index % stageIds.length === at) })),
    ],
  };
}
