// Serves build/web to a browser on loopback: the browser edition (`make serve`) and the page
// under test. Unknown paths get the page document, as in the desktop host, and the page
// document carries the same content security policy (no inline script).
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, sep } from "node:path";

const CONTENT_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".json": "application/json; charset=utf-8",
  ".png": "image/png",
  ".webp": "image/webp",
  ".svg": "image/svg+xml",
};

function originOf(address) {
  try {
    const url = new URL(address);
    return url.origin;
  } catch {
    return "";
  }
}

export function contentSecurityPolicy(settings) {
  const connect = ["'self'"];
  const images = ["'self'", "data:", "blob:", "https:"];
  const cloud = originOf(settings.cloud.url);
  if (cloud) connect.push(cloud, cloud.replace(/^http/, "ws"));
  // Private images are shown from the cloud's signed addresses, also from a loopback stand-in.
  if (cloud) images.push(cloud);
  const worker = originOf(settings.workerUrl);
  if (worker) connect.push(worker);
  return [
    "default-src 'self'",
    "script-src 'self'",
    "worker-src 'self'",
    `connect-src ${connect.join(" ")}`,
    `img-src ${images.join(" ")}`,
    "style-src 'self' 'unsafe-inline'",
    "font-src 'self'",
    "object-src 'none'",
  ].join("; ");
}

export function startStaticServer({ root, port = 0, host = "127.0.0.1", settings }) {
  const policy = contentSecurityPolicy(settings);
  const server = createServer(async (request, response) => {
    let pathname;
    try {
      pathname = decodeURIComponent(new URL(request.url, "http://local").pathname);
    } catch {
      pathname = "/";
    }
    const relative = normalize(pathname).replace(/^([/\\])+/, "");
    let file = join(root, relative || "index.html");
    if (!file.startsWith(root + sep) && file !== root) file = join(root, "index.html");
    let body;
    try {
      body = await readFile(file);
    } catch {
      file = join(root, "index.html");
      body = await readFile(file);
    }
    const type = CONTENT_TYPES[extname(file)] || "application/octet-stream";
    const headers = { "Content-Type": type, "Cache-Control": "no-store" };
    if (type.startsWith("text/html")) headers["Content-Security-Policy"] = policy;
    response.writeHead(200, headers);
    response.end(request.method === "HEAD" ? undefined : body);
  });
  return new Promise((resolvePromise, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => {
      const address = server.address();
      resolvePromise({ server, url: `http://${host}:${address.port}/` });
    });
  });
}
