// The words a duplicate reason names, as the reporters wrote them. The rules compare normalised
// tokens ("sav" for saves and saved, "1" for one); a reason shows, for each shared token, the
// first word of each report that became it, so the reader sees "bookmarks" rather than a stem.
// Number tokens are never named: "2" or "4" out of "since 2.4" says nothing to a reader.
import { triageDetailText } from "./triage-index.js";
import { triageProseText } from "./triage-prose.js";
import { isNumberTriageToken, normalizedTriageToken, triageText } from "./triage-text.js";

const APOSTROPHES = /['’]/g;
const WORD_RUNS = /[^A-Za-z0-9]+/;

// Each wanted token's first written form in a report's title and detail prose (the text its
// signature is built from).
function writtenForms(card, wanted) {
  const forms = new Map();
  const text = `${triageText(card?.title)} ${triageProseText(triageDetailText(card))}`;
  for (const word of text.replace(APOSTROPHES, "").split(WORD_RUNS)) {
    if (!word) continue;
    const token = normalizedTriageToken(word.toLowerCase());
    if (wanted.has(token) && !forms.has(token)) forms.set(token, word);
  }
  return forms;
}

// The shared tokens as readable words: "bookmarks", or "crashes / crashed" when the two
// reports wrote them differently. Number tokens and tokens neither report spells out are left
// out.
export function writtenSharedWords(card, other, tokens) {
  const wanted = new Set(tokens.filter((token) => !isNumberTriageToken(token)));
  const own = writtenForms(card, wanted);
  const theirs = writtenForms(other, wanted);
  const words = [];
  for (const token of wanted) {
    const mine = own.get(token);
    const yours = theirs.get(token);
    if (!mine && !yours) continue;
    if (mine && yours && mine.toLowerCase() !== yours.toLowerCase()) words.push(`${mine} / ${yours}`);
    else words.push(mine || yours);
  }
  return words;
}
