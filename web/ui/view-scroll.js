// Scroll positions of the views other than the board, kept per view for the life of the page:
// the main area's own and those of the inner scrollers marked with `data-scroll-key`. The shell
// remembers the shown view's positions before every redraw; the view puts them back once drawn.
import { refreshVirtualWindow } from "./virtual-list.js";

const positions = new Map();

export function rememberViewScroll(main) {
  const view = main.dataset.scrollView;
  if (!view) return;
  delete main.dataset.scrollView;
  const inner = {};
  for (const node of main.querySelectorAll("[data-scroll-key]")) {
    inner[node.dataset.scrollKey] = { top: node.scrollTop, left: node.scrollLeft };
  }
  positions.set(view, { top: main.scrollTop, left: main.scrollLeft, inner });
}

export function restoreViewScroll(main, view) {
  main.dataset.scrollView = view;
  const saved = positions.get(view);
  if (!saved) {
    main.scrollTop = 0;
    return;
  }
  const apply = () => {
    main.scrollTop = saved.top;
    main.scrollLeft = saved.left;
    for (const node of main.querySelectorAll("[data-scroll-key]")) {
      const offsets = saved.inner[node.dataset.scrollKey];
      if (!offsets) continue;
      node.scrollTop = offsets.top;
      node.scrollLeft = offsets.left;
      if (node.classList.contains("card-list")) refreshVirtualWindow(node);
    }
  };
  // Once now for what is already laid out, once after the frame for the mounted card windows.
  apply();
  requestAnimationFrame(apply);
}
