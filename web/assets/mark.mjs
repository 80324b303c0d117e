// The Tambry mark, drawn in code so the still images and every frame of the start-up
// animation come from one drawing: a rounded tile holding three board columns of cards.
// `progress` (0..1) grows the columns and cards in turn; 1 is the finished mark.

const GOLD_LIGHT = "#f2c96a";
const GOLD_DARK = "#c8902a";
const TILE_LIGHT = "#262a33";
const TILE_DARK = "#14161b";

const COLUMNS = [
  { x: 104, cards: [92, 64, 76] },
  { x: 214, cards: [64, 92] },
  { x: 324, cards: [76, 64, 50] },
];
const COLUMN_WIDTH = 84;
const TOP = 112;
const GAP = 14;

function clamp01(value) {
  return Math.max(0, Math.min(1, value));
}

function easeOut(value) {
  return 1 - (1 - value) ** 3;
}

export function markSvg({ size = 512, progress = 1, background = true } = {}) {
  const parts = [];
  let cardIndex = 0;
  const cardCount = COLUMNS.reduce((sum, column) => sum + column.cards.length, 0);
  for (const column of COLUMNS) {
    let y = TOP;
    for (const height of column.cards) {
      const start = (cardIndex / cardCount) * 0.7;
      const local = easeOut(clamp01((progress - start) / 0.3));
      if (local > 0) {
        const shown = Math.max(1, height * local);
        const lift = (1 - local) * 24;
        parts.push(
          `<rect x="${column.x}" y="${(y + lift).toFixed(2)}" width="${COLUMN_WIDTH}" height="${shown.toFixed(2)}" rx="12" fill="url(#gold)" opacity="${(0.35 + 0.65 * local).toFixed(3)}"/>`,
        );
      }
      y += height + GAP;
      cardIndex += 1;
    }
  }
  const tile = background
    ? `<rect x="16" y="16" width="480" height="480" rx="112" fill="url(#tile)"/>` +
      `<rect x="17.5" y="17.5" width="477" height="477" rx="110.5" fill="none" stroke="#ffffff" stroke-opacity="0.07" stroke-width="3"/>`
    : "";
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 512 512">
<defs>
<linearGradient id="tile" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="${TILE_LIGHT}"/><stop offset="1" stop-color="${TILE_DARK}"/></linearGradient>
<linearGradient id="gold" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="${GOLD_LIGHT}"/><stop offset="1" stop-color="${GOLD_DARK}"/></linearGradient>
</defs>
${tile}
${parts.join("\n")}
</svg>`;
}
