// Pointer drags and readings of the stored board shared by the browser tests of card moves
// and automation rules. Drags go through the mouse, so Chromium runs its real drag and drop.

export const tile = (page, cardId) => page.locator(`.task-card[data-card-id="${cardId}"]`);

export const column = (page, containerId) =>
  page.locator(`.list-column[data-list-id="${containerId}"], .list-column[data-container-id="${containerId}"]`);

// Presses on `from`, moves in small steps as a hand would and releases at `to`; `beforeDrop`
// runs while the pointer is held over the target.
export async function drag(page, from, to, { beforeDrop } = {}) {
  const box = await from.boundingBox();
  await page.mouse.move(box.x + 30, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + 40, box.y + box.height / 2 + 10, { steps: 4 });
  await page.mouse.move(to.x, to.y, { steps: 12 });
  if (beforeDrop) await beforeDrop();
  await page.mouse.up();
}

// The gap between two tiles.
export async function between(upper, lower) {
  const [a, b] = [await upper.boundingBox(), await lower.boundingBox()];
  return { x: a.x + a.width / 2, y: (a.y + a.height + b.y) / 2 };
}

// Just under a column's last tile, still inside its list.
export async function below(last) {
  const box = await last.boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height + 4 };
}

// A point in the column just under its header, scrolled into view first (as little as it
// takes, so the dragged tile stays in view too).
export async function middleOf(target) {
  await target
    .locator(".list-header")
    .evaluate((header) => header.scrollIntoView({ block: "nearest", inline: "nearest" }));
  const box = await target.locator(".list-header").boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height + 20 };
}

function containerCards(workspace, containerId) {
  const board = workspace.boards[0];
  const container = [...board.lists, ...board.triage, ...board.suggestions].find((entry) => entry.id === containerId);
  return container.cards;
}

export const idsIn = (workspace, containerId) => containerCards(workspace, containerId).map((entry) => entry.id);

export const cardIn = (workspace, containerId, cardId) =>
  containerCards(workspace, containerId).find((entry) => entry.id === cardId);
