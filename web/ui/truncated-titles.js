// List and stage titles are cut with an ellipsis when the column is too narrow for them. The
// pointer that reaches one gets the whole title as a tooltip, measured at that moment, so a
// title that fits carries no tooltip and drawing a board measures nothing.
const TRUNCATABLE = ".list-title";

function showWholeTitle(event) {
  const heading = event.target.closest?.(TRUNCATABLE);
  if (!heading) return;
  if (heading.scrollWidth > heading.clientWidth) heading.title = heading.textContent;
  else heading.removeAttribute("title");
}

export function wireTruncatedTitles() {
  document.addEventListener("pointerover", showWholeTitle);
}
