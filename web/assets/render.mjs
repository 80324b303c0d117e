// Rasterises the Tambry mark into the page's images with rsvg-convert and img2webp (Debian's
// librsvg2-bin and webp packages): the logo, the favicon, the splash's static start and
// failure marks and its animated mark, which plays once and holds its last frame.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { markSvg } from "./mark.mjs";

const FRAME_COUNT = 30;
const FRAME_MS = 40;
const SPLASH_SIZE = 256;

export function renderAssets(_sourceDir, outDir, run) {
  const work = mkdtempSync(join(tmpdir(), "tambry-assets-"));
  try {
    const rasterise = (svg, size, target) => {
      const source = join(work, "source.svg");
      writeFileSync(source, svg);
      run("rsvg-convert", ["-w", String(size), "-h", String(size), "-o", target, source]);
    };
    rasterise(markSvg(), 256, join(outDir, "tambry-icon-trimmed.png"));
    rasterise(markSvg(), 64, join(outDir, "tambry-favicon-trimmed.png"));
    rasterise(markSvg({ progress: 0 }), SPLASH_SIZE, join(outDir, "tambry-intro-start.png"));
    rasterise(markSvg(), SPLASH_SIZE, join(outDir, "tambry-intro-poster.png"));

    const frames = [];
    for (let index = 0; index < FRAME_COUNT; index += 1) {
      const frame = join(work, `frame-${String(index).padStart(3, "0")}.png`);
      const svg = markSvg({ progress: index / (FRAME_COUNT - 1) });
      writeFileSync(join(work, "frame.svg"), svg);
      run("rsvg-convert", ["-w", String(SPLASH_SIZE), "-h", String(SPLASH_SIZE), "-o", frame, join(work, "frame.svg")]);
      frames.push(frame);
    }
    run("img2webp", [
      "-loop",
      "1",
      "-lossy",
      "-q",
      "82",
      "-d",
      String(FRAME_MS),
      ...frames,
      "-o",
      join(outDir, "tambry-intro.webp"),
    ]);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}
