// Builds the front end into build/web/: exactly the files the desktop host embeds and the
// browser edition serves. Run as `node web/build.mjs [--profile NAME] [--out DIR]`.
//
// The page loads classic scripts in a fixed order (splash timing, cloud client library, cloud
// configuration, core.js, start.js, which then loads app.js and bridge.js, or viewer.js alone for
// a share link), so every bundle is an IIFE. The page's imports
// of web/core/ are mapped onto the TambryCore global that core.js defines, so each rule
// exists once in the page; the worker loads the same core.js with importScripts.
import { build } from "esbuild";
import { execFileSync } from "node:child_process";
import { cpSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { loadSettings } from "../scripts/lib/settings.mjs";
import { renderAssets } from "./assets/render.mjs";
import { APP_BUILD } from "./core/constants.js";

const webDir = dirname(fileURLToPath(import.meta.url));
const rootDir = resolve(webDir, "..");
const coreDir = join(webDir, "core");

function argValue(name, fallback) {
  const index = process.argv.indexOf(name);
  return index > 0 && process.argv[index + 1] ? process.argv[index + 1] : fallback;
}

const profile = argValue("--profile", process.env.PROFILE || "local");
const outDir = resolve(argValue("--out", join(rootDir, "build", "web")));
const settings = loadSettings(profile, rootDir);

// Resolves page imports of web/core/* to the TambryCore global instead of bundling them again.
const coreAsGlobal = {
  name: "core-as-global",
  setup(pluginBuild) {
    pluginBuild.onResolve({ filter: /^\.{1,2}\// }, (args) => {
      const target = resolve(args.resolveDir, args.path);
      if (!relative(coreDir, target).startsWith("..")) {
        return { path: "TambryCore", namespace: "tambry-core-global" };
      }
      return undefined;
    });
    pluginBuild.onLoad({ filter: /.*/, namespace: "tambry-core-global" }, () => ({
      contents: "module.exports = globalThis.TambryCore;",
      loader: "js",
    }));
  },
};

const common = {
  bundle: true,
  format: "iife",
  target: "es2022",
  charset: "utf8",
  legalComments: "none",
  minify: process.env.TAMBRY_MINIFY !== "0",
  logLevel: "warning",
};

// The shared viewer is public and runs without the owner's workspace: its bundle may hold the
// sharing folder, the pure model rules and the few drawing helpers it shares with the board,
// never the store, the sync, the commit path or the editor.
const VIEWER_INPUTS = [
  /^web\/sharing\/[^/]+\.js$/,
  /^web\/model\/(?:card-front|cards|format|lookups|normalize|state)\.js$/,
  /^web\/storage\/(?:diagnostics|notices)\.js$/,
  /^web\/ui\/(?:dom|focus-return|splash|virtual-list)\.js$/,
  /^tambry-core-global:/,
];

function checkViewerInputs(inputs) {
  const stray = inputs.filter((input) => !VIEWER_INPUTS.some((allowed) => allowed.test(input)));
  if (stray.length) throw new Error(`the viewer bundle must not include ${stray.join(", ")}`);
}

async function buildScripts() {
  await build({
    ...common,
    entryPoints: [join(coreDir, "index.js")],
    globalName: "TambryCore",
    outfile: join(outDir, "core.js"),
  });
  // Further page scripts join this list when they exist; an entry named here that is missing
  // fails the build rather than shipping a page without it. The analysis worker imports nothing:
  // it loads core.js itself, so the rules exist once in the build.
  // The storage worker bundles model and storage code, whose core imports must find TambryCore
  // when the bundle starts: core.js (with the worker's own build query) is loaded in front.
  const loadsCore = { js: "importScripts(`core.js${self.location.search}`);" };
  for (const [entry, outName, banner] of [
    [join(webDir, "sharing", "page-chooser.js"), "start.js"],
    [join(webDir, "ui", "main.js"), "app.js"],
    [join(webDir, "sharing", "viewer-main.js"), "viewer.js"],
    [join(webDir, "triage", "analysis-worker.js"), "worker.js"],
    [join(webDir, "storage", "storage-worker.js"), "storage-worker.js", loadsCore],
    [join(webDir, "bridge", "desktop.js"), "bridge.js"],
  ]) {
    if (!existsSync(entry)) throw new Error(`missing entry point ${relative(rootDir, entry)}`);
    const result = await build({
      ...common,
      entryPoints: [entry],
      plugins: [coreAsGlobal],
      banner,
      metafile: true,
      outfile: join(outDir, outName),
    });
    if (outName === "viewer.js") checkViewerInputs(Object.keys(result.metafile.inputs));
  }
  await build({
    ...common,
    entryPoints: [join(webDir, "styles", "index.css")],
    outfile: join(outDir, "styles.css"),
  });
}

// The splash animation's source is set only once start-up asks for it, and the splash then stays
// at least its minimum time from the animation's load: fetching the file while the scripts load
// keeps that load off the time to a usable board. The address carries the same build tag.
function writePage() {
  const motion = `assets/tambry-intro.webp?v=${encodeURIComponent(APP_BUILD)}`;
  const html = readFileSync(join(webDir, "index.html"), "utf8");
  const stylesheet = '<link rel="stylesheet" href="styles.css" />';
  if (!html.includes(stylesheet)) throw new Error("index.html has no style sheet link to place the preload before");
  const preload = `<link rel="preload" as="image" type="image/webp" href="${motion}" />\n    `;
  writeFileSync(join(outDir, "index.html"), html.replace(stylesheet, preload + stylesheet));
}

function writeStaticFiles() {
  writePage();
  cpSync(join(webDir, "ui", "splash-timing.js"), join(outDir, "splash-timing.js"));
  // The triage analysis's background vocabulary, fetched by the analysis worker when it runs.
  cpSync(join(webDir, "core", "triage-vocabulary.json"), join(outDir, "triage-vocabulary.json"));
  const clientLibrary = join(rootDir, "node_modules", "@supabase", "supabase-js", "dist", "umd", "supabase.js");
  cpSync(clientLibrary, join(outDir, "supabase.js"));
  const cloudConfig = { url: settings.cloud.url, publishableKey: settings.cloud.publishableKey };
  writeFileSync(
    join(outDir, "cloud-config.js"),
    `window.WORKBENCH_CLOUD_CONFIG = Object.freeze(${JSON.stringify(cloudConfig)});\n` +
      `window.TAMBRY_SETTINGS = Object.freeze(${JSON.stringify({
        workerUrl: settings.workerUrl,
        publicAppUrl: settings.publicAppUrl,
        discordClientId: settings.discordClientId,
      })});\n`,
  );
}

function checkNoInlineScript() {
  const html = readFileSync(join(outDir, "index.html"), "utf8");
  for (const match of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)) {
    if (!/\bsrc=/.test(match[1]) || match[2].trim() !== "") {
      throw new Error("index.html must not contain inline scripts");
    }
  }
}

rmSync(outDir, { recursive: true, force: true });
mkdirSync(join(outDir, "assets"), { recursive: true });
await buildScripts();
writeStaticFiles();
renderAssets(join(webDir, "assets"), join(outDir, "assets"), (tool, args) =>
  execFileSync(tool, args, { stdio: ["ignore", "ignore", "pipe"] }),
);
checkNoInlineScript();
const files = readdirSync(outDir, { recursive: true }).filter((name) => !name.endsWith("assets"));
console.log(`web build (${profile}): ${files.length} files in ${relative(rootDir, outDir)}`);
