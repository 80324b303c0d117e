// Entry point of the page's main script.
