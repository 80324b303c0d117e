// `make serve`: the browser edition of build/web on loopback. PORT picks the port (default 8420).
import { resolve } from "node:path";
import { loadSettings } from "./lib/settings.mjs";
import { startStaticServer } from "./lib/static-server.mjs";

const root = resolve(import.meta.dirname, "..");
const settings = loadSettings(process.env.PROFILE || "local", root);
const port = Number(process.env.PORT || 8420);
const { url } = await startStaticServer({ root: resolve(root, "build", "web"), port, settings });
console.log(`Tambry (browser edition) is running at ${url}  (Ctrl+C to stop)`);
