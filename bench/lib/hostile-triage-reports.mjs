// The generated triage board with the input that strains the analysis mixed in: among the raw
// and the known reports alike, every 20th is written in Cyrillic, every 20th in Chinese, every
// 20th has an emoji-only title, every 20th carries a 12,000-character log under its
// description, and 50 raw reports are copies of one template differing in a single word.
// Deterministic: the base board is seeded and the mixing goes by position.
import { triageBenchBoard } from "./triage-reports.mjs";

const CYRILLIC = ["Игра вылетает при загрузке сохранения", "После обновления пропадает звук в меню"];
const CHINESE = ["游戏在加载存档时崩溃", "更新后菜单中没有声音"];
const EMOJI = ["🔥🔥🔥", "😡💥", "🐛🐛"];

const LOG = Array.from(
  { length: 260 },
  (_, at) => `2026-08-01 10:${String(at % 60).padStart(2, "0")}:00 [INFO] loader: module texture_pack_${at} ok`,
).join("\n");
const LOOP = Array.from({ length: 300 }, (_, at) => `Loaded shader ${at} for the water surface in ${at % 7} ms`).join(
  "\n",
);

const TEMPLATE_WORDS = Array.from({ length: 50 }, (_, at) => `word${String.fromCharCode(97 + (at % 26))}${at}`);

function strained(card, at) {
  switch (at % 20) {
    case 3:
      return { ...card, title: CYRILLIC[at % 2], description: `${CYRILLIC[(at + 1) % 2]}. ${CYRILLIC[at % 2]}` };
    case 7:
      return { ...card, title: CHINESE[at % 2], description: CHINESE[(at + 1) % 2] };
    case 11:
      return { ...card, title: EMOJI[at % 3] };
    case 15:
      return { ...card, description: `${card.description || ""}\n${at % 40 === 15 ? LOG : LOOP}` };
    default:
      return card;
  }
}

const template = (id, word) => ({
  id,
  title: `Template report about the ${word}`,
  description: `Describe the problem: the ${word} misbehaves. Expected: it works. Platform: Windows.`,
});

export function hostileTriageBenchBoard(rawCount, knownCount) {
  const board = triageBenchBoard(rawCount, knownCount);
  let at = 0;
  for (const stage of board.triage) stage.cards = stage.cards.map((card) => strained(card, at++));
  const raw = board.triage[0].cards;
  TEMPLATE_WORDS.forEach((word, index) => raw.splice(index * 40, 1, template(`template_${index}`, word)));
  return board;
}
