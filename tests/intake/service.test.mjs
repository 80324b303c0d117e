// The service's front door on both instances: health, CORS, the bearer check, error bodies and
// hostile requests, after which the service still answers.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { describe, test } from "node:test";
import { intake, intakeUrls, signToken, userClaims } from "./stack.mjs";

describe("intake service", () => {
  test("every instance answers /health without a token, with CORS", async () => {
    for (const [instance] of intakeUrls.entries()) {
      const res = await intake("/health", { instance, headers: { origin: "http://127.0.0.1:8420" } });
      assert.equal(res.status, 200);
      assert.deepEqual(res.body, { ok: true });
      assert.equal(res.headers.get("access-control-allow-origin"), "*");
    }
  });

  test("a preflight names the path's methods and the headers the page sends", async () => {
    const res = await intake("/api/ai-config", { method: "OPTIONS", headers: { origin: "http://x.test" } });
    assert.equal(res.status, 204);
    assert.equal(res.headers.get("access-control-allow-methods"), "GET, POST, DELETE, OPTIONS");
    assert.match(res.headers.get("access-control-allow-headers"), /authorization/);
    assert.match(res.headers.get("access-control-allow-headers"), /content-type/);
  });

  test("a missing, malformed, foreign, expired or non-user token gets 401 with the error body", async () => {
    const id = randomUUID();
    const cases = [
      ["missing", undefined, "auth_required", "Sign in to Tambry first."],
      ["garbage", "not-a-token", "auth_invalid", "Sign in to Tambry again."],
      [
        "another project's secret",
        signToken(userClaims(id), "x".repeat(64)),
        "auth_invalid",
        "Sign in to Tambry again.",
      ],
      [
        "expired",
        signToken(userClaims(id, { exp: Math.floor(Date.now() / 1000) - 5 })),
        "auth_expired",
        "Sign in to Tambry again.",
      ],
      [
        "anonymous key",
        signToken({ role: "anon", exp: Math.floor(Date.now() / 1000) + 60 }),
        "auth_invalid",
        "Sign in to Tambry again.",
      ],
    ];
    const endpoints = [
      ["/api/ai-config", "GET", undefined],
      ["/api/ai-config", "POST", { apiKey: "", model: "gpt-5-mini" }],
      ["/api/ai-config", "DELETE", undefined],
      ["/api/ai-triage", "POST", { boardId: "b", cardIds: ["c"] }],
    ];
    for (const [name, token, code, error] of cases) {
      for (const [path, method, body] of endpoints) {
        const res = await intake(path, { token, method, body });
        assert.equal(res.status, 401, `${name} ${method} ${path}`);
        assert.deepEqual(res.body, { error, code }, `${name} ${method} ${path}`);
      }
    }
  });

  test("unknown paths and methods get JSON errors", async () => {
    const cases = [
      ["/api/nothing", "GET", 404, "not_found"],
      ["/health", "POST", 405, "method_not_allowed"],
      ["/api/ai-triage", "GET", 405, "method_not_allowed"],
    ];
    for (const [path, method, status, code] of cases) {
      const res = await intake(path, { method });
      assert.equal(res.status, status, path);
      assert.equal(res.body.code, code, path);
      assert.equal(typeof res.body.error, "string");
    }
  });

  test("hostile bodies are refused clearly and the service stays up", async () => {
    const token = signToken(userClaims(randomUUID()));
    const deep = "[".repeat(100000) + "]".repeat(100000);
    const cases = [
      ["nested 100,000 deep", deep, 400, "bad_json"],
      ["nested inside an object", `{"boardId":${deep}}`, 400, "bad_json"],
      ["not JSON", "{boardId:", 400, "bad_json"],
      ["not an object", "[1,2]", 400, "bad_json"],
      ["10 MB", JSON.stringify({ boardId: "b", pad: "x".repeat(10 * 1024 * 1024) }), 413, "body_too_large"],
    ];
    for (const [name, raw, status, code] of cases) {
      const res = await intake("/api/ai-triage", { token, raw }).catch((error) => ({ status: 0, error }));
      assert.equal(res.status, status, name);
      assert.equal(res.body.code, code, name);
    }
    for (const [instance] of intakeUrls.entries()) assert.equal((await intake("/health", { instance })).status, 200);
  });
});
