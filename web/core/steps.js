// Long passes over a whole board (validating or preparing an imported file of 200,000 cards)
// are written as generators that yield between slices of work. The same pass then runs at once
// where nothing waits on it (tests, the worker) or paced, giving the page back to the browser
// between slices so input, timers and painting carry on.

// Runs `steps` to the end at once and returns what it returns.
export function runSteps(steps) {
  for (;;) {
    const next = steps.next();
    if (next.done) return next.value;
  }
}

const SLICE_MS = 12;

// Resolves in a later task, after the browser has had its turn (input, timers, a frame).
export function breather() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// Runs `steps`, letting the page have its turn whenever a slice has taken SLICE_MS. An
// exception thrown by the pass rejects the returned promise.
export async function runStepsPaced(steps, pause = breather) {
  let sliceStart = performance.now();
  for (;;) {
    const next = steps.next();
    if (next.done) return next.value;
    if (performance.now() - sliceStart >= SLICE_MS) {
      await pause();
      sliceStart = performance.now();
    }
  }
}
