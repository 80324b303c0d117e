// How long the page was frozen: a timer in the page asks for a turn every 10 ms while long
// tasks are observed; the longest gap between two turns is the longest the page did not answer.
// The functions run in the page (pass them to page.evaluate, or as an init script).

// Starts the probe in the page; `stop()` in a later evaluate returns its figures.
export function startProbe() {
  const probe = { gaps: [], tasks: [], last: performance.now() };
  probe.timer = setInterval(() => {
    const now = performance.now();
    probe.gaps.push(now - probe.last);
    probe.last = now;
  }, 10);
  probe.observer = new PerformanceObserver((list) =>
    probe.tasks.push(...list.getEntries().map((entry) => entry.duration)),
  );
  probe.observer.observe({ type: "longtask" });
  globalThis.__pageProbe = probe;
}

export function stopProbe() {
  const probe = globalThis.__pageProbe;
  clearInterval(probe.timer);
  probe.observer.disconnect();
  return { longestGap: Math.max(0, ...probe.gaps), turns: probe.gaps.length, tasks: probe.tasks };
}

export function describeProbe(label, figures) {
  const tasks = figures.tasks.slice().sort((a, b) => b - a);
  return (
    `${label}: longest gap between probe turns ${figures.longestGap.toFixed(0)} ms over ${figures.turns} turns; ` +
    `${tasks.length} long tasks${
      tasks.length
        ? ` (longest ${tasks
            .slice(0, 5)
            .map((ms) => ms.toFixed(0))
            .join(", ")} ms)`
        : ""
    }`
  );
}
