// Reads a deployment settings profile (settings/<profile>.json) and checks its shape, so a
// mistyped profile fails the build with a clear message instead of producing a broken page.
import { readFileSync } from "node:fs";
import { join } from "node:path";

const PROFILE_NAME = /^[a-z0-9][a-z0-9_-]*$/;

function text(value, path) {
  if (value === undefined || value === null) return "";
  if (typeof value !== "string") throw new Error(`settings: ${path} must be text`);
  return value.trim();
}

export function parseSettings(raw, source) {
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) {
    throw new Error(`settings: ${source} must hold a JSON object`);
  }
  const cloud = raw.cloud && typeof raw.cloud === "object" ? raw.cloud : {};
  const update = raw.update && typeof raw.update === "object" ? raw.update : {};
  const settings = {
    cloud: { url: text(cloud.url, "cloud.url"), publishableKey: text(cloud.publishableKey, "cloud.publishableKey") },
    workerUrl: text(raw.workerUrl, "workerUrl"),
    publicAppUrl: text(raw.publicAppUrl, "publicAppUrl"),
    discordClientId: text(raw.discordClientId, "discordClientId"),
    update: {
      endpoint: text(update.endpoint, "update.endpoint"),
      publicKey: text(update.publicKey, "update.publicKey"),
    },
    appIdentifier: text(raw.appIdentifier, "appIdentifier"),
    maker: text(raw.maker, "maker"),
  };
  for (const [path, value] of [
    ["cloud.url", settings.cloud.url],
    ["workerUrl", settings.workerUrl],
    ["publicAppUrl", settings.publicAppUrl],
    ["update.endpoint", settings.update.endpoint],
  ]) {
    if (value && !/^https?:\/\/[^\s/]+/i.test(value)) {
      throw new Error(`settings: ${path} must be an http or https address`);
    }
  }
  if (!/^[A-Za-z][\w-]*(\.[A-Za-z][\w-]*){2,}$/.test(settings.appIdentifier)) {
    throw new Error("settings: appIdentifier must be a reverse-domain identifier such as com.example.desktop");
  }
  return settings;
}

export function loadSettings(profile, rootDir) {
  if (!PROFILE_NAME.test(profile)) throw new Error(`settings: invalid profile name "${profile}"`);
  const file = join(rootDir, "settings", `${profile}.json`);
  let raw;
  try {
    raw = JSON.parse(readFileSync(file, "utf8"));
  } catch (error) {
    throw new Error(`settings: cannot read ${file}: ${error.message}`, { cause: error });
  }
  return parseSettings(raw, file);
}
