"use strict";
// The page's error reporter and quabInvoke, the command call that reports a
// failed command. Loaded at the end of the body, before the page's own script.
// Reports go to the core's log through log_js, prefixed with the page name;
// outside the program (no page interface) nothing is reported and quabInvoke
// does not exist.
(function () {
  const P = window.__PELMORAN__;
  if (!P || !P.core) return;

  const REPEAT_MS = 60000;
  const page = (location.pathname.split("/").pop() || "index.html").replace(/\.html$/, "");
  const lastSent = new Map();  // level + message -> ms when it was last sent

  const describe = (e) => {
    if (typeof e === "string") return e;
    if (e instanceof Error) return String(e);
    try {
      const json = JSON.stringify(e);
      if (json !== undefined) return json;
    } catch (_) { /* cyclic or otherwise unprintable */ }
    return String(e);
  };

  function report(level, message) {
    const now = Date.now();
    const key = level + message;
    const last = lastSent.get(key);
    if (last !== undefined && now - last < REPEAT_MS) return;
    lastSent.set(key, now);
    // Straight to the core, not through quabInvoke: a failing log_js must not
    // report itself.
    try {
      Promise.resolve(P.core.invoke("log_js", { level, msg: "[" + page + "] " + message })).catch(() => {});
    } catch (_) { /* ignored like a rejected call */ }
  }

  window.quabInvoke = function quabInvoke(cmd, args, options) {
    return P.core.invoke(cmd, args, options).catch((e) => {
      report("error", cmd + " başarısız: " + describe(e));
      throw e;
    });
  };

  window.addEventListener("error", (ev) => {
    const file = String(ev.filename || "").split("/").pop();
    report("error", String(ev.message) + " (" + file + ":" + (ev.lineno || 0) + ")");
  });

  window.addEventListener("unhandledrejection", (ev) => {
    report("error", "yakalanmamış: " + describe(ev.reason));
  });
})();
