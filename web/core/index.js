// TambryCore: the pure rules shared by the page and the background worker. Nothing here
// touches the DOM, storage or timers, so every rule is tested directly under Node.
export * from "./constants.js";
export * from "./ids.js";
