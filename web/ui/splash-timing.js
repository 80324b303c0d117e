window.__tambrySplashShownAt = performance.now();
