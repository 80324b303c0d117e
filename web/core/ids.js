// Record identifiers: "{prefix}_{random}". The random part is a version-4 UUID in its usual
// 36-character form; nothing parses it, and ids from elsewhere may differ.
//
// The 122 random bits of each UUID come from a pool of cryptographically random bytes refilled
// four kilobytes at a time: in the page, asking the platform once per id (randomUUID) was a
// large share of renewing the 200,000 ids of an imported board. The ids are as random and as
// unguessable either way.

const POOL_BYTES = 4096;
const HEX = Array.from({ length: 256 }, (_, byte) => byte.toString(16).padStart(2, "0"));
const pool = new Uint8Array(POOL_BYTES);
let used = POOL_BYTES;

function hex(from, to) {
  let text = "";
  for (let index = from; index < to; index += 1) text += HEX[pool[index]];
  return text;
}

function randomPart() {
  if (used + 16 > POOL_BYTES) {
    globalThis.crypto.getRandomValues(pool);
    used = 0;
  }
  const at = used;
  used += 16;
  // Version 4 and the 10xx variant, as randomUUID writes them.
  pool[at + 6] = (pool[at + 6] & 0x0f) | 0x40;
  pool[at + 8] = (pool[at + 8] & 0x3f) | 0x80;
  return `${hex(at, at + 4)}-${hex(at + 4, at + 6)}-${hex(at + 6, at + 8)}-${hex(at + 8, at + 10)}-${hex(at + 10, at + 16)}`;
}

export function id(prefix) {
  return `${prefix}_${randomPart()}`;
}
