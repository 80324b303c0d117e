// The table view's rows as plain values: one per filtered card entry, in the order the filters
// give them (main lists, then the stages shown on the main board).

// entry: { card, list }; releases: the board's releases. `release` is "" for unscheduled work,
// including work whose release was deleted; `checklist` is "" without items.
export function tableRows(entries, releases) {
  const versions = new Map((releases || []).map((release) => [release.id, release.version]));
  return entries.map(({ card, list }) => {
    const items = Array.isArray(card.checklist) ? card.checklist : [];
    return {
      cardId: card.id,
      title: card.title,
      list: list.name,
      release: (card.targetReleaseId && versions.get(card.targetReleaseId)) || "",
      priority: card.priority || "",
      label: card.label || "",
      dueDate: card.dueDate || "",
      checklist: items.length ? `${items.filter((item) => item?.done).length}/${items.length}` : "",
    };
  });
}
