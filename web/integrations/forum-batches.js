// The forum import and clean-up loops: the service handles 50 posts a round and hands back a
// cursor for the next; a single run stops after 100 rounds (5,000 posts), so it is never
// unbounded. Earlier rounds stay done when a later one fails.
export const FORUM_BATCH_SIZE = 50;
export const FORUM_MAX_ROUNDS = 100;

const count = (value) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

// post(body) → the service's answer (fails with a message). fields: the counts to add up.
// onRound({ round, totals, answer, done }) after each round. Resolves { totals, warnings }.
export async function runForumBatches({ configId, post, fields, onRound, noCursorMessage, limitMessage }) {
  const totals = Object.fromEntries(fields.map((name) => [name, 0]));
  const warnings = [];
  let cursor = "";
  let pending = true;
  for (let round = 1; pending && round <= FORUM_MAX_ROUNDS; round += 1) {
    const answer = await post({ configId, batchSize: FORUM_BATCH_SIZE, scanCursor: cursor });
    for (const name of fields) totals[name] += count(answer?.[name]);
    if (Array.isArray(answer?.warnings)) warnings.push(...answer.warnings);
    pending = answer?.hasMore === true;
    cursor = typeof answer?.nextCursor === "string" ? answer.nextCursor : "";
    onRound({ round, totals, answer, done: !pending });
    if (pending && !cursor) throw new Error(noCursorMessage);
  }
  if (pending) throw new Error(limitMessage);
  return { totals, warnings };
}

export function progressPercent(round, done) {
  return done ? 100 : Math.min(94, 8 + 4 * round);
}

export function importProgressText(processed, remaining) {
  const total = typeof remaining === "number" && Number.isFinite(remaining) ? processed + remaining : 0;
  return total
    ? `Importing forum posts… ${processed} of ${total} handled in batches of 50.`
    : `Importing forum posts… ${processed} handled so far in batches of 50.`;
}

const plural = (number) => (number === 1 ? "" : "s");

export function importSummaryText({ totals, warnings }) {
  const base = `Imported ${totals.imported} new post${plural(totals.imported)}; tagged ${totals.tagged} as handled.`;
  return warnings.length ? `${base} ${warnings.length} post${plural(warnings.length)} could not be tagged.` : base;
}
