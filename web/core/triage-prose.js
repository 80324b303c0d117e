// The prose of a bug report's details: what a reporter wrote in their own words, without the
// material pasted around it. Real reports carry build logs, stack traces, compiler command
// lines, file listings, user-agent strings and links; their tokens (paths, flags, frame names,
// version numbers) are shared by unrelated reports of the same product and swamp the handful of
// words that say what went wrong. So the detail text that enters a report's signature keeps only
// prose lines, with addresses taken out, and only its first `TRIAGE_PROSE_CHAR_LIMIT` characters.
//
// What is dropped:
// - fenced code blocks (between lines starting with ``` or ~~~);
// - stack frames ("at pkg.fn(File.js:3)", "#3 0x7f… in fn", "12 libxul.so 0x…") and log lines
//   (a leading timestamp or a leading [ERROR], WARN:, DEBUG … level);
// - lines that end like code (";", "{" or "}") and user-agent lines (two or more "Name/1.2");
// - lines repeated, numbers aside, `TRIAGE_REPEATED_LINE_LIMIT` times or more: the output of a
//   loop ("Loaded shader 12 in 3 ms", …) with no timestamp or level to give it away, whose few
//   words would otherwise fill the prose and pair every report the same log was pasted into;
//   on the all-reports duplicate bench a limit of 3 lost a right partner and sent one more
//   non-duplicate to noise (lines a reporter repeats on purpose), 5 and 10 changed nothing;
// - lines where fewer than half of the pieces with letters are plain words: paths, flags,
//   "Product/1.2.3" strings, identifiers with dots or underscores (numbers are not counted either
//   way, so "Crash on Windows 10" stays prose);
// - inside prose: web and mail addresses, hexadecimal addresses and file paths.
//
// The limit of 600 characters came from the duplicate-quality bench on 1,076 real reports of a
// large open-source project (median description 540 characters): the opening of a report says
// what broke, and what follows is mostly quoted output and extra context that makes unrelated
// long reports look alike. With the index's other constants fixed, right partners found / non-
// duplicates sent to noise (of 46 each) were 11 / 1 at 400 characters, 14 / 1 at 600, 13 / 1 at
// 800 and 10 / 2 at 1,500.
import { triageText } from "./triage-text.js";

export const TRIAGE_PROSE_CHAR_LIMIT = 600;
export const TRIAGE_REPEATED_LINE_LIMIT = 5;

const FENCE = /^\s*(?:```|~~~)/;
const STACK_OR_LOG =
  /^\s*(?:at\s+[\w$.<>/]+\s*\(|#\d+\s+(?:0x[0-9a-f]+|\S+\s+in\s)|\d+\s+\S+\s+0x[0-9a-f]+|\[?\d{2,4}[-/.]\d{1,2}[-/.]\d{1,2}[ T]\d{1,2}:\d\d|\[?\d{1,2}:\d\d:\d\d|\[?(?:error|warn|warning|info|debug|trace|fatal|critical)\]?\s*[:\]|-])/i;
const CODE_ENDING = /[;{}]\s*$/;
const PRODUCT_VERSION = /[A-Za-z][\w.-]*\/v?\d/g;
const ADDRESSES =
  /\b[a-z][a-z0-9+.-]*:\/\/\S+|\b[\w.+-]+@[\w-]+\.[\w.-]+|\b0x[0-9a-f]+\b|\b[a-z]:\\\S*|(?:^|\s)~?\/?(?:[\w.-]+\/){2,}[\w.-]*/gi;
// Characters without which a line has no address, path, code or version string to look at.
const SUSPECT = /[/\\@_{};`<>=|]|0x|\w\.\w|:\d/;
const WORD = /^\p{L}[\p{L}\p{M}'’-]*$/u;
const HAS_LETTER = /\p{L}/u;
const EDGE_PUNCTUATION = /^[("'“‘«[]+|[)"'”’».,;:!?\]]+$/gu;

function isProseLine(line) {
  if (!SUSPECT.test(line)) return true;
  if (CODE_ENDING.test(line) || (line.match(PRODUCT_VERSION)?.length ?? 0) >= 2) return false;
  let words = 0;
  let others = 0;
  for (const piece of line.split(/\s+/)) {
    const bare = piece.replace(EDGE_PUNCTUATION, "");
    if (!HAS_LETTER.test(bare)) continue;
    if (WORD.test(bare)) words += 1;
    else others += 1;
  }
  return words > 0 && words >= others;
}

const LINE_BREAK = /[\r\n]/;
const DIGIT_RUNS = /\d+/g;

const lineShape = (line) => line.trim().toLowerCase().replace(DIGIT_RUNS, "#");

// The shapes of the lines that repeat, numbers aside, at least `TRIAGE_REPEATED_LINE_LIMIT` times.
function repeatedShapes(lines) {
  const counts = new Map();
  for (const line of lines) {
    const shape = lineShape(line);
    if (shape) counts.set(shape, (counts.get(shape) || 0) + 1);
  }
  const repeated = new Set();
  for (const [shape, count] of counts) if (count >= TRIAGE_REPEATED_LINE_LIMIT) repeated.add(shape);
  return repeated;
}

// The prose of a text, bounded; lines kept are joined by line breaks.
export function triageProseText(value) {
  const text = triageText(value);
  // Most details are one short line of plain words: nothing to cut or drop but its edges.
  if (text.length <= TRIAGE_PROSE_CHAR_LIMIT && !LINE_BREAK.test(text) && !SUSPECT.test(text)) {
    return FENCE.test(text) || STACK_OR_LOG.test(text) ? "" : text.trim();
  }
  const kept = [];
  let length = 0;
  let fenced = false;
  const lines = text.split(/\r\n|\r|\n/);
  const repeated = lines.length >= TRIAGE_REPEATED_LINE_LIMIT ? repeatedShapes(lines) : null;
  for (const rawLine of lines) {
    if (repeated?.size && repeated.has(lineShape(rawLine))) continue;
    if (FENCE.test(rawLine)) {
      fenced = !fenced;
      continue;
    }
    if (fenced || STACK_OR_LOG.test(rawLine)) continue;
    // A line without a suspect character is prose as it stands.
    const suspect = SUSPECT.test(rawLine);
    const line = (suspect ? rawLine.replace(ADDRESSES, " ") : rawLine).trim();
    if (!line || (suspect && !isProseLine(line))) continue;
    const room = TRIAGE_PROSE_CHAR_LIMIT - length;
    if (line.length <= room) {
      kept.push(line);
      length += line.length + 1;
      continue;
    }
    // Cut at a space so the last word kept is whole.
    const cut = line.lastIndexOf(" ", room);
    if (cut > 0) kept.push(line.slice(0, cut));
    break;
  }
  return kept.join("\n");
}
