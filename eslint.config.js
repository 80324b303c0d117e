import js from "@eslint/js";
import importX from "eslint-plugin-import-x";
import globals from "globals";

// The front end's layers, lowest first. A folder may import its own folder and the folders
// listed for it; nothing below web/ui may reach the page's interface, so data flows one way:
// core ← model ← storage ← cloud ← app ← ui (and the feature folders that draw their own views).
const LAYERS = {
  core: [],
  model: ["core"],
  storage: ["core", "model"],
  cloud: ["core", "model", "storage"],
  app: ["core", "model", "storage", "cloud"],
};
const ALL_FOLDERS = ["core", "model", "storage", "cloud", "app", "ui", "sharing", "triage", "integrations", "bridge"];

function layerRules(folder, allowed) {
  const forbidden = ALL_FOLDERS.filter((other) => other !== folder && !allowed.includes(other));
  return {
    files: [`web/${folder}/**/*.js`],
    ignores: ["web/**/*.test.js"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              group: forbidden.map((other) => `**/${other}/*`),
              message: `web/${folder} may import only ${[folder, ...allowed].join(", ")}.`,
            },
          ],
        },
      ],
    },
  };
}

export default [
  { ignores: ["build/**", "node_modules/**", ".dev-stack/**", "host/build*/**", "services/**/build*/**"] },
  js.configs.recommended,
  {
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: "module",
      globals: { ...globals.browser },
    },
    rules: {
      "no-undef": "error",
      "no-unused-vars": ["error", { argsIgnorePattern: "^_", caughtErrors: "none" }],
    },
  },
  {
    files: ["web/**/*.js"],
    plugins: { "import-x": importX },
    rules: {
      "import-x/no-cycle": ["error", { ignoreExternal: true }],
      "import-x/no-unresolved": "error",
    },
  },
  ...Object.entries(LAYERS).map(([folder, allowed]) => layerRules(folder, allowed)),
  // Below the interface nothing draws: the page's document is reached only from web/ui.
  {
    files: ["web/{core,model,storage,cloud,app}/**/*.js"],
    ignores: ["web/**/*.test.js"],
    rules: {
      "no-restricted-globals": [
        "error",
        ...["document", "window", "HTMLElement", "requestAnimationFrame"].map((name) => ({
          name,
          message: "Only web/ui touches the page; report through web/storage/notices.js instead.",
        })),
      ],
    },
  },
  // The core rules run in the page and in the background worker alike: no page, no timers.
  {
    files: ["web/core/**/*.js"],
    ignores: ["web/core/**/*.test.js"],
    languageOptions: { globals: { ...globals.es2021, crypto: "readonly" } },
  },
  {
    files: ["**/*.mjs", "**/*.test.js", "eslint.config.js", "scripts/**", "bench/**", "tests/**"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    files: ["web/triage/analysis-worker.js"],
    languageOptions: { sourceType: "script", globals: { ...globals.worker } },
  },
  {
    files: ["web/ui/splash-timing.js"],
    languageOptions: { sourceType: "script" },
  },
];
