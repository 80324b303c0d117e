// Shared helpers of the cloud integration tests: the running dev stack's address and keys (read
// from its state directory, made per run), clients of the real library, and throwaway users.
import { randomUUID } from "node:crypto";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { createClient } from "@supabase/supabase-js";
import WebSocket from "ws";
import { signToken as signWith, userClaims } from "./jwt.mjs";

export const stackDir = process.env.DEV_STACK_DIR || join(import.meta.dirname, "../../.dev-stack");
export const stack = JSON.parse(readFileSync(join(stackDir, "stack.json"), "utf8"));

export function client(key = stack.publishableKey) {
  return createClient(stack.url, key, {
    auth: { persistSession: false, autoRefreshToken: false, storageKey: `tambry-test-${randomUUID()}` },
    realtime: { transport: WebSocket, heartbeatIntervalMs: 5000 },
  });
}

export function uniqueEmail(label = "user") {
  return `${label}-${randomUUID().slice(0, 8)}@example.test`;
}

// A signed-up and signed-in user with its own client.
export async function newUser(label = "user") {
  const supabase = client();
  const email = uniqueEmail(label);
  const password = `pw-${randomUUID()}`;
  const { data, error } = await supabase.auth.signUp({ email, password, options: { data: { name: label } } });
  if (error) throw error;
  return { supabase, email, password, user: data.user, session: data.session };
}

// A token signed like the service's own, with the claims given (or signed with a wrong secret).
export function signToken(claims, secret = stack.jwtSecret) {
  return signWith(claims, secret);
}

export { userClaims };

// A raw request with the publishable key, for what the library never sends.
export function rawFetch(path, { headers = {}, ...options } = {}) {
  return fetch(`${stack.url}${path}`, { ...options, headers: { apikey: stack.publishableKey, ...headers } });
}

export function waitFor(predicate, timeoutMs, what) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const timer = setInterval(() => {
      if (predicate()) {
        clearInterval(timer);
        resolve(Date.now() - started);
      } else if (Date.now() - started > timeoutMs) {
        clearInterval(timer);
        reject(new Error(`timed out waiting for ${what}`));
      }
    }, 10);
  });
}
