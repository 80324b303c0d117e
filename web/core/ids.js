// Record identifiers: "{prefix}_{random}". The random part is a UUID where the platform has
// one, else 16 random bytes as hexadecimal. Nothing parses it; ids from elsewhere may differ.

function randomPart() {
  const source = globalThis.crypto;
  if (source && typeof source.randomUUID === "function") return source.randomUUID();
  const bytes = new Uint8Array(16);
  source.getRandomValues(bytes);
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

export function id(prefix) {
  return `${prefix}_${randomPart()}`;
}
