// The start-up splash: plays the animated mark for at least MINIMUM_SPLASH_VISIBLE_MS, falls
// back to the static failure mark when the animation cannot load, and never blocks the page
// (the style sheet fades the splash out and the shell in on its own as a last resort).
import { APP_BUILD } from "../core/constants.js";
import { byId } from "./dom.js";

export const MINIMUM_SPLASH_VISIBLE_MS = 1600;
export const SPLASH_FADE_MS = 650;

let dismissRequested = false;
let splashGone = null;
const gone = new Promise((resolve) => {
  splashGone = resolve;
});

// Resolves once the splash has left the page.
export function dismissStartupSplash() {
  const splash = byId("startupSplash");
  if (!splash || dismissRequested) {
    if (!splash) splashGone();
    return gone;
  }
  dismissRequested = true;
  const shownAt = Number.isFinite(window.__tambrySplashShownAt) ? window.__tambrySplashShownAt : performance.now();
  let scheduled = false;
  const schedule = (startTime) => {
    if (scheduled) return;
    scheduled = true;
    const wait = Math.max(0, MINIMUM_SPLASH_VISIBLE_MS - (performance.now() - startTime));
    setTimeout(() => {
      // From here the shell fades in and the fading splash lets clicks through to it.
      performance.mark("tambry:usable");
      document.body.classList.add("splash-ready");
      splash.classList.add("ready");
      setTimeout(() => {
        splash.remove();
        document.body.classList.remove("splash-active", "splash-ready");
        splashGone();
      }, SPLASH_FADE_MS);
    }, wait);
  };
  const showFailureMark = () => splash.classList.add("motion-unavailable");
  const motion = byId("startupMotion");
  if (!motion) {
    schedule(shownAt);
    return gone;
  }
  motion.addEventListener("error", () => {
    showFailureMark();
    schedule(shownAt);
  });
  motion.addEventListener("load", () => {
    splash.classList.add("motion-playing");
    schedule(performance.now());
  });
  motion.src = `${motion.dataset.src}?v=${encodeURIComponent(APP_BUILD)}`;
  setTimeout(() => {
    if (scheduled) return;
    showFailureMark();
    schedule(shownAt);
  }, MINIMUM_SPLASH_VISIBLE_MS);
  return gone;
}
