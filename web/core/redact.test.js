import { test } from "node:test";
import assert from "node:assert/strict";
import { DIAGNOSTIC_MESSAGE_LIMIT, diagnosticArea, redactDiagnosticMessage } from "./redact.js";

test("redactDiagnosticMessage removes credentials and keeps the rest", () => {
  const jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjMifQ.c2lnbmF0dXJl_-x";
  const cases = [
    [`Authorization: Bearer ${jwt}`, "Authorization: Bearer [redacted]"],
    [`authorization: bearer\t${jwt} failed`, "authorization: Bearer [redacted] failed"],
    ["BEARER abc+/def== then", "Bearer [redacted] then"],
    ["key sb_publishable_AbC123_xyz-9 leaked", "key [redacted Supabase key] leaked"],
    ["sb_secret_N7UND0UgjKTVK-Uodkm0Hg_xSvEMPvz", "[redacted Supabase key]"],
    ["sb_anything_else stays", "sb_anything_else stays"],
    [
      "GET https://x.test/v1?access_token=abc.def&limit=5 failed",
      "GET https://x.test/v1?access_token=[redacted]&limit=5 failed",
    ],
    ["https://x.test/?a=1&TOKEN=s3cr3t&b=2", "https://x.test/?a=1&TOKEN=[redacted]&b=2"],
    ["https://x.test/?apikey=k1&Key=k2 end", "https://x.test/?apikey=[redacted]&Key=[redacted] end"],
    [
      "https://x.test/cb#access_token=t1&refresh_token=t2",
      "https://x.test/cb#access_token=[redacted]&refresh_token=[redacted]",
    ],
    ["https://x.test/?monkey=1&keyboard=2&token_type=bearer", "https://x.test/?monkey=1&keyboard=2&token_type=bearer"],
    ["token=abc without a separator", "token=abc without a separator"],
    ["", "Unknown error"],
    [null, "Unknown error"],
    [undefined, "Unknown error"],
    [404, "404"],
  ];
  for (const [input, expected] of cases) assert.equal(redactDiagnosticMessage(input), expected, String(input));
});

test("redactDiagnosticMessage cuts to 600 characters after redacting", () => {
  const long = `Bearer ${"t".repeat(700)} ${"x".repeat(700)}`;
  const result = redactDiagnosticMessage(long);
  assert.equal(result.length, DIAGNOSTIC_MESSAGE_LIMIT);
  assert.ok(result.startsWith("Bearer [redacted] xxx"));
  assert.equal(redactDiagnosticMessage("y".repeat(600)).length, 600);
});

test("diagnosticArea cuts to 40 characters and names empty areas App", () => {
  assert.equal(diagnosticArea("Local persistence"), "Local persistence");
  assert.equal(diagnosticArea("a".repeat(45)), "a".repeat(40));
  assert.equal(diagnosticArea(""), "App");
  assert.equal(diagnosticArea(undefined), "App");
});
