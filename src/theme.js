"use strict";
// Applies the chosen theme to the page's root element (data-theme picks the
// palette in theme.css, data-family the mascot drawing) and follows live
// theme changes from the settings card.
(function () {
  const root = document.documentElement;
  const DEFAULT = "quab-yellow";
  const SWAP_MS = 500;  // the main page animates the mascot bubble this long

  function applyTheme(id) {
    root.setAttribute("data-theme", id);
    root.setAttribute("data-family", id.split("-")[0]);
  }

  let id = DEFAULT;
  try {
    const stored = JSON.parse(localStorage.getItem("quab.theme"));
    if (typeof stored === "string" && stored) id = stored;
  } catch (e) { /* unreadable storage or bad JSON: the default theme */ }
  applyTheme(id);

  const P = window.__PELMORAN__;
  if (!P || !P.event) return;
  let swapTimer = 0;
  Promise.resolve(P.event.listen("quab://setting", (e) => {
    const change = e && e.payload;
    if (!change || change.key !== "theme" || typeof change.value !== "string" || !change.value) return;
    root.classList.add("theme-swap");
    applyTheme(change.value);
    clearTimeout(swapTimer);
    swapTimer = setTimeout(() => root.classList.remove("theme-swap"), SWAP_MS);
  })).catch(() => {});
})();
