import assert from "node:assert/strict";
import test from "node:test";
import { authFormProblem, authPromptIsDue, backupCountMessage, isValidUsername } from "./account-rules.js";

test("usernames: 3 to 24 characters, a letter or digit first", () => {
  const cases = [
    ["ab", false],
    ["ab_", true],
    ["a".repeat(24), true],
    ["a".repeat(25), false],
    ["_abc", false],
    ["-abc", false],
    ["  alice  ", true],
    ["9lives", true],
    ["al ice", false],
    ["ali\u0007ce", false],
    ["ali\u200bce", false],
    ["álice", false],
  ];
  for (const [name, valid] of cases) assert.equal(isValidUsername(name), valid, JSON.stringify(name));
});

test("sign-in takes 6 characters, creating an account needs 10, a match and a username", () => {
  const form = { email: "a@example.test", password: "secret", confirmation: "secret", username: "alice" };
  assert.equal(authFormProblem("signin", form), "");
  assert.equal(authFormProblem("other", form), "");
  assert.equal(authFormProblem("signup", form), "Enter your email and a password with at least 10 characters.");
  const long = { ...form, password: "long enough 1", confirmation: "long enough 1" };
  assert.equal(authFormProblem("signup", long), "");
  assert.equal(authFormProblem("signup", { ...long, confirmation: "long enough 2" }), "Those passwords do not match.");
  assert.match(authFormProblem("signup", { ...long, username: "a\u200bb" }), /Choose a username/);
  assert.match(authFormProblem("signin", { ...form, email: "   " }), /at least 6 characters/);
  // Passwords are never trimmed: six spaces are six characters.
  assert.equal(authFormProblem("signin", { ...form, password: "      " }), "");
});

test("the prompt is due at or after the stored time; unreadable values are due", () => {
  assert.equal(authPromptIsDue(null, 5), true);
  assert.equal(authPromptIsDue("garbage", 5), true);
  assert.equal(authPromptIsDue("5", 5), true);
  assert.equal(authPromptIsDue("6", 5), false);
});

test("backup counts use the singular for exactly one", () => {
  assert.equal(backupCountMessage(0), "No daily backup has been created yet.");
  assert.equal(backupCountMessage(1), "1 private daily backup available.");
  assert.equal(backupCountMessage(2), "2 private daily backups available.");
});
