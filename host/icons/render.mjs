// Renders the application icons from the same mark as the page (web/assets/mark.mjs) with
// rsvg-convert, and packs icon.ico with ImageMagick. The PNGs and the .ico are committed; run
// `node host/icons/render.mjs` after changing the mark.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { markSvg } from "../../web/assets/mark.mjs";

const iconDir = dirname(fileURLToPath(import.meta.url));
const work = mkdtempSync(join(tmpdir(), "tambry-icons-"));
try {
  const source = join(work, "mark.svg");
  writeFileSync(source, markSvg({ size: 512 }));
  const render = (size, target) =>
    execFileSync("rsvg-convert", ["-w", String(size), "-h", String(size), "-o", target, source]);
  render(32, join(iconDir, "32x32.png"));
  render(128, join(iconDir, "128x128.png"));
  render(256, join(iconDir, "128x128@2x.png"));
  // The Windows icon group: six images, 16 to 256 pixels.
  const sizes = [16, 24, 32, 48, 64, 256];
  const layers = sizes.map((size) => {
    const layer = join(work, `${size}.png`);
    render(size, layer);
    return layer;
  });
  execFileSync("convert", [...layers, join(iconDir, "icon.ico")]);
} finally {
  rmSync(work, { recursive: true, force: true });
}
