"use strict";
// The 24 x 24 icons of the pages, as one hidden sprite that <use href="#i-...">
// draws: outlines take the stroke of the icon box, solid parts fill with its
// colour. Loaded first in the body, so the markup after it and the page's
// scripts find every icon.
(function () {
  const ICONS = {
    "i-prev":
      '<path d="M6.5 6v12" stroke-width="2.4"/>' +
      '<path d="M18.5 6.6v10.8a.9.9 0 0 1-1.4.75l-8.2-5.4a.9.9 0 0 1 0-1.5l8.2-5.4a.9.9 0 0 1 1.4.75z" fill="currentColor" stroke="none"/>',
    "i-next":
      '<path d="M17.5 6v12" stroke-width="2.4"/>' +
      '<path d="M5.5 6.6v10.8a.9.9 0 0 0 1.4.75l8.2-5.4a.9.9 0 0 0 0-1.5L6.9 5.85a.9.9 0 0 0-1.4.75z" fill="currentColor" stroke="none"/>',
    "i-play": '<path d="M8 5.7v12.6a1 1 0 0 0 1.52.85l10-6.3a1 1 0 0 0 0-1.7l-10-6.3A1 1 0 0 0 8 5.7z" fill="currentColor" stroke="none"/>',
    "i-pause":
      '<rect x="6.5" y="5" width="4" height="14" rx="1.3" fill="currentColor" stroke="none"/>' +
      '<rect x="13.5" y="5" width="4" height="14" rx="1.3" fill="currentColor" stroke="none"/>',
    "i-vol":
      '<path d="M3.8 9.6h3.1l4.6-3.9a.6.6 0 0 1 1 .46v11.68a.6.6 0 0 1-1 .46l-4.6-3.9H3.8a.8.8 0 0 1-.8-.8V10.4a.8.8 0 0 1 .8-.8z" fill="currentColor" fill-opacity=".18"/>' +
      '<path d="M15.8 9.2a4 4 0 0 1 0 5.6M18.6 6.6a7.6 7.6 0 0 1 0 10.8"/>',
    "i-vol-off":
      '<path d="M3.8 9.6h3.1l4.6-3.9a.6.6 0 0 1 1 .46v11.68a.6.6 0 0 1-1 .46l-4.6-3.9H3.8a.8.8 0 0 1-.8-.8V10.4a.8.8 0 0 1 .8-.8z" fill="currentColor" fill-opacity=".18"/>' +
      '<path d="M16 9.5l5 5M21 9.5l-5 5"/>',
    "i-bri":
      '<circle cx="12" cy="12" r="4.2" fill="currentColor" fill-opacity=".2"/>' +
      '<path d="M12 2.6v2.1M12 19.3v2.1M2.6 12h2.1M19.3 12h2.1M5.35 5.35l1.5 1.5M17.15 17.15l1.5 1.5M5.35 18.65l1.5-1.5M17.15 6.85l1.5-1.5"/>',
    "i-mix":
      '<path d="M6 3.5v7M6 15.5v5M12 3.5v2M12 10.5v10M18 3.5v9M18 17.5v3"/>' +
      '<circle cx="6" cy="13" r="2.5"/><circle cx="12" cy="8" r="2.5"/><circle cx="18" cy="15" r="2.5"/>',
    "i-dictate":
      '<path d="M6.5 4h11A2.5 2.5 0 0 1 20 6.5v7.5a2.5 2.5 0 0 1-2.5 2.5h-6.2L7 20v-3.5h-.5A2.5 2.5 0 0 1 4 14V6.5A2.5 2.5 0 0 1 6.5 4z"/>' +
      '<path d="M8.5 9.2v2.6M11 7.8v5.4M13.5 8.6v3.8M16 9.6v1.8"/>',
    "i-stop": '<rect x="6" y="6" width="12" height="12" rx="3" fill="currentColor" stroke="none"/>',
    "i-mic":
      '<rect x="9" y="3" width="6" height="11.5" rx="3" fill="currentColor" fill-opacity=".18"/>' +
      '<path d="M5.5 11.2a6.5 6.5 0 0 0 13 0M12 17.7V21M8.8 21h6.4"/>',
    "i-mic-off":
      '<path d="M15 10V6a3 3 0 0 0-5.8-1.1M9 9v2.5a3 3 0 0 0 4.9 2.3"/>' +
      '<path d="M18.5 11.2a6.5 6.5 0 0 1-.7 2.9M15.7 16.6A6.5 6.5 0 0 1 5.5 11.2M12 17.7V21M8.8 21h6.4M3.5 3.5l17 17"/>',
    "i-cam":
      '<rect x="2.8" y="6.5" width="13.2" height="11" rx="2.6" fill="currentColor" fill-opacity=".18"/>' +
      '<path d="M16 10.4l4.3-2.6a.6.6 0 0 1 .9.5v7.4a.6.6 0 0 1-.9.5L16 13.6z"/>',
    "i-cam-off":
      '<path d="M9.5 6.5h3.9A2.6 2.6 0 0 1 16 9.1v3.4M16 16.2a2.6 2.6 0 0 1-2.6 1.3H5.4a2.6 2.6 0 0 1-2.6-2.6V9.1A2.6 2.6 0 0 1 4.6 6.6"/>' +
      '<path d="M16 10.4l4.3-2.6a.6.6 0 0 1 .9.5v7.4a.6.6 0 0 1-.9.5L16 13.6M3 3l18 18"/>',
    "i-shot":
      '<path d="M4 8.5V6.2A2.2 2.2 0 0 1 6.2 4h2.3M15.5 4h2.3A2.2 2.2 0 0 1 20 6.2v2.3M20 15.5v2.3a2.2 2.2 0 0 1-2.2 2.2h-2.3M8.5 20H6.2A2.2 2.2 0 0 1 4 17.8v-2.3"/>' +
      '<circle cx="12" cy="12" r="3.3" fill="currentColor" fill-opacity=".2"/>',
    "i-ocr":
      '<path d="M4 8.5V6.2A2.2 2.2 0 0 1 6.2 4h2.3M15.5 4h2.3A2.2 2.2 0 0 1 20 6.2v2.3M20 15.5v2.3a2.2 2.2 0 0 1-2.2 2.2h-2.3M8.5 20H6.2A2.2 2.2 0 0 1 4 17.8v-2.3"/>' +
      '<path d="M8.6 8.8h6.8M12 8.8v6.8"/>',
    "i-pick":
      '<path d="M13.6 7.2l3.2 3.2-8.3 8.3a2 2 0 0 1-1.1.55l-2.6.4.4-2.6a2 2 0 0 1 .55-1.1z" fill="currentColor" fill-opacity=".18"/>' +
      '<path d="M11.8 5.4l6.8 6.8M15.2 8.8l2.6-2.6a1.95 1.95 0 0 0-2.75-2.75l-2.6 2.6"/>',
    "i-clip":
      '<rect x="4.8" y="4.6" width="14.4" height="16.6" rx="2.6" fill="currentColor" fill-opacity=".14"/>' +
      '<rect x="8.6" y="2.6" width="6.8" height="4" rx="1.4" fill="currentColor" stroke="none"/>' +
      '<path d="M8.8 11.2h6.4M8.8 15h4.2"/>',
    "i-sticky":
      '<path d="M6.5 4h11A1.5 1.5 0 0 1 19 5.5V14l-6 6H6.5A1.5 1.5 0 0 1 5 18.5v-13A1.5 1.5 0 0 1 6.5 4z" fill="currentColor" fill-opacity=".16"/>' +
      '<path d="M13 20v-4.5a1.5 1.5 0 0 1 1.5-1.5H19M8.5 8.5h7M8.5 11.5h4"/>',
    "i-search":
      '<circle cx="10.5" cy="10.5" r="6.6" fill="currentColor" fill-opacity=".14"/>' +
      '<path d="M15.4 15.4l5 5"/>',
    "i-more":
      '<rect x="4" y="4" width="6.6" height="6.6" rx="1.9"/>' +
      '<rect x="13.4" y="4" width="6.6" height="6.6" rx="1.9"/>' +
      '<rect x="4" y="13.4" width="6.6" height="6.6" rx="1.9"/>' +
      '<path d="M16.7 13.6v6.2M13.6 16.7h6.2"/>',
    "i-set":
      '<path d="M19.21 9.61L21.8 10.01L21.8 13.99L19.21 14.39L18.79 15.41L20.33 17.53L17.53 20.33L15.41 18.79L14.39 19.21L13.99 21.8L10.01 21.8L9.61 19.21L8.59 18.79L6.47 20.33L3.67 17.53L5.21 15.41L4.79 14.39L2.2 13.99L2.2 10.01L4.79 9.61L5.21 8.59L3.67 6.47L6.47 3.67L8.59 5.21L9.61 4.79L10.01 2.2L13.99 2.2L14.39 4.79L15.41 5.21L17.53 3.67L20.33 6.47L18.79 8.59Z" fill="currentColor" fill-opacity=".14"/>' +
      '<circle cx="12" cy="12" r="3"/>',
    "i-warn":
      '<path d="M10.4 4.6a1.85 1.85 0 0 1 3.2 0l7.6 13.2a1.85 1.85 0 0 1-1.6 2.8H4.4a1.85 1.85 0 0 1-1.6-2.8z" fill="currentColor" fill-opacity=".16"/>' +
      '<path d="M12 9.5v4.2M12 17v.1"/>',
    "i-check":
      '<circle cx="12" cy="12" r="9" fill="currentColor" fill-opacity=".16"/>' +
      '<path d="M8 12.4l2.8 2.8 5.4-5.6"/>',
    "i-down": '<path d="M12 4v11M7.5 10.5L12 15l4.5-4.5M5 19.5h14"/>',
    "i-drop": '<path d="M12 3.5c3.6 4.3 6 7.7 6 10.6a6 6 0 0 1-12 0c0-2.9 2.4-6.3 6-10.6z" fill="currentColor" fill-opacity=".85"/>',
    "i-note":
      '<path d="M9 17.5V6.2l10-2.2v11.5"/>' +
      '<circle cx="6.6" cy="17.6" r="2.4" fill="currentColor"/><circle cx="16.6" cy="15.6" r="2.4" fill="currentColor"/>',
    "i-crop": '<path d="M6.5 2.5v13.2a1.8 1.8 0 0 0 1.8 1.8h13.2M2.5 6.5h13.2a1.8 1.8 0 0 1 1.8 1.8v13.2"/>',
    "i-globe":
      '<circle cx="12" cy="12" r="8.6" fill="currentColor" fill-opacity=".12"/>' +
      '<path d="M3.4 12h17.2M12 3.4c2.4 2.4 3.6 5.3 3.6 8.6s-1.2 6.2-3.6 8.6c-2.4-2.4-3.6-5.3-3.6-8.6s1.2-6.2 3.6-8.6z"/>',
    "i-head":
      '<path d="M4 15v-3a8 8 0 0 1 16 0v3"/>' +
      '<rect x="3.5" y="13.5" width="4.5" height="7" rx="1.8" fill="currentColor" fill-opacity=".2"/>' +
      '<rect x="16" y="13.5" width="4.5" height="7" rx="1.8" fill="currentColor" fill-opacity=".2"/>',
    "i-speaker":
      '<rect x="5.5" y="2.8" width="13" height="18.4" rx="2.6" fill="currentColor" fill-opacity=".12"/>' +
      '<circle cx="12" cy="14.5" r="3.6"/><circle cx="12" cy="7.2" r="1.2" fill="currentColor"/>',
    "i-tick": '<path d="M5.5 12.6l4.2 4.2 8.8-9.2" stroke-width="2.6"/>',
    "i-x": '<path d="M7 7l10 10M17 7L7 17"/>',
    "i-trash":
      '<path d="M4.5 6.5h15M9.5 6.5V4.8a1 1 0 0 1 1-1h3a1 1 0 0 1 1 1v1.7"/>' +
      '<path d="M6.3 6.5l.9 12.4a1.8 1.8 0 0 0 1.8 1.6h6a1.8 1.8 0 0 0 1.8-1.6l.9-12.4" fill="currentColor" fill-opacity=".14"/>',
    "i-folder": '<path d="M3.5 7.2A1.7 1.7 0 0 1 5.2 5.5h4l2 2.2h7.6a1.7 1.7 0 0 1 1.7 1.7v8.4a1.7 1.7 0 0 1-1.7 1.7H5.2a1.7 1.7 0 0 1-1.7-1.7z" fill="currentColor" fill-opacity=".16"/>',
    "i-plus": '<path d="M12 5v14M5 12h14" stroke-width="2.4"/>',
    "i-back": '<path d="M14.5 5.5L8 12l6.5 6.5" stroke-width="2.4"/>',
    "i-power": '<path d="M12 3.5v8M7.2 6.4a7.2 7.2 0 1 0 9.6 0"/>',
    "i-full": '<path d="M4 9V5.5A1.5 1.5 0 0 1 5.5 4H9M15 4h3.5A1.5 1.5 0 0 1 20 5.5V9M20 15v3.5a1.5 1.5 0 0 1-1.5 1.5H15M9 20H5.5A1.5 1.5 0 0 1 4 18.5V15"/>',
    "i-ring":
      '<path d="M12 3.5a8.5 8.5 0 0 1 8.5 8.5" stroke-width="2.6"/>' +
      '<path d="M20.5 12A8.5 8.5 0 1 1 12 3.5" stroke-opacity=".35"/>' +
      '<circle cx="12" cy="12" r="3.2" fill="currentColor" fill-opacity=".2"/>',
    "i-image":
      '<rect x="3.5" y="4.5" width="17" height="15" rx="2.4" fill="currentColor" fill-opacity=".12"/>' +
      '<circle cx="9" cy="9.6" r="1.7"/><path d="M4 17.5l5.2-4.8 3.6 3.2 2.8-2.4 4.6 4"/>',
    "i-doc":
      '<path d="M6.5 3.5h7.5l4.5 4.5v11a1.5 1.5 0 0 1-1.5 1.5h-10.5A1.5 1.5 0 0 1 5 19V5a1.5 1.5 0 0 1 1.5-1.5z" fill="currentColor" fill-opacity=".12"/>' +
      '<path d="M13.5 3.8V8.5h4.6M8.5 12.5h7M8.5 16h5"/>',
    "i-shield":
      '<path d="M12 3l7.5 2.8v5.7c0 4.6-3.1 8-7.5 9.5-4.4-1.5-7.5-4.9-7.5-9.5V5.8z" fill="currentColor" fill-opacity=".14"/>' +
      '<path d="M8.8 12.2l2.2 2.2 4.2-4.4"/>',
    "i-quit": '<path d="M14 4.5H6.5a1.5 1.5 0 0 0-1.5 1.5v12a1.5 1.5 0 0 0 1.5 1.5H14M10 12h10.5M17 8.5l3.5 3.5-3.5 3.5"/>',
  };
  const symbols = Object.keys(ICONS).map((id) => '<symbol id="' + id + '" viewBox="0 0 24 24">' + ICONS[id] + "</symbol>");
  document.body.insertAdjacentHTML("afterbegin",
    '<svg class="sprite" aria-hidden="true" focusable="false"><defs>' + symbols.join("") + "</defs></svg>");
})();
