// The host as the desktop tests build it: its update endpoint a loopback address of the test,
// with a signing key made here by minisign, and the test seams compiled in (file dialogs
// answered from TAMBRY_TEST_SAVE_PATH / TAMBRY_TEST_PICK_PATH, and the notification recorder).
// One build directory serves every test file; only the settings change between them.
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const buildDir = join(root, "build", "host-test");

export function buildTestHost(work, updateEndpoint) {
  const secretKey = join(work, "key.sec");
  const publicKey = join(work, "key.pub");
  execFileSync("minisign", ["-G", "-W", "-p", publicKey, "-s", secretKey], { stdio: "ignore" });
  const local = JSON.parse(readFileSync(join(root, "settings", "local.json"), "utf8"));
  const settings = {
    ...local,
    update: {
      endpoint: updateEndpoint,
      publicKey: readFileSync(publicKey).toString("base64"),
      allowLoopbackHttp: true,
    },
  };
  writeFileSync(join(work, "settings.json"), JSON.stringify(settings));
  execFileSync(
    "cmake",
    [
      "-S",
      join(root, "host"),
      "-B",
      buildDir,
      "-G",
      "Ninja",
      "-DCMAKE_BUILD_TYPE=Release",
      "-DTAMBRY_TEST_SEAMS=ON",
      `-DTAMBRY_SETTINGS_OVERRIDE=${join(work, "settings.json")}`,
    ],
    { stdio: "ignore" },
  );
  execFileSync("ninja", ["-C", buildDir, "-j2", "--quiet", "tambry", "tambry-test-notifier"], {
    stdio: ["ignore", "ignore", "inherit"],
  });
  return {
    binary: join(buildDir, "tambry"),
    notifier: join(buildDir, "tambry-test-notifier"),
    appIdentifier: settings.appIdentifier,
    secretKey,
  };
}
