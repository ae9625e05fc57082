"use strict";
// What every page's own script uses: calls into the core, events, the page
// texts and the settings kept in local storage, as `quabPage`. The other
// shared scripts are looked for when used, so this one may load before them
// (log.js's quabInvoke, i18n.js's t and quabI18n); outside the program (no
// page interface) calls are refused and events go nowhere.
(function () {
  const P = window.__PELMORAN__ || null;

  function invoke(cmd, args) {
    if (typeof quabInvoke === "function") return quabInvoke(cmd, args);
    if (P) return P.core.invoke(cmd, args);
    return Promise.reject("no page interface");
  }
  // A call whose failure the page ignores (the wrapper has logged it).
  function call(cmd, args) {
    return invoke(cmd, args).catch(() => undefined);
  }
  function text(key, vars) {
    return typeof t === "function" ? t(key, vars) : key;
  }
  function pageLang() {
    return (typeof quabI18n === "object" && quabI18n && quabI18n.lang) || "tr";
  }
  function emit(name, payload) {
    if (P) P.event.emit(name, payload).catch(() => undefined);
  }
  function listen(name, cb) {
    if (P) Promise.resolve(P.event.listen(name, (e) => cb(e ? e.payload : null))).catch(() => undefined);
  }

  // Settings: "quab." + name in local storage, as JSON.
  function readSetting(name, fallback, valid) {
    try {
      const raw = localStorage.getItem("quab." + name);
      if (raw == null) return fallback;
      const value = JSON.parse(raw);
      return valid(value) ? value : fallback;
    } catch {
      return fallback;
    }
  }
  function writeSetting(name, value) {
    try {
      localStorage.setItem("quab." + name, JSON.stringify(value));
    } catch {
      // storage full or refused: the setting is simply not kept
    }
  }
  const isBool = (v) => typeof v === "boolean";
  const isKeyList = (v) => Array.isArray(v) && v.every((k) => typeof k === "string");

  window.quabPage = Object.freeze({
    invoke, call, text, pageLang, emit, listen, readSetting, writeSetting, isBool, isKeyList,
  });
})();
