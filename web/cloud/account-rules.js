// The account rules that need no page: usernames, password lengths, the sign-in prompt's
// schedule and the counted texts of the cloud messages.
import { countText } from "../model/format.js";

// A letter or digit first, then letters, digits, "_" or "-": 3 to 24 characters in all. Control
// characters and zero-width spaces are outside the classes, so such a name never passes.
export const USERNAME_PATTERN = /^[A-Za-z0-9][A-Za-z0-9_-]{2,23}$/;
export const USERNAME_RULE_TEXT = "3–24 letters, numbers, underscores or hyphens.";
export const SIGNUP_PASSWORD_MINIMUM = 10;
// Accounts made before the longer minimum can still sign in.
export const SIGNIN_PASSWORD_MINIMUM = 6;
export const AUTH_PROMPT_KEY = "progress-board-auth-prompt-after";
export const AUTH_PROMPT_SNOOZE_MS = 15552000000;

export function isValidUsername(text) {
  return USERNAME_PATTERN.test(String(text ?? "").trim());
}

export function normalizeAuthMode(mode) {
  return mode === "signup" ? "signup" : "signin";
}

// The first problem with a sign-in or sign-up form, or "" when the service may be asked.
// Passwords are taken as typed; e-mail and username are trimmed.
export function authFormProblem(mode, { email, password, confirmation, username }) {
  const signup = normalizeAuthMode(mode) === "signup";
  const minimum = signup ? SIGNUP_PASSWORD_MINIMUM : SIGNIN_PASSWORD_MINIMUM;
  if (!String(email ?? "").trim() || String(password ?? "").length < minimum)
    return `Enter your email and a password with at least ${minimum} characters.`;
  if (!signup) return "";
  if (password !== confirmation) return "Those passwords do not match.";
  if (!isValidUsername(username)) return "Choose a username using 3–24 letters, numbers, underscores or hyphens.";
  return "";
}

// Due when now is at or after the stored time; a missing or unreadable value is due.
export function authPromptIsDue(storedValue, now = Date.now()) {
  const after = Number(storedValue);
  return !Number.isFinite(after) || now >= after;
}

export function backupCountMessage(count) {
  return count === 0
    ? "No daily backup has been created yet."
    : `${countText(count, "private daily backup")} available.`;
}
