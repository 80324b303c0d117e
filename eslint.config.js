import js from "@eslint/js";
import globals from "globals";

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
    files: ["**/*.mjs", "**/*.test.js", "eslint.config.js", "scripts/**", "bench/**", "tests/**"],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    files: ["web/ui/splash-timing.js"],
    languageOptions: { sourceType: "script" },
  },
];
