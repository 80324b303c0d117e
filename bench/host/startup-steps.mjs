// Where start-up time goes, from the page's "tambry:<step>" marks (times since navigation):
// shared by the desktop and browser start-up benchmarks.
const STEPS = [
  ["host", "host process start to navigation"],
  ["page", "navigation to the splash (page and style sheet)"],
  ["scripts", "scripts loaded, parsed and run to the main script"],
  ["wiring", "legacy copy, theme, features and controls wired"],
  ["hydration", "hydration from the object database and the start-up write"],
  ["render", "first render"],
  ["splash", "splash held (its animation plays at least 1,600 ms)"],
  ["paint", "paint of the usable frame"],
];

// `report` is what the page answers once usable: { origin, splashShown, painted, marks };
// `startedAt` the wall-clock time the process was started, or undefined in a browser.
export function startupSteps({ origin, splashShown, painted, marks }, startedAt) {
  const steps = {
    page: splashShown,
    scripts: marks["main-script"] - splashShown,
    wiring: marks["script-ready"] - marks["main-script"],
    hydration: marks.hydrated - marks["script-ready"],
    render: marks.rendered - marks.hydrated,
    splash: marks.usable - marks.rendered,
    paint: painted - marks.usable,
  };
  if (startedAt !== undefined) steps.host = origin - startedAt;
  return steps;
}

// One line per step: the median over `runs` (each a startupSteps result).
export function stepLines(runs, median) {
  return STEPS.filter(([key]) => key in runs[0]).map(
    ([key, label]) => `${label}: ${median(runs.map((run) => run[key])).toFixed(0)} ms`,
  );
}
