// The floor page of the start-up benchmarks: a static page showing `count` card tiles in columns,
// with no script, so its first paint is what showing that many tiles costs a bare web view.
export function staticTilesPage(count) {
  const columns = Math.max(1, Math.min(6, Math.ceil(count / 8)));
  const lists = Array.from({ length: columns }, (_, column) => {
    const tiles = [];
    for (let index = column; index < count; index += columns) {
      tiles.push(`<article class="tile"><h3>Card ${index + 1}</h3><p>Label · Priority</p></article>`);
    }
    return `<section class="list"><h2>List ${column + 1}</h2>${tiles.join("")}</section>`;
  });
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8" /><title>Tiles</title><style>
body { margin: 0; background: #14161a; color: #e8e8e8; font: 13px system-ui, sans-serif; }
main { display: flex; gap: 12px; padding: 16px; }
.list { width: 272px; background: #1d2026; border-radius: 8px; padding: 8px; }
.tile { background: #262a31; border-radius: 6px; padding: 8px 10px; margin: 0 0 8px; }
h2, h3 { margin: 0 0 4px; font-size: 13px; } p { margin: 0; color: #a0a4ab; }
</style></head><body><main>${lists.join("")}</main></body></html>
`;
}
