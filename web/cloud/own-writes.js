// Which change notices of the workspace row are this page's own writes coming back. A notice is
// told apart by the row version it names (`updated_at` as the service returned it to the write),
// never by how recently this page wrote: another device may write a moment after this one, and
// its write must still be reloaded.

// Versions this page wrote, newest last. A few are enough: a notice trails its write by well
// under a second, and writes are at least a debounce apart.
const KEPT = 8;
const written = [];

function instant(text) {
  const time = Date.parse(text);
  return Number.isNaN(time) ? null : time;
}

export function rememberOwnWrite(updatedAt) {
  const time = instant(updatedAt);
  if (time === null) return;
  written.push(time);
  if (written.length > KEPT) written.shift();
}

// payload: the realtime change. heldUpdatedAt: the version this page holds now (written or
// loaded). True when reloading would only bring back what this page already has.
export function isOwnOrHeldVersion(payload, heldUpdatedAt) {
  const noticed = instant(payload?.new?.updated_at);
  if (noticed === null) return false;
  return noticed === instant(heldUpdatedAt) || written.includes(noticed);
}

export function forgetOwnWrites() {
  written.length = 0;
}
