// Access tokens signed like the cloud stand-in's own (HS256), for tests that need a token the
// service would never hand out: expired, for another user, or signed with a wrong secret.
import { createHmac } from "node:crypto";

function base64url(value) {
  return Buffer.from(typeof value === "string" ? value : JSON.stringify(value)).toString("base64url");
}

export function signToken(claims, secret) {
  const input = `${base64url({ alg: "HS256", typ: "JWT" })}.${base64url(claims)}`;
  return `${input}.${createHmac("sha256", secret).update(input).digest("base64url")}`;
}

export function userClaims(userId, overrides = {}) {
  const now = Math.floor(Date.now() / 1000);
  return { sub: userId, role: "authenticated", aud: "authenticated", iat: now, exp: now + 600, ...overrides };
}
