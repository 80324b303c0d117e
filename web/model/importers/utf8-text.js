// Foreign files are read as UTF-8, with or without a byte-order mark. Bytes that are not UTF-8
// refuse the file rather than turn silently into replacement characters in the cards.
import { refuse } from "./import-refusal.js";

function lineOfFirstInvalidByte(bytes) {
  const lenient = new TextDecoder("utf-8").decode(bytes);
  const at = lenient.indexOf("\uFFFD");
  return lenient.slice(0, at).split("\n").length;
}

// The text of `bytes` (an ArrayBuffer or a typed array) without its byte-order mark.
export function utf8Text(bytes) {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  try {
    return new TextDecoder("utf-8", { fatal: true, ignoreBOM: false }).decode(view);
  } catch {
    throw refuse(`The file is not UTF-8 text: line ${lineOfFirstInvalidByte(view)} holds bytes that are not UTF-8.`);
  }
}

// The text at the start of a larger file, for a preview: a character cut at the end of the
// bytes is left out rather than refused.
export function utf8Start(bytes) {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(view, { stream: true });
  } catch {
    throw refuse(`The file is not UTF-8 text: line ${lineOfFirstInvalidByte(view)} holds bytes that are not UTF-8.`);
  }
}
