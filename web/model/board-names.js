// Board names that the switcher can tell apart: an imported board whose name another board
// already carries is named "{name} (imported)", then "(imported 2)", "(imported 3)"…
export const BOARD_NAME_LIMIT = 100;

const IMPORTED_SUFFIX = / \(imported(?: \d+)?\)$/;

// Names are compared as a reader sees them in the switcher: trimmed and ignoring case.
const nameKey = (name) =>
  String(name ?? "")
    .trim()
    .toLocaleLowerCase();

// `name` itself when no name of `takenNames` matches it; otherwise the first free imported name.
// A name that already ends in an imported suffix counts on from its base, so importing
// "Roadmap (imported)" again gives "Roadmap (imported 2)", not "(imported) (imported)".
export function importedBoardName(name, takenNames) {
  const taken = new Set([...takenNames].map(nameKey));
  if (!taken.has(nameKey(name))) return name;
  const base = name.replace(IMPORTED_SUFFIX, "");
  for (let number = 1; ; number += 1) {
    const suffix = number === 1 ? " (imported)" : ` (imported ${number})`;
    const candidate = `${base.slice(0, BOARD_NAME_LIMIT - suffix.length).trimEnd()}${suffix}`;
    if (!taken.has(nameKey(candidate))) return candidate;
  }
}
