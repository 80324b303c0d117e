// Views register their renderer here; render() hands the main area to the one selected.
const renderers = new Map();

export function registerView(viewId, renderer) {
  renderers.set(viewId, renderer);
}

export function viewRenderer(viewId) {
  return renderers.get(viewId) || renderers.get("board");
}
